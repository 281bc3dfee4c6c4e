#pragma once
// Scene and prefab files (JSON). The format is documented in docs/scene-files.md.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

using Json = nlohmann::json;

/// One object definition (with its children) as read from a file, prefabs already expanded.
struct ObjectDef {
    std::string file;  // the file it came from (for error messages)
    std::string path;  // JSON path of the object in that file
    Json json;
};

struct SceneDef {
    std::string name;
    std::string file;
    std::vector<std::shared_ptr<const ObjectDef>> roots;
};

/// Why `relative` cannot name a file of the content directory (empty, absolute, a `..` part, a
/// NUL byte), or nullopt when it can. Content never reaches files outside its directory.
std::optional<std::string> ContentPathProblem(std::string_view relative);

/// A port a higher layer provides to write part of a scene in a shorter form of its own: asked
/// with every scene file's `objects` as read, before anything is built, it may add objects and
/// fill fields, and they then go through the same loading and checks as written ones. Objects
/// it adds may carry "$file" and "$path" (on objects and components) to name their own source
/// in error messages. Problems go to `errors`, each "file: path: what"; any refuses the scene.
class SceneSourcePort {
public:
    virtual ~SceneSourcePort() = default;
    virtual void Expand(const std::string& sceneFile, Json& objects, std::vector<std::string>& errors) = 0;
};

/// A port a higher layer provides to build only part of a scene. An object definition may carry
/// a "part" mark (a text); as the scene is built the port is asked, once per mark, whether that
/// part is wanted now. An unwanted part is not created at all: references to its objects (by
/// id) stay empty without an error, and Engine::BuildPart can still build it later while the
/// same scene runs. Without a provider, for copies and prefabs, and while the build list is
/// checked, every part is built.
class SceneBuildFilter {
public:
    virtual ~SceneBuildFilter() = default;
    virtual bool BuildPart(const std::string& sceneFile, const std::string& part) = 0;
};

/// Parses a JSON file; on failure returns null and sets `error` to "file: problem".
std::optional<Json> ReadJsonFile(const std::string& fullPath, const std::string& shownName,
                                 std::string* error);

}  // namespace engine
