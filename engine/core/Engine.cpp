#include "engine/core/Engine.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
Engine* g_current = nullptr;
constexpr double kTimeEpsilon = 1e-6;
constexpr int kMaxFixedStepsPerFrame = 8;

const char* const kDefaultLayers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
}  // namespace

Engine* Engine::Current() { return g_current; }

namespace {
std::uint64_t NextEngineSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}
}  // namespace

std::size_t Engine::NextSubsystemSlot() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

Subsystem* Engine::FillSubsystemSlot(std::size_t slot, std::type_index type) const {
    auto it = subsystemByType_.find(type);
    Subsystem* found = it == subsystemByType_.end() ? nullptr : it->second;
    if (slot >= subsystemSlots_.size()) subsystemSlots_.resize(slot + 1);
    subsystemSlots_[slot] = {true, found};
    return found;
}

Engine::Engine(EngineOptions options)
    : options_(std::move(options)), random_(options_.seed), serial_(NextEngineSerial()) {
    time_.fixedDeltaTime = options_.fixedDeltaTime;
    previous_ = g_current;
    g_current = this;
    trace_.SetClock({[this] { return time_.realtimeSinceStartup; }, [this] { return time_.frameCount; }});
    Log::BindTrace(&trace_);
    layerNames_.assign(32, "");
    std::copy(std::begin(kDefaultLayers), std::end(kDefaultLayers), layerNames_.begin());
    if (!options_.contentDir.empty()) {
        auto layersFile = options_.contentDir / "settings" / "layers.json";
        if (std::filesystem::exists(layersFile)) {
            std::string error;
            if (auto json = ReadJsonFile(layersFile.string(), "settings/layers.json", &error)) {
                if (json->is_object() && (*json)["layers"].is_object()) {
                    for (auto& [key, value] : (*json)["layers"].items()) {
                        // The whole key must be the number: "Enemy" or "8a" must not rename layer 0.
                        int index = -1;
                        const char* end = key.data() + key.size();
                        auto parsed = std::from_chars(key.data(), end, index);
                        if (parsed.ec != std::errc() || parsed.ptr != end || index < 0 || index >= 32 ||
                            !value.is_string()) {
                            contentErrors_.push_back("settings/layers.json: layers." + QuoteForLog(key) +
                                                     ": expected a layer number 0..31 with a name");
                            Log::Error(contentErrors_.back());
                            continue;
                        }
                        layerNames_[static_cast<std::size_t>(index)] = value.get<std::string>();
                    }
                } else {
                    contentErrors_.push_back("settings/layers.json: expected {\"layers\": {\"8\": \"Name\", ...}}");
                    Log::Error(contentErrors_.back());
                }
            } else {
                contentErrors_.push_back(error);
                Log::Error(error);
            }
        }
    }
}

Engine::~Engine() { Shutdown(); }

void Engine::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // Teardown runs the usual OnDisable/OnDestroy of everything still alive (including objects
    // destroyed during the last frame), but no more frames: sequences are dropped first, since
    // their frames may hold handles into the objects below.
    ticking_ = false;
    auto dropSequences = [this] {
        auto sequences = std::exchange(sequences_, {});
        for (auto& s : sequences)
            if (s.state && s.state->root) s.state->root.destroy();
        invokes_.clear();
    };
    dropSequences();
    delayedDestroys_.clear();
    // Callbacks may create objects; a few rounds reach quiet, anything left is freed silently.
    for (int round = 0; round < 4; ++round) {
        bool any = false;
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            GameObject* go = objects_[i].get();
            if (!go->IsDestroyed() && !go->transform().parent()) {
                Destroy(go);
                any = true;
            }
        }
        ProcessDestroyed();
        dropSequences();
        if (!any) break;
    }
    ports_.clear();
    objects_.clear();
    byName_.clear();
    byTag_.clear();
    byType_.clear();
    subsystems_.clear();
    subsystemByType_.clear();
    subsystemSlots_.clear();
    Log::BindTrace(nullptr);
    if (g_current == this) g_current = previous_;
    if (g_current) Log::BindTrace(&g_current->trace_);
    trace_.Close();
}

// ---- time ----

void Engine::SetTimeScale(float scale) {
    if (!(scale >= 0)) scale = 0;  // negative or NaN
    if (scale == time_.timeScale) return;
    time_.timeScale = scale;
    trace_.Write("timescale", {{"value", scale}});
}

// ---- objects ----

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
    auto go = std::make_unique<GameObject>(*this, std::move(name));
    GameObject* raw = go.get();
    raw->sceneHandle = sceneHandle_;
    raw->serial_ = nextSerial_++;
    IndexInsert(byName_, raw->name, *raw, raw->nameBucket_);
    IndexInsert(byTag_, raw->tag, *raw, raw->tagBucket_);
    ++pathVersion_;
    objects_.push_back(std::move(go));
    if (parent) raw->transform().SetParent(parent, false);
    return raw;
}

void Engine::OnComponentAdded(Component& c) {
    TreeTouched(&c.gameObject());
    if (c.gameObject().IsDestroyed()) {
        // Freed with its object at the end of the frame; it never runs.
        c.Object::MarkDestroyed();
        return;
    }
    allComponents_.push_back(&c);
    for (auto& [type, bucket] : byType_)
        if (void* t = bucket.Cast(c)) {
            bucket.items.emplace_back(&c, t);
            ++bucket.added;
        }
    if (c.updateFlags_ & kUpdate) updateList_.push_back(&c);
    if (c.updateFlags_ & kLateUpdate) lateList_.push_back(&c);
    if (c.updateFlags_ & kFixedUpdate) fixedList_.push_back(&c);
    if (building_ > 0) return;
    if (c.gameObject().activeInHierarchy()) Awaken(c);
}

void* Engine::TypeBucket::Cast(Component& c) {
    // Where a component of one class holds the queried type is the same for every instance.
    constexpr std::ptrdiff_t kNone = std::numeric_limits<std::ptrdiff_t>::min();
    auto [it, added] = offsets.try_emplace(&typeid(c), kNone);
    char* at = reinterpret_cast<char*>(&c);
    if (added)
        if (void* t = cast(&c)) it->second = static_cast<char*>(t) - at;
    return it->second == kNone ? nullptr : at + it->second;
}

void Engine::Awaken(Component& c) {
    if (c.IsDestroyed()) return;
    if (!c.awoken_) {
        c.awoken_ = true;
        c.Awake();
        if (c.IsDestroyed()) return;
    }
    if (c.enabled_ && c.gameObject().activeInHierarchy()) Enable(c);
}

void Engine::Enable(Component& c) {
    if (c.onEnableCalled_ || c.IsDestroyed()) return;
    c.onEnableCalled_ = true;
    c.OnEnable();
    if (!c.started_) {
        startList_.push_back(&c);
        ++startPushes_;
    }
}

void Engine::Disable(Component& c) {
    if (!c.onEnableCalled_) return;
    c.onEnableCalled_ = false;
    c.OnDisable();
}

void Engine::Refresh(GameObject& go) {
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
        Component& c = *go.components_[i];
        if (c.IsDestroyed()) continue;
        // Re-read each time: an OnEnable/OnDisable may have (de)activated the object again.
        const bool active = go.activeInHierarchy() && !go.IsDestroyed();
        if (active) {
            if (!c.awoken_) Awaken(c);
            else if (c.enabled_) Enable(c);
        } else {
            if (c.onEnableCalled_) Disable(c);
            StopSequences(c);
        }
    }
    for (std::size_t i = 0; i < go.transform_.children().size(); ++i)
        Refresh(go.transform_.children()[i]->gameObject());
}

void Engine::OnActiveChanged(GameObject& go) {
    if (building_ > 0) {
        ++unseenActivations_;
        return;
    }
    Refresh(go);
}

void Engine::OnEnabledChanged(Component& c) {
    if (building_ > 0) {
        ++unseenActivations_;
        return;
    }
    if (!c.gameObject().activeInHierarchy()) return;
    if (c.enabled_) {
        if (!c.awoken_) Awaken(c);
        else Enable(c);
    } else {
        Disable(c);
    }
}

void Engine::IndexInsert(ObjectIndex& index, const std::string& key, GameObject& go, ObjectBucket*& slot) {
    auto [it, made] = index.try_emplace(key);
    if (made) ++indexShape_;
    else if (it->second.objects.empty()) --emptyBuckets_;
    ObjectBucket& entry = it->second;
    ++entry.stamp;
    slot = &entry;  // buckets stay where they are while they hold an object
    auto& bucket = entry.objects;
    // Mostly the newest object: a search of a scene-sized bucket touched an object per step.
    if (bucket.empty() || bucket.back()->serial_ < go.serial_) {
        bucket.push_back(&go);
        return;
    }
    auto at = std::upper_bound(bucket.begin(), bucket.end(), go.serial_,
                               [](std::uint64_t serial, const GameObject* g) { return serial < g->serial_; });
    bucket.insert(at, &go);
}

void Engine::IndexErase(ObjectIndex& index, const std::string& key, GameObject& go, ObjectBucket*& slot) {
    slot = nullptr;
    auto it = index.find(key);
    if (it == index.end()) return;
    ++it->second.stamp;
    // Buckets are in creation (serial) order: find the object instead of scanning the bucket.
    auto& bucket = it->second.objects;
    auto at = std::lower_bound(bucket.begin(), bucket.end(), go.serial_,
                               [](const GameObject* g, std::uint64_t serial) { return g->serial_ < serial; });
    const bool had = !bucket.empty();
    if (at != bucket.end() && *at == &go) bucket.erase(at);
    else std::erase(bucket, &go);
    if (had && bucket.empty()) {
        ++emptyBuckets_;
        DropEmptyBuckets();
    }
}

void Engine::DropEmptyBuckets() {
    // Only once many have piled up (names made up on the fly): each drop makes every
    // NameLookup look its name up again.
    if (emptyBuckets_ < 1024) return;
    std::erase_if(byName_, [](const auto& entry) { return entry.second.objects.empty(); });
    std::erase_if(byTag_, [](const auto& entry) { return entry.second.objects.empty(); });
    emptyBuckets_ = 0;
    ++indexShape_;
}

void Engine::OnRenamed(GameObject& go, const std::string& old, bool isTag) {
    if (go.serial_ == 0) return;  // not listed yet: CreateObject indexes the final name
    ObjectIndex& index = isTag ? byTag_ : byName_;
    ObjectBucket*& slot = isTag ? go.tagBucket_ : go.nameBucket_;
    IndexErase(index, old, go, slot);
    if (!go.IsDestroyed()) IndexInsert(index, isTag ? go.tag : go.name, go, slot);
    ++pathVersion_;
}

void Engine::UnindexDestroyed(const std::vector<GameObject*>& dying) {
    ++pathVersion_;
    // Per bucket touched: a few dying objects are found by their serial (buckets keep creation
    // order), many go in one sweep. A scene's worth of "Untagged" objects goes in linear time,
    // and one spent bullet no longer walks every untagged object.
    auto remove = [this](ObjectIndex& index, const std::string& key, const std::vector<GameObject*>& gone) {
        auto it = index.find(key);
        if (it == index.end()) return;
        ++it->second.stamp;
        auto& bucket = it->second.objects;
        if (bucket.empty()) return;
        if (gone.size() * 16 < bucket.size()) {
            for (GameObject* go : gone) {
                auto at = std::lower_bound(bucket.begin(), bucket.end(), go->serial_,
                                           [](const GameObject* g, std::uint64_t serial) { return g->serial_ < serial; });
                if (at != bucket.end() && *at == go) bucket.erase(at);
            }
        } else {
            std::erase_if(bucket, [](const GameObject* g) { return g->IsDestroyed(); });
        }
        if (bucket.empty()) ++emptyBuckets_;
    };
    std::unordered_map<std::string_view, std::vector<GameObject*>> names, tags;
    for (GameObject* go : dying) {
        names[go->name].push_back(go);
        tags[go->tag].push_back(go);
    }
    for (const auto& [key, gone] : names) remove(byName_, std::string(key), gone);
    for (const auto& [key, gone] : tags) remove(byTag_, std::string(key), gone);
    DropEmptyBuckets();
}

void Engine::MarkDestroyed(GameObject& go) {
    if (go.IsDestroyed()) return;
    go.Object::MarkDestroyed();
    ++pathVersion_;
    Restamp(go);
    TreeTouched(&go);
    for (auto& c : go.components_) {
        if (!c->IsDestroyed()) {
            c->Object::MarkDestroyed();
        }
    }
    for (Transform* child : go.transform_.children()) MarkDestroyed(child->gameObject());
}

void Engine::Destroy(GameObject* object, float delay) {
    if (!object || object->IsDestroyed()) return;
    if (delay > 0) {
        delayedDestroys_.push_back({Ref<GameObject>(object), time_.time + delay});
        return;
    }
    // Callbacks run at the end of the frame; the handles go empty now.
    std::vector<GameObject*> tree;
    std::function<void(GameObject&)> collect = [&](GameObject& g) {
        tree.push_back(&g);
        for (Transform* child : g.transform_.children()) collect(child->gameObject());
    };
    collect(*object);
    // Remember which components were live so OnDisable/OnDestroy run for them.
    for (GameObject* g : tree) {
        for (auto& c : g->components_) {
            if (c->IsDestroyed()) continue;
            componentDestroyQueue_.push_back(c.get());
            dying_.push_back(c.get());
        }
    }
    MarkDestroyed(*object);
    destroyQueue_.push_back(object);
}

void Engine::Destroy(Component* component) {
    if (!component || component->IsDestroyed()) return;
    componentDestroyQueue_.push_back(component);
    dying_.push_back(component);
    component->Object::MarkDestroyed();
    TreeTouched(&component->gameObject());
}

void Engine::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    GameObject* root = object;
    while (root->transform().parent()) root = &root->transform().parent()->gameObject();
    std::function<void(GameObject&)> keep = [&](GameObject& g) {
        g.sceneHandle = -1;
        for (Transform* child : g.transform_.children()) keep(child->gameObject());
    };
    keep(*root);
}

// ---- ports ----

void Engine::ProvidePort(std::type_index type, void* port, const Component* owner) {
    if (!port) {
        ports_.erase(type);
        return;
    }
    ports_[type] = PortEntry{port, owner};
}

void Engine::WithdrawPortsOf(const Component& owner) {
    std::erase_if(ports_, [&owner](const auto& entry) { return entry.second.owner == &owner; });
}

void Engine::ProcessDestroyed() {
    for (std::size_t i = 0; i < delayedDestroys_.size();) {
        auto& d = delayedDestroys_[i];
        if (!d.object) {
            delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<long>(i));
        } else if (time_.time + kTimeEpsilon >= d.at) {
            GameObject* go = d.object.get();
            delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<long>(i));
            Destroy(go);
        } else {
            ++i;
        }
    }
    if (componentDestroyQueue_.empty() && destroyQueue_.empty()) return;
    // Teardown callbacks may destroy more, or make children under a dying parent: run callbacks
    // until quiet, and free memory only after that, so no callback ever sees freed memory.
    std::vector<Component*> processed;
    std::vector<GameObject*> roots;
    for (;;) {
        while (!componentDestroyQueue_.empty() || !destroyQueue_.empty()) {
            auto components = std::exchange(componentDestroyQueue_, {});
            roots.insert(roots.end(), destroyQueue_.begin(), destroyQueue_.end());
            destroyQueue_.clear();
            // Every queued component is marked destroyed already: one pass over the sequences
            // and delayed calls stops theirs (a pass per component was a scene's worth of
            // components times the running sequences).
            for (auto& s : sequences_)
                if (!s.ownerToken->alive) s.state->stopped = true;
            for (auto& inv : invokes_)
                if (!inv.ownerToken->alive) inv.cancelled = true;
            // A dying tree is disabled as a whole before any of it is destroyed.
            for (Component* c : components) {
                if (c->onEnableCalled_) {
                    c->onEnableCalled_ = false;
                    c->OnDisable();
                }
            }
            for (Component* c : components)
                if (c->awoken_) c->OnDestroy();
            // Ports of components destroyed earlier are gone already: the owners left are this batch.
            std::erase_if(ports_, [](const auto& entry) { return entry.second.owner && entry.second.owner->IsDestroyed(); });
            for (Component* c : components)
                for (auto& sub : subsystems_) sub->ComponentDestroyed(*c);
            processed.insert(processed.end(), components.begin(), components.end());
        }
        bool more = false;
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            GameObject* go = objects_[i].get();
            if (go->IsDestroyed()) continue;
            if (Transform* p = go->transform_.parent(); p && p->gameObject().IsDestroyed()) {
                Destroy(go);
                more = true;
            }
        }
        if (!more) break;
    }
    // Drop list entries while the memory is still valid, then free it.
    listsDirty_ = true;
    CompactLists();
    // Components removed from live objects, and dying roots from live parents: one sweep per
    // object touched (an erase per entry was quadratic in the siblings dying together).
    std::vector<GameObject*> touched;
    for (Component* c : processed) {
        GameObject& go = c->gameObject();
        if (go.IsDestroyed()) continue;  // freed with its object below
        if (touched.empty() || touched.back() != &go) touched.push_back(&go);
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (GameObject* go : touched) {
        std::erase_if(go->components_, [](const std::unique_ptr<Component>& p) { return p->IsDestroyed(); });
        go->found_.clear();
    }
    std::vector<Transform*> parents;
    for (GameObject* root : roots) {
        if (Transform* parent = root->transform_.parent()) parents.push_back(parent);
        root->transform_.parent_ = nullptr;
    }
    if (!roots.empty()) ++pathVersion_;
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (Transform* parent : parents)
        std::erase_if(parent->children_, [](const Transform* t) { return t->parent_ == nullptr; });
    std::vector<GameObject*> dying;
    for (auto& go : objects_)
        if (go->IsDestroyed()) dying.push_back(go.get());
    UnindexDestroyed(dying);
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& g) { return g->IsDestroyed(); });
}

void Engine::CompactLists() {
    if (!listsDirty_) return;
    listsDirty_ = false;
    std::vector<Component*> dying = std::exchange(dying_, {});
    const bool known = compactedAt_ == lookupVersion_;
    compactedAt_ = lookupVersion_;
    auto sweep = [this](const auto& gone) {
        std::erase_if(allComponents_, gone);
        std::erase_if(updateList_, gone);
        std::erase_if(lateList_, gone);
        std::erase_if(fixedList_, gone);
        std::erase_if(startList_, gone);
        for (auto& [type, bucket] : byType_)
            std::erase_if(bucket.items, [&gone](const auto& entry) { return gone(entry.first); });
    };
    if (known) {
        if (dying.empty()) return;
        // By address: a sweep reading every listed component's destroyed flag touched memory
        // all over the heap for the one bullet that died.
        std::sort(dying.begin(), dying.end());
        sweep([&dying](const Component* c) { return std::binary_search(dying.begin(), dying.end(), c); });
        return;
    }
    sweep([](const Component* c) { return c->IsDestroyed(); });
}

void Engine::Restamp(const GameObject& go) {
    if (go.nameBucket_) ++go.nameBucket_->stamp;
    if (go.tagBucket_) ++go.tagBucket_->stamp;
}

void Engine::HierarchyChanged(GameObject& go) {
    ++pathVersion_;
    // Down from `go`, each object after its parent: a parent's answer is fresh when its
    // children ask for it.
    auto update = [this](auto& self, GameObject& g) -> void {
        const bool known = g.activeVersion_ == hierarchyVersion_;
        const bool was = g.activeInHierarchy_;
        const Transform* parent = g.transform_.parent();
        g.activeInHierarchy_ = g.activeSelf_ && (!parent || parent->gameObject().activeInHierarchy());
        g.activeVersion_ = hierarchyVersion_;
        if (!known || was != g.activeInHierarchy_) Restamp(g);
        for (Transform* child : g.transform_.children_) self(self, child->gameObject());
    };
    update(update, go);
}

GameObject* Engine::FirstActive(const ObjectBucket& bucket) const {
    const ObjectBucket::Stamps now{bucket.stamp, lookupVersion_, hierarchyVersion_};
    if (bucket.firstAt != now) {
        bucket.first = nullptr;
        for (GameObject* go : bucket.objects)
            if (go->activeInHierarchy() && !go->IsDestroyed()) {
                bucket.first = go;
                break;
            }
        bucket.firstAt = now;
    }
    return bucket.first;
}

GameObject* Engine::Find(const std::string& nameOrPath) const {
    if (nameOrPath.find('/') == std::string::npos) {
        auto it = byName_.find(nameOrPath);
        return it == byName_.end() ? nullptr : FirstActive(it->second);
    }
    if (findAnswers_.size() > 4096) findAnswers_.clear();  // paths made up on the fly stay bounded
    FindAnswer& answer = findAnswers_[nameOrPath];
    if (answer.lookups != lookupVersion_ || answer.hierarchy != hierarchyVersion_ || answer.paths != pathVersion_) {
        answer.object = FindNow(nameOrPath);
        answer.lookups = lookupVersion_;
        answer.hierarchy = hierarchyVersion_;
        answer.paths = pathVersion_;
    }
    return answer.object;
}

GameObject* Engine::Find(NameLookup& lookup) const {
    if (lookup.engine_ != serial_ || lookup.shape_ != indexShape_) {
        if (lookup.name_.find('/') != std::string::npos) return Find(lookup.name_);
        auto it = byName_.find(lookup.name_);
        lookup.bucket_ = it == byName_.end() ? nullptr : &it->second;
        lookup.engine_ = serial_;
        lookup.shape_ = indexShape_;
    }
    return lookup.bucket_ ? FirstActive(*lookup.bucket_) : nullptr;
}

GameObject* Engine::FindNow(const std::string& nameOrPath) const {
    auto slash = nameOrPath.find('/');
    auto it = byName_.find(slash == std::string::npos ? nameOrPath : nameOrPath.substr(0, slash));
    if (it == byName_.end()) return nullptr;
    for (GameObject* go : it->second.objects) {
        // Inactive first: most objects of a name or tag wait inactive, and the active flag sits
        // in the object while the destroyed flag is one more step away.
        if (!go->activeInHierarchy() || go->IsDestroyed()) continue;
        if (slash == std::string::npos) return go;
        if (go->transform().parent()) continue;
        if (Transform* t = go->transform().Find(nameOrPath.substr(slash + 1)))
            if (t->gameObject().activeInHierarchy()) return &t->gameObject();
    }
    return nullptr;
}

std::vector<GameObject*> Engine::FindAllNamed(const std::string& name) const {
    std::vector<GameObject*> out;
    if (auto it = byName_.find(name); it != byName_.end())
        for (GameObject* go : it->second.objects)
            if (go->activeInHierarchy() && !go->IsDestroyed()) out.push_back(go);
    return out;
}

GameObject* Engine::FindWithTag(const std::string& tag) const {
    auto it = byTag_.find(tag);
    return it == byTag_.end() ? nullptr : FirstActive(it->second);
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(const std::string& tag) const {
    // Asked every frame for tags whose objects are mostly inactive (every level's enemies wait
    // in the scene): the answer stands until something it depends on changes.
    auto it = byTag_.find(tag);
    if (it == byTag_.end()) return {};
    const ObjectBucket& bucket = it->second;
    const ObjectBucket::Stamps now{bucket.stamp, lookupVersion_, hierarchyVersion_};
    if (bucket.allAt != now) {
        bucket.all.clear();
        for (GameObject* go : bucket.objects)
            if (go->activeInHierarchy() && !go->IsDestroyed()) bucket.all.push_back(go);
        bucket.allAt = now;
    }
    return bucket.all;
}

std::vector<GameObject*> Engine::RootObjects() const {
    std::vector<GameObject*> out;
    for (auto& go : objects_)
        if (!go->IsDestroyed() && !go->transform().parent()) out.push_back(go.get());
    return out;
}

// ---- the frame loop ----

void Engine::StartPending() {
    // What waits here after a pass is enabled components whose objects went inactive before
    // their first frame (a level's later waves). Bringing one back enables it again, which
    // lists it again; only changes made while a scene is built skip that (the two counts).
    const StartQuiet now{startPushes_, unseenActivations_, hierarchyVersion_};
    if (now == startQuiet_) return;
    // Start may enable more components; they start in this pass too.
    for (std::size_t i = 0; i < startList_.size(); ++i) {
        Component* c = startList_[i];
        if (c->IsDestroyed() || c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        c->Start();
    }
    std::erase_if(startList_, [](Component* c) { return c->IsDestroyed() || c->started_; });
    // A change made by a Start above leaves `now` behind, so the next pass walks the list again.
    startQuiet_ = now;
}

void Engine::RunPhase(std::vector<Component*>& list, void (Component::*fn)()) {
    const std::size_t count = list.size();  // components added during the phase wait a frame
    for (std::size_t i = 0; i < count && i < list.size(); ++i) {
        Component* c = list[i];
        // The flags in the component first: the destroyed flag is one more step away, and most
        // listed components not running sit on inactive objects.
        if (!c->onEnableCalled_ || !c->started_ || c->IsDestroyed()) continue;
        (c->*fn)();
    }
}

void Engine::Tick(double realDelta) {
    if (realDelta < 0) realDelta = 0;
    ticking_ = true;
    time_.frameCount += 1;
    time_.unscaledDeltaTime = realDelta;
    time_.unscaledTime += realDelta;
    time_.realtimeSinceStartup += realDelta;
    time_.deltaTime = realDelta * time_.timeScale;
    time_.time += time_.deltaTime;

    for (auto& s : subsystems_) s->BeginFrame();
    StartPending();

    fixedAccumulator_ += time_.deltaTime;
    int steps = 0;
    const double frameDelta = time_.deltaTime;
    while (fixedAccumulator_ + kTimeEpsilon >= time_.fixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
        fixedAccumulator_ -= time_.fixedDeltaTime;
        time_.fixedTime += time_.fixedDeltaTime;
        time_.deltaTime = time_.fixedDeltaTime;
        RunPhase(fixedList_, &Component::FixedUpdate);
        for (auto& s : subsystems_) s->FixedStep(time_.fixedDeltaTime);
        ++steps;
    }
    if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = 0;  // don't spiral after a stall
    time_.deltaTime = frameDelta;

    StartPending();
    RunPhase(updateList_, &Component::Update);
    RunInvokes();
    ResumeSequences(false);
    for (auto& s : subsystems_) s->Update();
    RunPhase(lateList_, &Component::LateUpdate);
    for (auto& s : subsystems_) s->LateUpdate();
    ResumeSequences(true);
    for (auto& s : subsystems_) s->EndFrame();
    ProcessDestroyed();
    ticking_ = false;
    ApplySceneLoad();
}

void Engine::SetApplicationPaused(bool paused) {
    paused_ = paused;
    for (std::size_t i = 0; i < allComponents_.size(); ++i) {
        Component* c = allComponents_[i];
        if (!c->IsDestroyed() && c->awoken_) c->OnApplicationPause(paused);
    }
}

// ---- sequences ----

void ArmWait(SequenceState& state, WaitKind kind, double seconds, std::function<bool()> until) {
    if (Engine* e = Engine::Current()) e->ArmWait(state, kind, seconds, std::move(until));
}

void Task::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& ex) {
        Log::Error(std::string("a timed sequence stopped on an error: ") + ex.what());
    } catch (...) {
        Log::Error("a timed sequence stopped on an unknown error");
    }
    if (state) state->done = true;
}

void Engine::ArmWait(SequenceState& state, WaitKind kind, double seconds, std::function<bool()> until) {
    state.wait = kind;
    state.until = std::move(until);
    switch (kind) {
        case WaitKind::GameTime: state.wakeAt = time_.time + seconds; break;
        case WaitKind::RealTime: state.wakeAt = time_.realtimeSinceStartup + seconds; break;
        case WaitKind::NextFrame: state.wakeFrame = time_.frameCount + 1; break;
        default: break;
    }
}

int Engine::StartSequence(Component& owner, Task task) {
    if (!task.valid() || owner.IsDestroyed() || !owner.gameObject().activeInHierarchy()) return 0;
    auto handle = task.Release();
    auto state = std::make_unique<SequenceState>();
    state->id = nextSequenceId_++;
    state->root = handle;
    state->leaf = handle;
    handle.promise().state = state.get();
    int id = state->id;
    sequences_.push_back({&owner, owner.token(), std::move(state)});
    ResumeOne(sequences_.back());
    // ResumeOne may have started other sequences (vector reallocated); find ours again.
    for (std::size_t i = 0; i < sequences_.size(); ++i) {
        if (sequences_[i].state->id == id) {
            if (sequences_[i].state->done) {
                sequences_[i].state->root.destroy();
                sequences_.erase(sequences_.begin() + static_cast<long>(i));
                return 0;
            }
            return id;
        }
    }
    return 0;
}

void Engine::ResumeOne(Sequence& s) {
    SequenceState* state = s.state.get();
    SequenceState* outer = running_;
    running_ = state;
    state->wait = WaitKind::None;
    state->leaf.resume();
    running_ = outer;
}

void Engine::StopSequence(Component& owner, int id) {
    for (auto& s : sequences_) {
        if (s.owner == &owner && s.state->id == id) s.state->stopped = true;
    }
}

void Engine::StopSequences(Component& owner) {
    for (auto& s : sequences_) {
        if (s.owner == &owner) s.state->stopped = true;
    }
}

void Engine::ResumeSequences(bool endOfFrame) {
    // Sequences started during this pass are not resumed by it (they already ran once).
    const std::size_t count = sequences_.size();
    for (std::size_t i = 0; i < count && i < sequences_.size(); ++i) {
        SequenceState* st = sequences_[i].state.get();
        if (st->stopped || st->done || !sequences_[i].ownerToken->alive) continue;
        bool wake = false;
        switch (st->wait) {
            case WaitKind::GameTime: wake = !endOfFrame && time_.time + kTimeEpsilon >= st->wakeAt; break;
            case WaitKind::RealTime:
                wake = !endOfFrame && time_.realtimeSinceStartup + kTimeEpsilon >= st->wakeAt;
                break;
            case WaitKind::NextFrame: wake = !endOfFrame && time_.frameCount >= st->wakeFrame; break;
            case WaitKind::EndOfFrame: wake = endOfFrame; break;
            case WaitKind::Until: wake = !endOfFrame && st->until && st->until(); break;
            case WaitKind::None:
            case WaitKind::Child: break;
        }
        if (wake) ResumeOne(sequences_[i]);
    }
    // Drop finished, stopped and orphaned sequences (never while one of them runs).
    if (running_) return;
    for (std::size_t i = 0; i < sequences_.size();) {
        auto& s = sequences_[i];
        if (s.state->done || s.state->stopped || !s.ownerToken->alive) {
            auto root = s.state->root;
            sequences_.erase(sequences_.begin() + static_cast<long>(i));
            root.destroy();
        } else {
            ++i;
        }
    }
}

void Engine::Invoke(Component& owner, const std::string& op, double delay, double repeat) {
    if (owner.IsDestroyed()) return;
    invokes_.push_back({&owner, owner.token(), op, time_.time + std::max(0.0, delay), repeat});
}

void Engine::CancelInvoke(Component& owner, const std::string& op) {
    for (auto& inv : invokes_)
        if (inv.owner == &owner && (op.empty() || inv.op == op)) inv.cancelled = true;
}

bool Engine::IsInvoking(const Component& owner, const std::string& op) const {
    for (auto& inv : invokes_)
        if (!inv.cancelled && inv.owner == &owner && (op.empty() || inv.op == op)) return true;
    return false;
}

void Engine::RunInvokes() {
    const std::size_t count = invokes_.size();
    for (std::size_t i = 0; i < count && i < invokes_.size(); ++i) {
        if (invokes_[i].cancelled || !invokes_[i].ownerToken->alive) {
            invokes_[i].cancelled = true;
            continue;
        }
        if (time_.time + kTimeEpsilon < invokes_[i].at) continue;
        Component* owner = invokes_[i].owner;
        std::string op = invokes_[i].op;
        if (invokes_[i].repeat > 0) invokes_[i].at += invokes_[i].repeat;
        else invokes_[i].cancelled = true;
        // Like a typical engine, a due call runs even on a disabled component or inactive object;
        // only cancelling or destroying the component stops it.
        if (auto error = CallOperation(*owner, op, Json::array())) {
            Log::Error("delayed call " + (owner->type() ? owner->type()->name : std::string("?")) + "." +
                       op + " failed: " + *error);
        }
    }
    std::erase_if(invokes_, [](const PendingInvoke& inv) { return inv.cancelled; });
}

// ---- layers ----

int Engine::NameToLayer(const std::string& name) const {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < layerNames_.size(); ++i)
        if (layerNames_[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& Engine::LayerToName(int layer) const {
    static const std::string none;
    if (layer < 0 || layer >= 32) return none;
    return layerNames_[static_cast<std::size_t>(layer)];
}

void Engine::SetLayerName(int layer, std::string name) {
    if (layer >= 0 && layer < 32) layerNames_[static_cast<std::size_t>(layer)] = std::move(name);
}

}  // namespace engine
