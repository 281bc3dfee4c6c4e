/*
 * Builds a map from object name to the component types found under that name, by walking the JSON
 * in the scenes and prefabs folders. Object does the work recursively, pulling in prefabs through
 * a cache that lasts for one indexing run. Input of the wrong shape is skipped without an error.
 */
#include "apps/host/ContentIndex.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/JsonReader.h"

namespace host {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Stops a prefab that contains itself from recursing forever.
constexpr int kMaxPrefabDepth = 16;

struct Indexer {
    fs::path content;
    ContentObjects out;
    std::map<std::string, Json> prefabs;

    // Failures are cached too, as a non-object value, so a bad path is read once. The returned
    // pointer stays good while Object recurses and adds prefabs, because std::map does not move
    // its elements.
    const Json* Prefab(const std::string& path) {
        if (auto it = prefabs.find(path); it != prefabs.end()) return it->second.is_object() ? &it->second : nullptr;
        Json json;
        if (path.find("..") == std::string::npos) {
            json = Read(content / path);
        }
        auto& slot = prefabs[path] = std::move(json);
        return slot.is_object() ? &slot : nullptr;
    }

    // Objects are JSON objects with "name", "components" or "prefab"; an instance takes its
    // prefab's name, components and children under its own additions.
    void Object(const Json& o, int depth) {
        if (depth > kMaxPrefabDepth || !o.is_object()) return;
        std::string name = o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "";
        std::set<std::string> types;
        auto addComponents = [&types](const Json& obj) {
            if (!obj.contains("components") || !obj["components"].is_array()) return;
            for (auto& c : obj["components"])
                if (c.is_object() && c.contains("type") && c["type"].is_string()) types.insert(c["type"].get<std::string>());
        };
        addComponents(o);
        if (o.contains("prefab") && o["prefab"].is_string()) {
            if (const Json* p = Prefab(o["prefab"].get<std::string>())) {
                // The instance's own name wins; the prefab's is a fallback.
                if (name.empty() && p->contains("name") && (*p)["name"].is_string()) name = (*p)["name"].get<std::string>();
                addComponents(*p);
                if (p->contains("children") && (*p)["children"].is_array())
                    for (auto& child : (*p)["children"]) Object(child, depth + 1);
            }
        }
        if (name.empty()) name = "GameObject";
        // Objects sharing a name are merged: one "Door" with a Collider and another with an
        // Animator give a single entry holding both.
        out[name].insert(types.begin(), types.end());
        // Plain children keep the same depth, since only stepping into a prefab's children counts
        // towards the limit.
        if (o.contains("children") && o["children"].is_array())
            for (auto& child : o["children"]) Object(child, depth);
    }

    static Json Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto json = engine::ParseJson(text.str(), file.string(), nullptr);
        return json ? std::move(*json) : Json();
    }

    void File(const fs::path& file) {
        Json json = Read(file);
        if (!json.is_object()) return;
        // A file with an "objects" array is indexed entry by entry; otherwise the whole file is
        // one object.
        if (json.contains("objects") && json["objects"].is_array()) {
            for (auto& o : json["objects"]) Object(o, 0);
        } else {
            Object(json, 0);
        }
    }
};

}  // namespace

ContentObjects IndexContentObjects(const fs::path& contentDir) {
    Indexer indexer{contentDir, {}, {}};
    for (const char* folder : {"scenes", "prefabs"}) {
        std::error_code ec;
        // A missing folder sets `ec`, so its loop is skipped.
        fs::recursive_directory_iterator it(contentDir / folder, ec), end;
        for (; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".json") indexer.File(it->path());
    }
    return std::move(indexer.out);
}

}  // namespace host
