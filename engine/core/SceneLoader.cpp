// Scene files, prefabs and instantiation.
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"

namespace engine {

std::optional<Json> ReadJsonFile(const std::string& fullPath, const std::string& shownName,
                                 std::string* error) {
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) {
        if (error) *error = shownName + ": cannot be read (missing or not accessible)";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseJson(ss.str(), shownName, error);
}

std::optional<std::string> ContentPathProblem(std::string_view relative) {
    if (relative.empty()) return "an empty path names no file";
    if (relative.find('\0') != std::string_view::npos) return "the path holds a NUL byte";
    std::filesystem::path path{std::string(relative)};
    if (path.has_root_path()) return "the path must be relative to the content directory";
    for (const auto& part : path)
        if (part == "..") return "the path must stay inside the content directory";
    return std::nullopt;
}

namespace {

constexpr int kMaxPrefabDepth = 16;
// Creation serials kept free for each part left unbuilt, so that built later its objects take
// their written place in creation order (updates, look-ups and type queries follow that order).
constexpr std::uint64_t kPartSerials = std::uint64_t{1} << 24;

// Moves the entries a part appended to `list` (from `from` on) before the first older entry
// whose object was written after the part (serial at or past `end`).
template <class T, class SerialOf>
void MoveToWrittenPlace(std::vector<T>& list, std::size_t from, std::uint64_t end, SerialOf serialOf) {
    if (from >= list.size()) return;
    auto first = list.begin() + static_cast<long>(from);
    auto at = std::find_if(list.begin(), first, [&](const T& e) { return serialOf(e) >= end; });
    std::rotate(at, first, list.end());
}

const char* const kObjectKeys[] = {"id",       "name",     "tag",      "layer",    "active",   "position",
                                   "rotation", "scale",    "components", "children", "prefab", "overrides",
                                   "part",     "$file",    "$path"};

// "a.b" without a leading dot when `a` is empty (the root of a prefab file).
std::string Member(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

bool IsObjectKey(const std::string& key) {
    for (auto* k : kObjectKeys)
        if (key == k) return true;
    return false;
}

// The file or path annotation of a definition, else null. The loader's own annotations are
// strings; a content file may carry keys of those names with any value. Read in place: a copy
// per object and component was a good part of building a scene.
const std::string* AnnotationOf(const Json& def, const char* key) {
    if (!def.is_object()) return nullptr;
    auto found = def.find(key);
    return found != def.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The member `key` of an object definition, else null (one look-up instead of contains + []).
const Json* MemberOf(const Json& def, const char* key) {
    auto found = def.find(key);
    return found == def.end() ? nullptr : &*found;
}

// Marks every component and child of a definition with the file and path it came from, so
// errors in prefab content name the prefab file.
void Annotate(Json& obj, const std::string& file, const std::string& path) {
    // Objects a scene source wrote name their own source already.
    if (!obj.is_object() || obj.contains("$file")) return;
    obj["$file"] = file;
    obj["$path"] = path;
    if (obj.contains("components") && obj["components"].is_array()) {
        auto& comps = obj["components"];
        for (std::size_t i = 0; i < comps.size(); ++i) {
            // A component a scene source added to a written object names its own source.
            if (comps[i].is_object() && !comps[i].contains("$file")) {
                comps[i]["$file"] = file;
                comps[i]["$path"] = Member(path, "components[" + std::to_string(i) + "]");
            }
        }
    }
    if (obj.contains("children") && obj["children"].is_array()) {
        auto& kids = obj["children"];
        for (std::size_t i = 0; i < kids.size(); ++i)
            Annotate(kids[i], file, Member(path, "children[" + std::to_string(i) + "]"));
    }
}

Json* FindChildDef(Json& obj, const std::string& childPath) {
    Json* current = &obj;
    std::stringstream ss(childPath);
    std::string part;
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        Json* next = nullptr;
        if (current->contains("children") && (*current)["children"].is_array()) {
            for (auto& c : (*current)["children"])
                if (c.is_object() && c.value("name", std::string()) == part) next = &c;
        }
        if (!next) return nullptr;
        current = next;
    }
    return current;
}

// Every object id written in a definition and its children.
void CollectIds(const Json& def, std::set<std::string>& out) {
    if (!def.is_object()) return;
    if (auto id = def.find("id"); id != def.end() && id->is_string()) out.insert(id->get<std::string>());
    if (auto kids = def.find("children"); kids != def.end() && kids->is_array())
        for (const auto& k : *kids) CollectIds(k, out);
}

}  // namespace

// The parts of the running scene its build filter left out, kept to be built on request.
struct Engine::UnbuiltParts {
    struct Part {
        std::string mark;
        std::shared_ptr<const void> holder;  // keeps `json` alive
        const Json* json = nullptr;
        std::string file, path;
        bool atRoot = true;
        Ref<GameObject> parent;     // the object it was written under (when not a scene root)
        std::size_t defIndex = 0;   // its place among that object's written children
        std::uint64_t serials = 0;  // the first of the creation serials kept for it
        std::shared_ptr<const std::set<std::string>> ids;  // object ids written inside it
    };
    // A reference to an object of a part not built yet, filled when the part is built.
    struct Waiting {
        std::string ref;
        Ref<GameObject> owner;
        std::function<void(GameObject*)> assign;
    };
    std::string sceneFile;
    SceneBuildFilter* filter = nullptr;
    std::map<std::string, bool> answers;  // the filter's answer per mark, asked once a build
    std::vector<Part> parts;
    std::set<std::string> ids;  // of every part still unbuilt
    std::vector<Waiting> waiting;
    // The scene's own ids and roots, so a part built later resolves references out of itself.
    std::map<std::string, Ref<GameObject>> sceneIds;
    std::vector<Ref<GameObject>> sceneRoots;
    // The scene build's context: component references of waiting entries report through it.
    std::shared_ptr<LoadContext> ctx;

    bool Wanted(const std::string& mark) {
        auto [it, added] = answers.try_emplace(mark, true);
        if (added) it->second = filter->BuildPart(sceneFile, mark);
        return it->second;
    }
    bool Unbuilt(const std::string& ref) const { return ids.count(ref) > 0; }
};

std::shared_ptr<const ObjectDef> Engine::LoadPrefab(const std::string& path, std::string* error) {
    if (auto it = prefabCache_.find(path); it != prefabCache_.end()) return it->second;
    if (auto problem = ContentPathProblem(path)) {
        if (error) *error = "prefab path \"" + QuoteForLog(path) + "\": " + *problem;
        return nullptr;
    }
    auto json = ReadJsonFile((options_.contentDir / path).string(), path, error);
    if (!json) return nullptr;
    if (!json->is_object()) {
        if (error) *error = path + ": a prefab file must hold one object";
        return nullptr;
    }
    Annotate(*json, path, "");
    auto def = std::make_shared<ObjectDef>(ObjectDef{path, "", std::move(*json)});
    prefabCache_[path] = def;
    return def;
}

std::shared_ptr<const Json> Engine::MergedBefore(const Json& entry, const std::shared_ptr<const void>& holder,
                                                 const std::shared_ptr<const ObjectDef>& prefab, const std::string& file,
                                                 const std::string& path) const {
    auto it = mergedInstances_.find(&entry);
    if (it == mergedInstances_.end()) return nullptr;
    const MergedInstance& m = it->second;
    // The same entry of the same living tree, merged with the prefab now loaded, named alike.
    const bool sameHolder = !m.holder.expired() && !m.holder.owner_before(holder) && !holder.owner_before(m.holder);
    if (!sameHolder || m.prefab != prefab || m.file != file || m.path != path) return nullptr;
    return m.tree;
}

void Engine::KeepMerged(const Json& entry, const std::shared_ptr<const void>& holder,
                        const std::shared_ptr<const ObjectDef>& prefab, const std::string& file, const std::string& path,
                        std::shared_ptr<const Json> tree) {
    // Entries of trees gone (definitions built once, a scene read again) leave theirs behind.
    if (mergedInstances_.size() >= mergedLimit_) {
        std::erase_if(mergedInstances_, [](const auto& e) { return e.second.holder.expired(); });
        mergedLimit_ = std::max<std::size_t>(1024, 2 * mergedInstances_.size());
    }
    mergedInstances_[&entry] = MergedInstance{holder, prefab, file, path, std::move(tree)};
}

// Creates one object (and its children) without running any lifecycle callback.
GameObject* Engine::CreateFromDef(const Json& jsonIn, const std::shared_ptr<const void>& holder,
                                  const std::string& fileIn, const std::string& pathIn, Transform* parent, LoadContext& ctx, std::vector<GameObject*>& created,
                                  std::map<std::string, GameObject*>& ids) {
    const std::string* fileNote = AnnotationOf(jsonIn, "$file");
    const std::string* pathNote = AnnotationOf(jsonIn, "$path");
    const std::string& file = fileNote ? *fileNote : fileIn;
    const std::string& path = pathNote ? *pathNote : pathIn;
    auto where = [&](const std::string& p) { return file + ": " + (p.empty() ? std::string("(root)") : p); };
    auto error = [&](const std::string& p, const std::string& msg) {
        ctx.file.clear();
        ctx.Error(where(p), msg);
    };
    if (!jsonIn.is_object()) {
        error(path, "expected an object definition, found " + JsonTypeName(jsonIn));
        return nullptr;
    }
    if (auto part = jsonIn.find("part"); part != jsonIn.end()) {
        if (!part->is_string()) {
            error(path + ".part", "expected a text naming the part of the scene");
        } else if (holdingBack_ && !holdingBack_->Wanted(part->get<std::string>())) {
            // Left out for now: kept as written, to be built on request (BuildPart).
            UnbuiltParts::Part held;
            held.mark = part->get<std::string>();
            held.holder = holder;
            held.json = &jsonIn;
            held.file = file;
            held.path = path;
            if (parent) {
                held.atRoot = false;
                held.parent = Ref<GameObject>(&parent->gameObject());
                held.defIndex = parent->gameObject().defChildren_.size();
            }
            // A scene's definitions are kept between loads: its parts' ids are gathered once.
            if (partIds_.size() > 4096)  // parts inside prefab copies leave entries behind
                std::erase_if(partIds_, [](const auto& entry) { return entry.second.first.expired(); });
            auto& known = partIds_[&jsonIn];
            if (known.first.expired() || !known.second) {
                auto found = std::make_shared<std::set<std::string>>();
                CollectIds(jsonIn, *found);
                known = {holder, std::move(found)};
            }
            held.ids = known.second;
            held.serials = nextSerial_;
            nextSerial_ += kPartSerials;
            holdingBack_->ids.insert(held.ids->begin(), held.ids->end());
            holdingBack_->parts.push_back(std::move(held));
            return nullptr;
        }
    }
    // The definition is read in place; only a prefab instance makes a tree of its own (the
    // prefab with this entry's values over it), once per entry of a scene's definitions. Objects
    // keep a share of the tree they came from for cloning instead of a copy of their subtree each.
    std::shared_ptr<const Json> source(holder, &jsonIn);
    const bool isPrefabInstance = jsonIn.contains("prefab");
    std::shared_ptr<const ObjectDef> prefab;
    std::shared_ptr<const Json> merged;
    // Prefab instance: the prefab's definition with this entry's values over it.
    if (isPrefabInstance) {
        if (prefabDepth_ >= kMaxPrefabDepth) {
            error(path + ".prefab", "prefabs nest deeper than " + std::to_string(kMaxPrefabDepth) +
                                        " levels (does a prefab contain itself?)");
            return nullptr;
        }
        if (!jsonIn["prefab"].is_string()) {
            error(path + ".prefab", "expected a prefab path");
            return nullptr;
        }
        std::string perr;
        prefab = LoadPrefab(jsonIn["prefab"].get<std::string>(), &perr);
        if (!prefab) {
            error(path + ".prefab", perr);
            return nullptr;
        }
        if (keepMerged_) merged = MergedBefore(jsonIn, holder, prefab, file, path);
        if (merged) source = merged;
    }
    if (isPrefabInstance && !merged) {
        const std::size_t errorsBefore = ctx.errors().size();
        Json base = prefab->json;
        for (auto& [key, value] : jsonIn.items()) {
            if (key == "prefab" || key == "overrides" || key == "components" || key == "children" ||
                key == "$file" || key == "$path")
                continue;
            base[key] = value;
        }
        if (jsonIn.contains("overrides")) {
            if (!jsonIn["overrides"].is_object()) {
                error(path + ".overrides", "expected an object of \"[Child/Path:]Type\": {fields}");
            } else {
                for (auto& [key, fields] : jsonIn["overrides"].items()) {
                    std::string childPath, typeName = key;
                    if (auto colon = key.rfind(':'); colon != std::string::npos) {
                        childPath = key.substr(0, colon);
                        typeName = key.substr(colon + 1);
                    }
                    Json* target = childPath.empty() ? &base : FindChildDef(base, childPath);
                    Json* comp = nullptr;
                    if (target && target->contains("components")) {
                        for (auto& c : (*target)["components"])
                            if (c.is_object() && c.value("type", std::string()) == typeName) {
                                comp = &c;
                                break;
                            }
                    }
                    if (!comp || !fields.is_object()) {
                        error(path + ".overrides." + key, "the prefab has no component \"" + typeName + "\"" +
                                                              (childPath.empty() ? "" : " on \"" + childPath + "\""));
                        continue;
                    }
                    for (auto& [fk, fv] : fields.items()) (*comp)[fk] = fv;
                    (*comp)["$file"] = file;
                    (*comp)["$path"] = path + ".overrides." + key;
                }
            }
        }
        for (const char* listKey : {"components", "children"}) {
            if (!jsonIn.contains(listKey)) continue;
            if (!jsonIn[listKey].is_array()) {
                error(path + "." + listKey, "expected an array");
                continue;
            }
            if (!base.contains(listKey)) base[listKey] = Json::array();
            for (std::size_t i = 0; i < jsonIn[listKey].size(); ++i) {
                Json entry = jsonIn[listKey][i];
                std::string sub = path + "." + listKey + "[" + std::to_string(i) + "]";
                if (std::string(listKey) == "children") Annotate(entry, file, sub);
                else if (entry.is_object()) {
                    entry["$file"] = file;
                    entry["$path"] = sub;
                }
                base[listKey].push_back(entry);
            }
        }
        base["$file"] = file;
        base["$path"] = path;
        source = std::make_shared<const Json>(std::move(base));
        // A merge with problems is done again, so each build reports them.
        if (keepMerged_ && ctx.errors().size() == errorsBefore) KeepMerged(jsonIn, holder, prefab, file, path, source);
    }

    const Json& json = *source;
    for (auto& [key, value] : json.items())
        if (!IsObjectKey(key)) error(path, "unknown object key \"" + QuoteForLog(key) + "\"");

    std::string name = "GameObject";
    if (const Json* n = MemberOf(json, "name")) {
        if (n->is_string()) name = n->get<std::string>();
        else error(path + ".name", "expected a string");
    }
    GameObject* go = CreateObject(name, parent);
    // Inside a prefab instance, ids and '/'-paths name the instance's own objects first, so two
    // instances of one prefab each refer to their own parts; the outer scope is the fallback.
    std::map<std::string, GameObject*>* scopeIds = &ids;
    std::shared_ptr<std::map<std::string, GameObject*>> localIds;
    auto outerResolve = ctx.resolveObject;
    struct Restore {
        LoadContext& ctx;
        std::function<GameObject*(const std::string&)> resolve;
        int& depth;
        bool active;
        ~Restore() {
            if (!active) return;
            ctx.resolveObject = std::move(resolve);
            --depth;
        }
    } restore{ctx, outerResolve, prefabDepth_, isPrefabInstance};
    if (isPrefabInstance) {
        ++prefabDepth_;
        localIds = std::make_shared<std::map<std::string, GameObject*>>();
        scopeIds = localIds.get();
        ctx.resolveObject = [localIds, go, outerResolve](const std::string& ref) -> GameObject* {
            if (auto it = localIds->find(ref); it != localIds->end()) return it->second;
            if (Transform* t = go->transform().Find(ref); t && t != &go->transform()) return &t->gameObject();
            return outerResolve ? outerResolve(ref) : nullptr;
        };
    }
    created.push_back(go);
    go->sourceJson_ = source;
    go->sourceFile_ = file;
    go->sourcePath_ = path;
    if (const Json* idValue = MemberOf(json, "id")) {
        if (!idValue->is_string()) error(path + ".id", "expected a string");
        else {
            const std::string& id = idValue->get_ref<const std::string&>();
            // The instance's own id belongs to the outer scope; the prefab's root id to the prefab.
            auto& table = isPrefabInstance && !jsonIn.contains("id") ? *scopeIds : ids;
            if (table.count(id)) error(path + ".id", "duplicate object id \"" + id + "\"");
            table[id] = go;
        }
    }
    if (const Json* tag = MemberOf(json, "tag")) {
        if (tag->is_string()) go->tag = tag->get<std::string>();
        else error(path + ".tag", "expected a string");
    }
    if (const Json* layer = MemberOf(json, "layer")) {
        const Json& l = *layer;
        if (l.is_string()) {
            int index = NameToLayer(l.get<std::string>());
            if (index < 0) error(path + ".layer", "unknown layer \"" + l.get<std::string>() + "\"");
            else go->layer = index;
        } else if (l.is_number_integer() && l.get<long long>() >= 0 && l.get<long long>() < 32) {
            go->layer = l.get<int>();
        } else {
            error(path + ".layer", "expected a layer name or a number 0..31");
        }
    }
    if (const Json* active = MemberOf(json, "active")) {
        if (active->is_boolean()) {
            go->activeSelf_ = active->get<bool>();
            ++hierarchyVersion_;
        }
        else error(path + ".active", "expected a boolean");
    }
    const Json* position = MemberOf(json, "position");
    const Json* rotation = MemberOf(json, "rotation");
    const Json* scale = MemberOf(json, "scale");
    if (position || rotation || scale) {
        LoadContext local;
        local.file = file;
        if (position) ReadValue(*position, go->transform_.localPosition_, local, path + ".position");
        if (rotation) ReadValue(*rotation, go->transform_.localRotation_, local, path + ".rotation");
        if (scale) ReadValue(*scale, go->transform_.localScale_, local, path + ".scale");
        go->transform_.Invalidate();  // written in place above
        for (auto& e : local.errors()) {
            ctx.file.clear();
            ctx.Error("", e);
        }
    }

    if (const Json* components = MemberOf(json, "components")) {
        const Json& comps = *components;
        if (!comps.is_array()) error(path + ".components", "expected an array of components");
        else {
            for (std::size_t i = 0; i < comps.size(); ++i) {
                const Json& cj = comps[i];
                const std::string* cfileNote = AnnotationOf(cj, "$file");
                const std::string* cpathNote = AnnotationOf(cj, "$path");
                const std::string& cfile = cfileNote ? *cfileNote : file;
                std::string cpathOwn;
                if (!cpathNote) cpathOwn = Member(path, "components[" + std::to_string(i) + "]");
                const std::string& cpath = cpathNote ? *cpathNote : cpathOwn;
                const Json* typeValue = cj.is_object() ? MemberOf(cj, "type") : nullptr;
                if (!typeValue || !typeValue->is_string()) {
                    ctx.file.clear();
                    ctx.Error(cfile + ": " + cpath, "a component needs a \"type\" name");
                    continue;
                }
                const std::string& typeName = typeValue->get_ref<const std::string&>();
                const TypeInfo* type = TypeRegistry::Global().Find(typeName);
                if (!type || !type->factory) {
                    ctx.file.clear();
                    ctx.Error(cfile + ": " + cpath, "unknown component type \"" + QuoteForLog(typeName) + "\"");
                    continue;
                }
                Component* c = go->AddComponent(type->factory(), type);
                if (auto enabled = cj.find("enabled"); enabled != cj.end()) {
                    if (enabled->is_boolean()) c->enabled_ = enabled->get<bool>();
                    else {
                        ctx.file.clear();
                        ctx.Error(cfile + ": " + cpath + ".enabled", "expected a boolean");
                    }
                }
                std::string savedFile = std::exchange(ctx.file, cfile);
                GameObject* savedOwner = std::exchange(ctx.owner, go);
                static constexpr std::string_view kLoaderKeys[] = {"type", "enabled"};
                ReadRecord(type->record, c, cj, ctx, cpath, "component " + typeName, kLoaderKeys);
                ctx.owner = savedOwner;
                ctx.file = std::move(savedFile);
            }
        }
    }
    if (const Json* children = MemberOf(json, "children")) {
        const Json& kids = *children;
        if (!kids.is_array()) error(path + ".children", "expected an array of objects");
        else {
            for (std::size_t i = 0; i < kids.size(); ++i)
                go->defChildren_.emplace_back(CreateFromDef(kids[i], source, file,
                                                            Member(path, "children[" + std::to_string(i) + "]"),
                                                            &go->transform(), ctx, created, *scopeIds));
        }
    }
    return go;
}

std::vector<std::string> Engine::BuildObjects(const std::vector<std::shared_ptr<const ObjectDef>>& roots,
                                              Transform* parent, std::vector<GameObject*>* rootsOut,
                                              const GameObject* cloneOf) {
    // On the heap: a scene that leaves parts unbuilt keeps it for the references into them.
    // Objects made by the callbacks of this build are no part of the scene's file.
    const std::string* sceneFile = std::exchange(buildingScene_, nullptr);
    auto ctxHolder = std::make_shared<LoadContext>();
    LoadContext& ctx = *ctxHolder;
    ctx.engine = this;
    std::vector<GameObject*> created;
    std::vector<GameObject*> rootObjects;
    std::map<std::string, GameObject*> ids;
    ctx.loadPrefab = [this](const std::string& p, std::string* e) { return LoadPrefab(p, e); };
    ctx.resolveObject = [&](const std::string& ref) -> GameObject* {
        if (auto it = ids.find(ref); it != ids.end()) return it->second;
        auto slash = ref.find('/');
        std::string head = slash == std::string::npos ? ref : ref.substr(0, slash);
        for (GameObject* r : rootObjects) {
            if (r->name != head) continue;
            if (slash == std::string::npos) return r;
            if (Transform* t = r->transform().Find(ref.substr(slash + 1))) return &t->gameObject();
        }
        // Objects kept from earlier scenes can be referenced by name too.
        for (auto& go : objects_)
            if (go->sceneHandle == -1 && !go->IsDestroyed() && go->name == ref) return go.get();
        return nullptr;
    };
    // Every reference field's answer is remembered on its object. A clone answers each field
    // from its original's answer: a target inside the original's own tree becomes the clone's
    // counterpart, any other target stays the same live object. Ids and names are not asked
    // again (a clone is built outside the scope that gave its original's ids their meaning).
    std::map<const GameObject*, GameObject*> toClone;
    std::map<const GameObject*, const GameObject*> toOriginal;
    ctx.resolveField = [&](GameObject* owner, const std::string& path,
                           const std::function<GameObject*()>& byName) -> std::optional<GameObject*> {
        std::optional<GameObject*> answer;
        auto original = toOriginal.find(owner);
        const GameObject* from = original == toOriginal.end() ? nullptr : original->second;
        auto recorded = from ? from->resolvedRefs_.find(path) : std::map<std::string, Ref<GameObject>>::const_iterator{};
        if (from && recorded != from->resolvedRefs_.end()) {
            GameObject* target = recorded->second.get();
            if (!target) {
                Log::Warning(owner->name + ": " + path + ": the object its original referred to is gone; left empty");
                answer = nullptr;
            } else if (auto inside = toClone.find(target); inside != toClone.end()) {
                answer = inside->second;
            } else {
                answer = target;
            }
        } else if (GameObject* found = byName()) {
            answer = found;
        }
        if (answer && *answer) owner->resolvedRefs_[path] = Ref<GameObject>(*answer);
        return answer;
    };
    // A scene build asks the scene's filter which marked parts to build (a check builds all).
    std::shared_ptr<UnbuiltParts> parts;
    if (sceneFile && !validating_ && !cloneOf)
        if (auto* filter = Port<SceneBuildFilter>()) {
            parts = std::make_shared<UnbuiltParts>();
            parts->sceneFile = *sceneFile;
            parts->filter = filter;
            ctx.unbuilt = [p = parts.get()](const std::string& ref) { return p->Unbuilt(ref); };
            ctx.awaitPart = [p = parts.get()](const std::string& ref, GameObject* owner,
                                              const std::function<void(GameObject*)>& assign) {
                p->waiting.push_back({ref, Ref<GameObject>(owner), assign});
            };
        }
    UnbuiltParts* outerHolding = std::exchange(holdingBack_, parts.get());
    // A scene's definitions are kept between loads, and so are its merged prefab instances.
    const bool outerKeep = std::exchange(keepMerged_, (sceneFile || validating_) && !cloneOf);
    ++building_;
    for (auto& def : roots) {
        if (GameObject* go = CreateFromDef(def->json, def, def->file, def->path, parent, ctx, created, ids))
            rootObjects.push_back(go);
    }
    keepMerged_ = outerKeep;
    holdingBack_ = outerHolding;
    if (cloneOf && rootObjects.size() == 1)
        PairClones(*cloneOf, *rootObjects.front(), toClone, toOriginal);
    for (std::size_t i = 0; i < ctx.fixups.size(); ++i) ctx.fixups[i]();
    --building_;
    if (validating_ && ctx.ok()) {
        std::vector<std::string> problems;
        for (GameObject* go : created)
            for (auto& c : go->components_) (*validating_)(*c, problems);
        for (auto& p : problems) ctx.Error("", p);
    }
    if (!ctx.ok() || validating_) {
        // Nothing of a broken definition starts: it goes without callbacks (none of it awoke).
        for (GameObject* go : created) {
            for (auto& c : go->components_) c->Object::MarkDestroyed();
            go->Object::MarkDestroyed();
        }
        ++lookupVersion_;
        if (ticking_) {
            // The frame may be iterating the update lists: free at the end of the frame, with
            // any other object destroyed during it.
            for (GameObject* go : rootObjects) destroyQueue_.push_back(go);
        } else {
            listsDirty_ = true;
            CompactLists();
            for (GameObject* go : rootObjects)
                if (Transform* p = go->transform_.parent()) std::erase(p->children_, &go->transform_);
            // Only this build's objects: others destroyed this frame still await their callbacks.
            UnindexDestroyed(created);
            // Sorted for the look-up: a scene's worth of objects against all objects was quadratic.
            std::vector<const GameObject*> made(created.begin(), created.end());
            std::sort(made.begin(), made.end());
            std::erase_if(objects_, [&made](const std::unique_ptr<GameObject>& g) {
                return std::binary_search(made.begin(), made.end(), static_cast<const GameObject*>(g.get()));
            });
        }
        return ctx.errors();
    }
    if (parts && !parts->parts.empty()) {
        // What a part built later needs of this build; the lambdas above point into this frame.
        for (auto& [id, go] : ids) parts->sceneIds[id] = Ref<GameObject>(go);
        for (GameObject* go : rootObjects) parts->sceneRoots.emplace_back(go);
        ctx.fixups.clear();
        ctx.resolveObject = nullptr;
        ctx.resolveField = nullptr;
        ctx.unbuilt = nullptr;
        ctx.awaitPart = nullptr;
        ctx.loadPrefab = nullptr;
        parts->ctx = ctxHolder;
        unbuilt_ = parts;
    }
    for (GameObject* go : created) {
        if (!go->activeInHierarchy()) continue;
        for (std::size_t i = 0; i < go->components_.size(); ++i) Awaken(*go->components_[i]);
    }
    if (rootsOut) *rootsOut = rootObjects;
    return {};
}

bool Engine::PartUnbuilt(const std::string& part) const {
    if (!unbuilt_) return false;
    return std::any_of(unbuilt_->parts.begin(), unbuilt_->parts.end(),
                       [&part](const UnbuiltParts::Part& p) { return p.mark == part; });
}

std::vector<std::string> Engine::BuildPart(const std::string& part) {
    if (!unbuilt_) return {};
    std::shared_ptr<UnbuiltParts> state = unbuilt_;  // callbacks below may load another scene
    std::vector<UnbuiltParts::Part> todo;
    for (auto it = state->parts.begin(); it != state->parts.end();) {
        if (it->mark == part) {
            todo.push_back(std::move(*it));
            it = state->parts.erase(it);
        } else {
            ++it;
        }
    }
    if (todo.empty()) return {};
    state->ids.clear();
    for (auto& p : state->parts) state->ids.insert(p.ids->begin(), p.ids->end());

    LoadContext& ctx = *state->ctx;
    const std::size_t errorsBefore = ctx.errors().size();
    std::vector<GameObject*> created;
    std::map<std::string, GameObject*> ids;
    ctx.engine = this;
    ctx.loadPrefab = [this](const std::string& p, std::string* e) { return LoadPrefab(p, e); };
    // The part's own ids first, then the scene's, its roots by name, objects kept from earlier scenes.
    ctx.resolveObject = [&](const std::string& ref) -> GameObject* {
        if (auto it = ids.find(ref); it != ids.end()) return it->second;
        if (auto it = state->sceneIds.find(ref); it != state->sceneIds.end()) return it->second.get();
        auto slash = ref.find('/');
        std::string head = slash == std::string::npos ? ref : ref.substr(0, slash);
        for (auto& root : state->sceneRoots) {
            GameObject* r = root.get();
            if (!r || r->name != head) continue;
            if (slash == std::string::npos) return r;
            if (Transform* t = r->transform().Find(ref.substr(slash + 1))) return &t->gameObject();
        }
        for (auto& go : objects_)
            if (go->sceneHandle == -1 && !go->IsDestroyed() && go->name == ref) return go.get();
        return nullptr;
    };
    ctx.resolveField = [](GameObject* owner, const std::string& path,
                          const std::function<GameObject*()>& byName) -> std::optional<GameObject*> {
        GameObject* found = byName();
        if (!found) return std::nullopt;
        owner->resolvedRefs_[path] = Ref<GameObject>(found);
        return found;
    };
    ctx.unbuilt = [p = state.get()](const std::string& ref) { return p->Unbuilt(ref); };
    ctx.awaitPart = [p = state.get()](const std::string& ref, GameObject* owner,
                                      const std::function<void(GameObject*)>& assign) {
        p->waiting.push_back({ref, Ref<GameObject>(owner), assign});
    };
    ++building_;
    for (auto& p : todo) {
        Transform* parent = nullptr;
        if (!p.atRoot) {
            GameObject* under = p.parent.get();
            if (!under) continue;  // its parent is gone, and the part with it
            parent = &under->transform();
        }
        // Created as if in the place it was written: its serials, then its spot in every list.
        const std::size_t objectsBefore = objects_.size(), allBefore = allComponents_.size();
        const std::size_t updateBefore = updateList_.size(), lateBefore = lateList_.size(),
                          fixedBefore = fixedList_.size();
        std::vector<std::pair<TypeBucket*, std::size_t>> bucketsBefore;
        for (auto& [type, bucket] : byType_) bucketsBefore.emplace_back(&bucket, bucket.items.size());
        const std::uint64_t savedSerial = std::exchange(nextSerial_, p.serials);
        const bool outerKeep = std::exchange(keepMerged_, true);
        GameObject* go = CreateFromDef(*p.json, p.holder, p.file, p.path, parent, ctx, created, ids);
        keepMerged_ = outerKeep;
        nextSerial_ = savedSerial;
        const std::uint64_t end = p.serials + kPartSerials;
        auto ofObject = [](const std::unique_ptr<GameObject>& g) { return g->serial_; };
        auto ofComponent = [](const Component* c) { return c->gameObject().serial_; };
        MoveToWrittenPlace(objects_, objectsBefore, end, ofObject);
        MoveToWrittenPlace(allComponents_, allBefore, end, ofComponent);
        MoveToWrittenPlace(updateList_, updateBefore, end, ofComponent);
        MoveToWrittenPlace(lateList_, lateBefore, end, ofComponent);
        MoveToWrittenPlace(fixedList_, fixedBefore, end, ofComponent);
        for (auto& [bucket, before] : bucketsBefore)
            MoveToWrittenPlace(bucket->items, before, end,
                               [](const std::pair<Component*, void*>& e) { return e.first->gameObject().serial_; });
        if (!go) continue;
        if (!parent) {
            state->sceneRoots.emplace_back(go);
            continue;
        }
        // Back in its written place among its siblings: after the nearest one written before it.
        auto& written = parent->gameObject().defChildren_;
        if (p.defIndex < written.size()) written[p.defIndex] = Ref<GameObject>(go);
        Transform* before = nullptr;
        for (std::size_t k = std::min(p.defIndex, written.size()); k-- > 0;)
            if (GameObject* s = written[k].get(); s && s->transform_.parent_ == parent) {
                before = &s->transform_;
                break;
            }
        auto& kids = parent->children_;
        std::erase(kids, &go->transform_);
        auto at = before ? std::find(kids.begin(), kids.end(), before) : kids.end();
        kids.insert(at == kids.end() ? (before ? kids.end() : kids.begin()) : at + 1, &go->transform_);
        ++hierarchyVersion_;
    }
    for (std::size_t i = 0; i < ctx.fixups.size(); ++i) ctx.fixups[i]();
    ctx.fixups.clear();
    --building_;
    // References made earlier to the objects just built.
    for (auto it = state->waiting.begin(); it != state->waiting.end();) {
        auto found = ids.find(it->ref);
        if (found == ids.end()) {
            ++it;
            continue;
        }
        if (it->owner) it->assign(found->second);
        it = state->waiting.erase(it);
    }
    for (auto& [id, go] : ids) state->sceneIds.try_emplace(id, Ref<GameObject>(go));
    std::vector<std::string> problems(ctx.errors().begin() + static_cast<long>(errorsBefore), ctx.errors().end());
    ctx.resolveObject = nullptr;
    ctx.resolveField = nullptr;
    ctx.unbuilt = nullptr;
    ctx.awaitPart = nullptr;
    for (auto& p : problems) Log::Error(p);
    for (GameObject* go : created) {
        if (!go->activeInHierarchy()) continue;
        for (std::size_t i = 0; i < go->components_.size(); ++i) Awaken(*go->components_[i]);
    }
    return problems;
}

// Pairs the objects made from one definition, an original with its clone, child by child.
void Engine::PairClones(const GameObject& original, GameObject& clone, std::map<const GameObject*, GameObject*>& toClone,
                        std::map<const GameObject*, const GameObject*>& toOriginal) {
    toClone[&original] = &clone;
    toOriginal[&clone] = &original;
    for (std::size_t i = 0; i < original.defChildren_.size() && i < clone.defChildren_.size(); ++i) {
        // A part of the original destroyed since has no counterpart: references to it are gone too.
        GameObject* o = original.defChildren_[i].get();
        GameObject* c = clone.defChildren_[i].get();
        if (o && c) PairClones(*o, *c, toClone, toOriginal);
    }
}

GameObject* Engine::Instantiate(const std::shared_ptr<const ObjectDef>& def, Transform* parent,
                                std::vector<std::string>* errors) {
    if (!def) return nullptr;
    std::vector<GameObject*> roots;
    auto problems = BuildObjects({def}, parent, &roots);
    if (!problems.empty()) {
        for (auto& p : problems) Log::Error(p);
        if (errors) *errors = problems;
        return nullptr;
    }
    return roots.empty() ? nullptr : roots.front();
}

GameObject* Engine::Instantiate(const PrefabRef& prefab, const Vec3& position, const Quat& rotation,
                                Transform* parent) {
    if (!prefab.def) {
        Log::Error("cannot instantiate an empty prefab reference \"" + prefab.path + "\"");
        return nullptr;
    }
    // As an instance of the prefab, so its references by name and id find its own parts (a
    // copy of its definition at the top of a build would look for them among the scene's roots).
    auto def = std::make_shared<ObjectDef>(*prefab.def);
    if (!prefab.path.empty() && LoadPrefab(prefab.path, nullptr) == prefab.def) {
        def->path.clear();
        def->json = Json::object();
        def->json["prefab"] = prefab.path;
    }
    // Pose first, so Awake sees it.
    def->json["position"] = WriteValue(position);
    def->json["rotation"] = WriteValue(rotation);
    GameObject* go = Instantiate(def, nullptr);
    if (go && parent) go->transform().SetParent(parent, true);
    return go;
}

std::shared_ptr<const ObjectDef> GameObject::sourceDef() const {
    if (!sourceJson_) return nullptr;
    return std::make_shared<const ObjectDef>(ObjectDef{sourceFile_, sourcePath_, *sourceJson_});
}

GameObject* Engine::Instantiate(const GameObject& original, Transform* parent) {
    if (!original.sourceJson_) {
        Log::Error("object \"" + original.name + "\" was not created from data and cannot be cloned");
        return nullptr;
    }
    auto def = std::make_shared<ObjectDef>(ObjectDef{original.sourceFile_, original.sourcePath_, *original.sourceJson_});
    def->json["position"] = WriteValue(original.transform().position());
    def->json["rotation"] = WriteValue(original.transform().rotation());
    def->json["active"] = original.activeSelf();
    std::vector<GameObject*> roots;
    auto problems = BuildObjects({def}, nullptr, &roots, &original);
    for (auto& p : problems) Log::Error(p);
    GameObject* go = problems.empty() && !roots.empty() ? roots.front() : nullptr;
    if (go && parent) go->transform().SetParent(parent, true);
    return go;
}

// ---- scenes ----

bool Engine::LoadBuildList(std::string* error) {
    auto json = ReadJsonFile((options_.contentDir / "scenes" / "build.json").string(), "scenes/build.json", error);
    if (!json) return false;
    if (!json->is_object() || !(*json)["scenes"].is_array()) {
        if (error) *error = "scenes/build.json: expected {\"scenes\": [{\"name\": ..., \"file\": ...}]}";
        return false;
    }
    std::vector<SceneEntry> list;
    auto& scenes = (*json)["scenes"];
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        auto& s = scenes[i];
        if (!s.is_object() || !s["name"].is_string() || !s["file"].is_string()) {
            if (error) *error = "scenes/build.json: scenes[" + std::to_string(i) + "]: needs \"name\" and \"file\" strings";
            return false;
        }
        if (auto problem = ContentPathProblem(s["file"].get<std::string>())) {
            if (error) *error = "scenes/build.json: scenes[" + std::to_string(i) + "].file: " + *problem;
            return false;
        }
        list.push_back({s["name"].get<std::string>(), s["file"].get<std::string>()});
    }
    buildList_ = std::move(list);
    return true;
}

int Engine::SceneIndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i].name == name) return static_cast<int>(i);
    return -1;
}

std::string Engine::activeSceneName() const {
    if (activeScene_ < 0 || activeScene_ >= static_cast<int>(buildList_.size())) return {};
    return buildList_[static_cast<std::size_t>(activeScene_)].name;
}

bool Engine::LoadScene(int index, bool async) {
    if (index < 0 || index >= static_cast<int>(buildList_.size())) {
        Log::Error("Scene with build index " + std::to_string(index) + " cannot be loaded: it is not in the build list");
        return false;
    }
    pendingScene_ = index;
    pendingAsync_ = async;
    trace_.Write("scene", {{"op", "load"},
                           {"index", index},
                           {"name", buildList_[static_cast<std::size_t>(index)].name},
                           {"async", async}});
    return true;
}

bool Engine::LoadScene(const std::string& name, bool async) {
    int index = SceneIndexOf(name);
    if (index < 0) {
        Log::Error("Scene '" + name + "' cannot be loaded: it is not in the build list");
        return false;
    }
    return LoadScene(index, async);
}

std::shared_ptr<SceneLoadOperation> Engine::LoadSceneAsync(int index) {
    if (!LoadScene(index, true)) return nullptr;
    pendingOp_ = std::make_shared<SceneLoadOperation>();
    pendingOp_->index = index;
    return pendingOp_;
}

void Engine::ApplySceneLoad() {
    if (pendingScene_ < 0) return;
    int index = pendingScene_;
    bool async = pendingAsync_;
    pendingScene_ = -1;
    auto op = std::move(pendingOp_);
    pendingOp_.reset();
    auto problems = LoadSceneNow(index);
    for (auto& p : problems) Log::Error(p);
    if (op) {
        op->isDone = true;
        op->progress = 1;
    }
    if (problems.empty()) {
        trace_.Write("scene", {{"op", "loaded"},
                               {"index", index},
                               {"name", buildList_[static_cast<std::size_t>(index)].name},
                               {"async", async}});
    }
}

std::vector<std::string> Engine::LoadSceneNow(int index) {
    if (ticking_) {
        // Tearing the scene down under a running callback would free its caller: defer.
        Log::Warning("LoadSceneNow called during a frame; the load takes effect after the frame");
        LoadScene(index);
        return {};
    }
    if (index < 0 || index >= static_cast<int>(buildList_.size()))
        return {"scene index " + std::to_string(index) + " is not in the build list"};
    std::vector<std::string> readProblems;
    auto read = ReadScene(index, readProblems);
    if (!read) return sceneErrors_ = readProblems;
    SceneDef& scene = *read;

    // The outgoing scene goes first, with its callbacks, before the new one wakes.
    for (auto& s : subsystems_) s->SceneUnloading();
    for (auto& go : objects_) {
        if (go->sceneHandle != -1 && !go->transform().parent() && !go->IsDestroyed()) Destroy(go.get());
    }
    ProcessDestroyed();
    unbuilt_.reset();
    ++sceneHandle_;
    activeScene_ = index;
    auto problems = AddSceneObjects(scene);
    sceneErrors_ = problems;
    if (problems.empty()) {
        for (auto& s : subsystems_) s->SceneLoaded();
    }
    return problems;
}

std::optional<SceneDef> Engine::ReadScene(int index, std::vector<std::string>& problems) {
    const SceneEntry& entry = buildList_[static_cast<std::size_t>(index)];
    if (auto problem = ContentPathProblem(entry.file)) {
        problems.push_back("scenes/build.json: scenes[" + std::to_string(index) + "].file: " + *problem);
        return std::nullopt;
    }
    // Parsed definitions are kept, like prefabs: a retry or the next level reloads the same
    // scene, and reading it again was a good part of a level start.
    if (auto cached = sceneCache_.find(entry.file); cached != sceneCache_.end()) {
        SceneDef scene = cached->second;
        scene.name = entry.name;
        return scene;
    }
    std::string error;
    auto json = ReadJsonFile((options_.contentDir / entry.file).string(), entry.file, &error);
    if (!json) {
        problems.push_back(error);
        return std::nullopt;
    }
    SceneDef scene;
    scene.name = entry.name;
    scene.file = entry.file;
    if (!json->is_object() || !(*json)["objects"].is_array()) {
        problems.push_back(entry.file + ": a scene file holds {\"objects\": [...]}");
        return std::nullopt;
    }
    auto& objs = (*json)["objects"];
    if (auto* source = Port<SceneSourcePort>()) {
        // Every problem of the expanded source is kept: the content check lists them all.
        const std::size_t before = problems.size();
        source->Expand(entry.file, objs, problems);
        if (problems.size() > before) return std::nullopt;
    }
    for (std::size_t i = 0; i < objs.size(); ++i) {
        std::string path = "objects[" + std::to_string(i) + "]";
        Json o = std::move(objs[i]);
        Annotate(o, entry.file, path);
        scene.roots.push_back(std::make_shared<ObjectDef>(ObjectDef{entry.file, path, std::move(o)}));
    }
    sceneCache_[entry.file] = scene;
    return scene;
}

std::vector<std::string> Engine::ValidateBuildList(const ContentInspector& inspect) {
    std::vector<std::string> problems;
    const ContentInspector none = [](const Component&, std::vector<std::string>&) {};
    for (std::size_t i = 0; i < buildList_.size(); ++i) {
        auto scene = ReadScene(static_cast<int>(i), problems);
        if (!scene) continue;
        validating_ = inspect ? &inspect : &none;
        auto found = BuildObjects(scene->roots, nullptr, nullptr);
        validating_ = nullptr;
        problems.insert(problems.end(), found.begin(), found.end());
    }
    return problems;
}

std::vector<std::string> Engine::AddSceneObjects(const SceneDef& scene) {
    const std::string* outer = std::exchange(buildingScene_, &scene.file);
    auto problems = BuildObjects(scene.roots, nullptr, nullptr);
    buildingScene_ = outer;
    return problems;
}

void Engine::ReleaseUnusedAssets() {
    // Prefabs neither a live object nor a kept scene definition uses can go.
    std::erase_if(prefabCache_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

}  // namespace engine
