// Scene files: parsed through the guarded reader and built into a world (object keys,
// transforms, children, prefab references), then torn down.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (engine::Log::SetConsole(false), true);
    (void)quiet;
    std::string error;
    auto json = engine::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), "scenes/f.json", &error);
    if (!json || !json->is_object() || !json->contains("objects") || !(*json)["objects"].is_array()) return 0;
    engine::Engine e;
    engine::SceneDef scene;
    scene.name = "F";
    scene.file = "scenes/f.json";
    auto& objects = (*json)["objects"];
    for (std::size_t i = 0; i < objects.size(); ++i)
        scene.roots.push_back(std::make_shared<engine::ObjectDef>(
            engine::ObjectDef{scene.file, "objects[" + std::to_string(i) + "]", objects[i]}));
    e.AddSceneObjects(scene);
    return 0;
}
