#pragma once
// What the content's scenes and prefabs hold, by object name, without building anything: lets
// the runner refuse a step aimed at an object no scene can produce before the run starts.
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace host {

/// Object name -> the component types some object of that name carries (prefab instances with
/// their prefab's components and children).
using ContentObjects = std::map<std::string, std::set<std::string>, std::less<>>;

/// Reads every scene and prefab file under `contentDir` (`scenes/`, `prefabs/`). Unreadable or
/// malformed files are skipped: the scene load reports them with their place.
ContentObjects IndexContentObjects(const std::filesystem::path& contentDir);

}  // namespace host
