#pragma once
// The engine: objects, the frame loop, time, sequences, scenes and subsystems.
//
// Frame order (Tick), stable and relied on by the game:
//   1. time advances (scaled by timeScale; unscaled and real time by the real step)
//   2. subsystems BeginFrame (input)
//   3. Start for components enabled since the last frame (in creation order)
//   4. fixed steps (0..8 of fixedDeltaTime of game time): FixedUpdate, then subsystems FixedStep
//      (physics, which raises trigger and contact callbacks)
//   5. Start for components made during the fixed steps, then Update of every active, enabled
//      component that has one (in creation order)
//   6. delayed calls due, then sequences whose wait ended (in start order)
//   7. subsystems Update (animation, navigation, tweens)
//   8. LateUpdate, then subsystems LateUpdate
//   9. sequences waiting for the end of the frame, then subsystems EndFrame
//  10. destruction of objects and components destroyed during the frame (OnDisable, OnDestroy)
//  11. a requested scene load takes effect (old scene destroyed, new scene created)
// Creation: Awake and OnEnable run at once when a component is added to an active object (or
// when its object first becomes active); Start runs before its first FixedUpdate/Update.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneFile.h"
#include "engine/core/Trace.h"

namespace engine {

/// Time of the running game. All values in seconds.
struct Time {
    double time = 0;                   // game time (scaled)
    double deltaTime = 0;              // game time of this frame (fixedDeltaTime inside FixedUpdate)
    double unscaledTime = 0;           // real time of the frame loop
    double unscaledDeltaTime = 0;
    double realtimeSinceStartup = 0;
    double fixedDeltaTime = 0.02;
    double fixedTime = 0;
    float timeScale = 1;
    std::int64_t frameCount = 0;
};

/// An engine facility driven by the frame loop (physics, navigation, input, audio...).
/// Every hook is optional.
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void BeginFrame() {}
    virtual void FixedStep(double dt) {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void EndFrame() {}
    /// Before the objects of the outgoing scene are destroyed.
    virtual void SceneUnloading() {}
    /// After the objects of a new scene exist and have awoken.
    virtual void SceneLoaded() {}
    /// A component is about to be destroyed (end of frame); drop anything that points at it.
    virtual void ComponentDestroyed(Component& component) {}
};

/// The objects of one name or one tag, in creation order, with the last answers looked up from
/// them. `stamp` moves whenever such an answer may change: an object joining or leaving, or one
/// of them destroyed or changing activeInHierarchy. So a busy frame elsewhere (bullets made,
/// parented and destroyed) leaves the answers for other names standing.
struct ObjectBucket {
    std::vector<GameObject*> objects;
    std::uint64_t stamp = 1;
    struct Stamps {
        std::uint64_t bucket = 0, lookups = 0, hierarchy = 0;
        bool operator==(const Stamps&) const = default;
    };
    mutable Stamps firstAt, allAt;  // when the answers below were worked out
    mutable GameObject* first = nullptr;  // the first active one
    mutable std::vector<GameObject*> all;  // every active one
};

/// A name looked up again and again (a bot's buttons, every frame): it remembers where the
/// engine keeps the objects of that name, so while no name comes or goes a lookup costs a
/// comparison instead of hashing the name. Use it with one engine at a time.
class NameLookup {
public:
    NameLookup() = default;
    explicit NameLookup(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

private:
    friend class Engine;
    std::string name_;
    const ObjectBucket* bucket_ = nullptr;  // null: no object has the name
    std::uint64_t engine_ = 0, shape_ = 0;  // where and when `bucket_` was found
};

struct EngineOptions {
    std::filesystem::path contentDir;
    double fixedDeltaTime = 0.02;
    std::uint64_t seed = 1;
};

/// A scene in the build list.
struct SceneEntry {
    std::string name;
    std::string file;  // relative to the content directory
};

/// An asynchronous scene load in flight.
struct SceneLoadOperation {
    int index = -1;
    bool isDone = false;
    float progress = 0;
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    /// Ends the world as the destructor does: every live component's OnDisable/OnDestroy runs
    /// (what they save is written), the objects and subsystems go and the trace is closed. The
    /// parsed scene and prefab definitions stay until destruction, so a process about to exit
    /// may skip freeing them. Nothing may run on the engine afterwards; idempotent.
    void Shutdown();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine of this process while one exists (the last one constructed).
    static Engine* Current();

    const EngineOptions& options() const { return options_; }
    const std::filesystem::path& contentDir() const { return options_.contentDir; }
    Trace& trace() { return trace_; }
    Random& random() { return random_; }
    const Time& time() const { return time_; }

    // ---- time ----
    /// Sets the global time scale (traced when it changes). Negative values are clamped to 0.
    void SetTimeScale(float scale);
    float timeScale() const { return time_.timeScale; }

    // ---- the frame loop ----
    /// Runs one frame of `realDelta` seconds of real time.
    void Tick(double realDelta);
    /// Delivers the application pause/resume callback to every live component.
    void SetApplicationPaused(bool paused);
    bool applicationPaused() const { return paused_; }

    // ---- objects ----
    GameObject* CreateObject(std::string name, Transform* parent = nullptr);
    /// Destroys an object and its children at the end of the frame (or after `delay` game
    /// seconds). Handles to it go empty at once.
    void Destroy(GameObject* object, float delay = 0);
    void Destroy(Component* component);
    /// Keeps a root object (and its children) across scene loads.
    void DontDestroyOnLoad(GameObject* object);

    /// Active objects only, like a typical engine's name lookup; '/'-paths search from roots.
    GameObject* Find(const std::string& nameOrPath) const;
    /// Find(lookup.name()), remembering where the name is kept (a '/'-path is looked up as above).
    GameObject* Find(NameLookup& lookup) const;
    GameObject* FindWithTag(const std::string& tag) const;
    /// Every active object with exactly this name (no paths), in creation order.
    std::vector<GameObject*> FindAllNamed(const std::string& name) const;
    std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    std::vector<GameObject*> RootObjects() const;
    std::size_t objectCount() const { return objects_.size(); }
    /// While a list is given, the engine appends to it every object whose place in the tree
    /// changes: the child and both parents of a re-parenting (also at creation under a parent),
    /// an object moved among its siblings, given a component, losing one or destroyed (each
    /// object of a destroyed tree). Whoever keeps something worked out from part of the tree
    /// checks the list against that part, then clears it. Past kTreeLogLimit entries nothing more
    /// is added: the holder works everything out again. Null stops the listing.
    void WatchTree(std::vector<const GameObject*>* log) { treeLog_ = log; }
    static constexpr std::size_t kTreeLogLimit = 4096;
    /// How many components of type T were added so far (with those there when first asked).
    template <class T>
    std::uint64_t ComponentsAdded() const;

    /// Creates an object tree from a definition. On bad data nothing is created, the problems go
    /// to `errors` (each naming file and path) and the result is null.
    GameObject* Instantiate(const std::shared_ptr<const ObjectDef>& def, Transform* parent = nullptr,
                            std::vector<std::string>* errors = nullptr);
    GameObject* Instantiate(const PrefabRef& prefab, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr);
    /// Clones an object from the definition it was created from, at its current pose.
    GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
    /// Loads (and caches) a prefab file relative to the content directory.
    std::shared_ptr<const ObjectDef> LoadPrefab(const std::string& path, std::string* error);

    // ---- scenes ----
    /// Reads the build list (`scenes/build.json` in the content directory). False with `error`.
    bool LoadBuildList(std::string* error);
    void SetBuildList(std::vector<SceneEntry> scenes) { buildList_ = std::move(scenes); }
    const std::vector<SceneEntry>& buildList() const { return buildList_; }
    int SceneIndexOf(const std::string& name) const;
    /// Requests a load; it takes effect after the current frame. Returns false for an unknown
    /// scene (logged).
    bool LoadScene(int index, bool async = false);
    bool LoadScene(const std::string& name, bool async = false);
    std::shared_ptr<SceneLoadOperation> LoadSceneAsync(int index);
    /// Loads a scene right now, outside the frame loop (start-up, tests). Returns the problems.
    /// Called during a frame it acts as LoadScene(index): the load waits for the end of the frame.
    std::vector<std::string> LoadSceneNow(int index);
    /// Creates the objects of a scene definition into the current world (tests, tools).
    std::vector<std::string> AddSceneObjects(const SceneDef& scene);
    /// Builds the parts marked `part` that the scene's SceneBuildFilter left out at its load,
    /// under the parents they were written under, and fills the references to them that were
    /// left empty. Nothing when no such part waits. Returns the problems (also logged).
    std::vector<std::string> BuildPart(const std::string& part);
    /// Whether a part marked `part` of the running scene waits unbuilt.
    bool PartUnbuilt(const std::string& part) const;
    int activeSceneIndex() const { return activeScene_; }
    std::string activeSceneName() const;
    /// The problems of the last scene that failed to load (the scene did not start).
    const std::vector<std::string>& sceneErrors() const { return sceneErrors_; }
    /// Checks the whole build list before anything plays: every scene file is read and its
    /// objects are built (types, fields, references, prefabs) without any callback, then thrown
    /// away. `inspect` sees each component built and may add problems of files it refers to.
    /// Returns every problem, each naming its file and place.
    using ContentInspector = std::function<void(const Component& component, std::vector<std::string>& problems)>;
    std::vector<std::string> ValidateBuildList(const ContentInspector& inspect = {});
    /// Problems of the content's settings read at construction (`settings/layers.json`).
    const std::vector<std::string>& contentErrors() const { return contentErrors_; }
    void ReleaseUnusedAssets();

    // ---- layers ----
    /// Index of a named layer (0..31), or -1. Names come from `settings/layers.json`.
    int NameToLayer(const std::string& name) const;
    const std::string& LayerToName(int layer) const;
    void SetLayerName(int layer, std::string name);

    // ---- subsystems and services ----
    template <class T, class... Args>
    T& AddSubsystem(Args&&... args);
    template <class T>
    T* Get() const;

    // ---- ports: how a lower layer asks a higher one ----
    // A port is a small abstract class declared by the layer that needs it (the kit, the
    // enemies) and implemented by a higher one. At most one provider per port type and engine;
    // a later Provide replaces an earlier one. A port provided by a component (the port object
    // is the component, or `owner` is given) is withdrawn when that component is destroyed, at
    // the end of its destruction callbacks. Port<P>() answers null while nobody provides P:
    // every caller handles null with the answer the port's header documents.
    template <class P>
    void Provide(P* port);
    template <class P>
    void Provide(P* port, const Component& owner);
    /// Drops the provider of P, whoever it is.
    template <class P>
    void Withdraw();
    /// Drops the provider of P only when it is `port` (a replaced provider leaves the new one).
    template <class P>
    void Withdraw(const P* port);
    template <class P>
    P* Port() const;

    // ---- sequences and delayed calls (used through Component) ----
    int StartSequence(Component& owner, Task task);
    void StopSequence(Component& owner, int id);
    void StopSequences(Component& owner);
    std::size_t sequenceCount() const { return sequences_.size(); }
    void Invoke(Component& owner, const std::string& op, double delay, double repeat);
    void CancelInvoke(Component& owner, const std::string& op);
    bool IsInvoking(const Component& owner, const std::string& op) const;

    /// Called by the sequence machinery to register a wait.
    void ArmWait(SequenceState& state, WaitKind kind, double seconds, std::function<bool()> until);

    // ---- internal lifecycle plumbing used by GameObject/Component ----
    void OnComponentAdded(Component& c);
    void OnActiveChanged(GameObject& go);
    void OnEnabledChanged(Component& c);
    /// A listed object's name or tag changed from `old` (IndexedName calls this).
    void OnRenamed(GameObject& go, const std::string& old, bool isTag);

private:
    struct Sequence {
        Component* owner;
        std::shared_ptr<LifeToken> ownerToken;
        std::unique_ptr<SequenceState> state;
    };
    struct PendingInvoke {
        Component* owner;
        std::shared_ptr<LifeToken> ownerToken;
        std::string op;
        double at;
        double repeat;  // <= 0: once
        bool cancelled = false;
    };
    struct DelayedDestroy {
        Ref<GameObject> object;
        double at;
    };

    void Awaken(Component& c);
    void Enable(Component& c);
    void Disable(Component& c);
    void StartPending();
    void RunPhase(std::vector<Component*>& list, void (Component::*fn)());
    void ResumeSequences(bool endOfFrame);
    void RunInvokes();
    void ResumeOne(Sequence& s);
    void MarkDestroyed(GameObject& go);
    void ProcessDestroyed();
    void ApplySceneLoad();
    void CompactLists();
    void Refresh(GameObject& go);
    // Name and tag buckets hold objects in creation order, so a lookup answers what a scan of
    // every object would.
    using ObjectIndex = std::unordered_map<std::string, ObjectBucket>;
    GameObject* FindNow(const std::string& nameOrPath) const;
    GameObject* FirstActive(const ObjectBucket& bucket) const;
    // `slot` is the object's own pointer to the bucket it is listed in (name or tag). A bucket
    // left empty stays (a name whose one bullet died is soon used again) until empty ones pile
    // up; making or dropping a bucket moves `indexShape_`.
    void IndexInsert(ObjectIndex& index, const std::string& key, GameObject& go, ObjectBucket*& slot);
    void IndexErase(ObjectIndex& index, const std::string& key, GameObject& go, ObjectBucket*& slot);
    void DropEmptyBuckets();
    /// After `go`'s active flag or parent changed: works out activeInHierarchy again down its
    /// subtree (nothing outside it can change) and moves the stamps of the buckets it is in.
    void HierarchyChanged(GameObject& go);
    static void Restamp(const GameObject& go);
    /// Drops destroyed objects from the buckets they are in, before their memory goes.
    void UnindexDestroyed(const std::vector<GameObject*>& dying);
    // Components by queried type, in creation order. A bucket is made by the first query for
    // its type and kept up as components come and go; each entry holds the component already
    // cast to the queried type.
    struct TypeBucket {
        void* (*cast)(Component*);
        std::vector<std::pair<Component*, void*>> items;
        // The queried type's place inside each component class met so far (dynamic_cast for
        // every bucket on every component added was a good part of building a scene).
        std::unordered_map<const std::type_info*, std::ptrdiff_t> offsets;
        void* Cast(Component& c);
        std::uint64_t added = 0;
    };
    template <class T>
    static void* CastTo(Component* c) { return dynamic_cast<T*>(c); }
    template <class T>
    const std::vector<std::pair<Component*, void*>>& ComponentsOfType() const;
    // `holder` keeps `json` alive (the definition tree it is part of).
    GameObject* CreateFromDef(const Json& json, const std::shared_ptr<const void>& holder, const std::string& file,
                              const std::string& path, Transform* parent, LoadContext& ctx,
                              std::vector<GameObject*>& created,
                              std::map<std::string, GameObject*>& ids);
    /// The scene's definitions, or nothing with every problem found appended to `problems`.
    std::optional<SceneDef> ReadScene(int index, std::vector<std::string>& problems);
    std::vector<std::string> BuildObjects(const std::vector<std::shared_ptr<const ObjectDef>>& roots,
                                          Transform* parent, std::vector<GameObject*>* rootsOut,
                                          const GameObject* cloneOf = nullptr);
    // The parts of the running scene its build filter left out, and what refers to them.
    struct UnbuiltParts;
    std::shared_ptr<UnbuiltParts> unbuilt_;
    const std::string* buildingScene_ = nullptr;  // the scene file AddSceneObjects builds
    UnbuiltParts* holdingBack_ = nullptr;         // the scene build's parts left out
    // The ids written inside each part's definition, while the tree holding it lives.
    std::map<const Json*, std::pair<std::weak_ptr<const void>, std::shared_ptr<const std::set<std::string>>>> partIds_;
    // A scene's prefab instances, merged with their prefab once and shared by every later build of
    // the same definitions (a reload, the level after a check), by the instance entry they came from.
    // The prefab stays loaded while a kept definition uses it: the scene's next load reads no file.
    struct MergedInstance {
        std::weak_ptr<const void> holder;          // the tree holding the entry
        std::shared_ptr<const ObjectDef> prefab;   // the prefab it was merged with
        std::string file, path;
        std::shared_ptr<const Json> tree;
    };
    std::map<const Json*, MergedInstance> mergedInstances_;
    std::size_t mergedLimit_ = 1024;
    bool keepMerged_ = false;  // while a scene's own definitions are built (not copies or spawns)
    std::shared_ptr<const Json> MergedBefore(const Json& entry, const std::shared_ptr<const void>& holder,
                                             const std::shared_ptr<const ObjectDef>& prefab, const std::string& file,
                                             const std::string& path) const;
    void KeepMerged(const Json& entry, const std::shared_ptr<const void>& holder,
                    const std::shared_ptr<const ObjectDef>& prefab, const std::string& file, const std::string& path,
                    std::shared_ptr<const Json> tree);
    static void PairClones(const GameObject& original, GameObject& clone,
                           std::map<const GameObject*, GameObject*>& toClone,
                           std::map<const GameObject*, const GameObject*>& toOriginal);

    EngineOptions options_;
    Trace trace_;
    Random random_;
    Time time_;
    bool paused_ = false;
    double fixedAccumulator_ = 0;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> allComponents_;  // creation order
    std::uint64_t nextSerial_ = 1;
    ObjectIndex byName_, byTag_;
    // Find's last answers by path: a path depends on names, order and activity along it, so
    // these stand while nothing at all in the tree changed (the three counts).
    struct FindAnswer {
        std::uint64_t lookups = 0, hierarchy = 0, paths = 0;
        GameObject* object = nullptr;
    };
    mutable std::unordered_map<std::string, FindAnswer> findAnswers_;
    // Moved by what no bucket stamp covers (objects of a broken build dropped at once): every
    // remembered answer is worked out again.
    std::uint64_t lookupVersion_ = 1;
    // Moved by any change to names, tags, parents, sibling order, activity or destruction.
    std::uint64_t pathVersion_ = 1;
    std::uint64_t indexShape_ = 1;
    std::size_t emptyBuckets_ = 0;
    const std::uint64_t serial_;  // tells engines apart for NameLookup, whatever their address
    mutable std::unordered_map<std::type_index, TypeBucket> byType_;
    std::vector<Component*> updateList_, lateList_, fixedList_, startList_;
    // What could let a waiting component start: a listing, an active/enabled/parent change
    // made while building (no OnEnable then) or the builder's hierarchy count. Equal to the
    // last pass's: nothing can.
    struct StartQuiet {
        std::uint64_t pushes = 0, activations = 0, hierarchy = 0;
        bool operator==(const StartQuiet&) const = default;
    };
    StartQuiet startQuiet_;
    std::uint64_t startPushes_ = 0, unseenActivations_ = 0;
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    std::vector<DelayedDestroy> delayedDestroys_;
    bool listsDirty_ = false;
    // Components destroyed through Destroy since the lists were last compacted: the lists drop
    // these by address, without touching every listed component. Objects dropped another way
    // (a broken build) move lookupVersion_, and the next compaction checks every entry.
    std::vector<Component*> dying_;
    std::uint64_t compactedAt_ = 1;

    std::vector<Sequence> sequences_;
    std::vector<PendingInvoke> invokes_;
    int nextSequenceId_ = 1;
    SequenceState* running_ = nullptr;

    std::vector<SceneEntry> buildList_;
    int activeScene_ = -1;
    int pendingScene_ = -1;
    bool pendingAsync_ = false;
    std::shared_ptr<SceneLoadOperation> pendingOp_;
    std::vector<std::string> sceneErrors_;
    std::vector<std::string> contentErrors_;
    const ContentInspector* validating_ = nullptr;  // set while ValidateBuildList builds
    int sceneHandle_ = 0;
    std::map<std::string, std::shared_ptr<const ObjectDef>> prefabCache_;
    std::map<std::string, SceneDef> sceneCache_;  // by scene file

    std::vector<std::string> layerNames_;
    int building_ = 0;
    // An object's remembered activeInHierarchy holds while this count is the one it was worked
    // out at. SetActive and SetParent bring their subtree up to date at once (HierarchyChanged);
    // the scene builder, writing active flags directly, moves the count instead.
    std::uint64_t hierarchyVersion_ = 1;
    std::vector<const GameObject*>* treeLog_ = nullptr;  // see WatchTree
    void TreeTouched(const GameObject* go) {
        if (treeLog_ && treeLog_->size() <= kTreeLogLimit) treeLog_->push_back(go);
    }
    friend class GameObject;
    friend class Transform;
    bool shutDown_ = false;
    bool ticking_ = false;  // inside Tick, up to the end-of-frame destruction
    int prefabDepth_ = 0;   // prefab instances being expanded (guards against a prefab holding itself)
    std::vector<std::unique_ptr<Subsystem>> subsystems_;
    std::map<std::type_index, Subsystem*> subsystemByType_;
    // Get's answers by a small number per subsystem type (the same in every engine): asked many
    // times a frame, the map's type comparisons compared type names.
    struct SubsystemSlot {
        bool known = false;
        Subsystem* subsystem = nullptr;
    };
    mutable std::vector<SubsystemSlot> subsystemSlots_;
    static std::size_t NextSubsystemSlot();
    template <class T>
    static std::size_t SubsystemSlotOf() {
        static const std::size_t slot = NextSubsystemSlot();
        return slot;
    }
    Subsystem* FillSubsystemSlot(std::size_t slot, std::type_index type) const;
    struct PortEntry {
        void* port = nullptr;              // the P* as provided
        const Component* owner = nullptr;  // withdrawn when this component goes
    };
    std::map<std::type_index, PortEntry> ports_;
    void ProvidePort(std::type_index type, void* port, const Component* owner);
    void WithdrawPortsOf(const Component& owner);

    Engine* previous_ = nullptr;
};

template <class T, class... Args>
T& Engine::AddSubsystem(Args&&... args) {
    auto sub = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *sub;
    subsystemByType_[typeid(T)] = sub.get();
    subsystemSlots_.clear();  // a type answered "none" may be this one
    subsystems_.push_back(std::move(sub));
    return ref;
}

template <class T>
T* Engine::Get() const {
    const std::size_t slot = SubsystemSlotOf<T>();
    if (slot < subsystemSlots_.size() && subsystemSlots_[slot].known)
        return static_cast<T*>(subsystemSlots_[slot].subsystem);
    return static_cast<T*>(FillSubsystemSlot(slot, typeid(T)));
}

template <class P>
void Engine::Provide(P* port) {
    static_assert(std::is_polymorphic_v<P>, "a port is an abstract class");
    ProvidePort(typeid(P), port, dynamic_cast<const Component*>(port));
}

template <class P>
void Engine::Provide(P* port, const Component& owner) {
    ProvidePort(typeid(P), port, &owner);
}

template <class P>
void Engine::Withdraw() {
    ports_.erase(typeid(P));
}

template <class P>
void Engine::Withdraw(const P* port) {
    auto it = ports_.find(typeid(P));
    if (it != ports_.end() && it->second.port == static_cast<const void*>(port)) ports_.erase(it);
}

template <class P>
P* Engine::Port() const {
    auto it = ports_.find(typeid(P));
    return it == ports_.end() ? nullptr : static_cast<P*>(it->second.port);
}

template <class T>
const std::vector<std::pair<Component*, void*>>& Engine::ComponentsOfType() const {
    auto [it, added] = byType_.try_emplace(std::type_index(typeid(T)));
    TypeBucket& bucket = it->second;
    if (added) {
        bucket.cast = &CastTo<T>;
        for (Component* c : allComponents_)
            if (void* t = CastTo<T>(c)) bucket.items.emplace_back(c, t);
        bucket.added = bucket.items.size();
    }
    return bucket.items;
}

template <class T>
std::uint64_t Engine::ComponentsAdded() const {
    ComponentsOfType<T>();
    return byType_.find(std::type_index(typeid(T)))->second.added;
}

template <class T>
T* Engine::FindObjectOfType(bool includeInactive) const {
    for (auto& [c, t] : ComponentsOfType<T>()) {
        if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;  // the cheaper test first
        if (c->IsDestroyed()) continue;
        return static_cast<T*>(t);
    }
    return nullptr;
}

template <class T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto& [c, t] : ComponentsOfType<T>()) {
        if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;  // the cheaper test first
        if (c->IsDestroyed()) continue;
        out.push_back(static_cast<T*>(t));
    }
    return out;
}

}  // namespace engine
