#pragma once
// Scene objects and components.
//
// A GameObject has a name, tag, layer, an active flag, a Transform in a parent hierarchy, and
// components. Objects and components are owned by their Engine; code holds them through checked
// handles (`Ref<T>`) because a timed sequence or a stored reference may outlive the target.
// Destruction is deferred to the end of the frame; a destroyed object answers `IsDestroyed()`
// at once and its handles go empty at once.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Math.h"

namespace engine {

class Engine;
struct ObjectBucket;
class GameObject;
class Component;
struct TypeInfo;
struct ObjectDef;

/// Liveness token shared by an object and the handles that point at it.
struct LifeToken {
    bool alive = true;
};

/// A checked handle to a GameObject or a Component. Empty (`get() == nullptr`) once the target is
/// destroyed; never dangles.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target);  // defined after Object
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : ptr_(other.raw()), token_(other.token()) {}

    T* get() const { return (ptr_ && token_ && token_->alive) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

    T* raw() const { return ptr_; }
    const std::shared_ptr<LifeToken>& token() const { return token_; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<LifeToken> token_;
};

/// Common base of GameObject and Component: a name and the liveness token.
class Object {
public:
    Object() : token_(std::make_shared<LifeToken>()) {}
    virtual ~Object() { token_->alive = false; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// True from the moment Destroy is asked for (the memory lives until the end of the frame).
    bool IsDestroyed() const { return !token_->alive; }
    const std::shared_ptr<LifeToken>& token() const { return token_; }

protected:
    void MarkDestroyed() { token_->alive = false; }
    friend class Engine;

private:
    std::shared_ptr<LifeToken> token_;
};

template <class T>
Ref<T>::Ref(T* target) : ptr_(target) {
    if (target) token_ = static_cast<const Object*>(target)->token();
}

/// Told when a transform it watches may have moved in the world (its own local values, an
/// ancestor's, or its parent changed): once per change after the transform was last read, so a
/// watcher reads it (any world accessor) to hear of the next change. A watcher watches one
/// transform at a time.
class TransformWatcher {
public:
    virtual void TransformMoved() = 0;

protected:
    ~TransformWatcher() = default;

private:
    friend class Transform;
    TransformWatcher* nextWatcher_ = nullptr;
};

/// Position, rotation and scale of an object, local to its parent, with world-space accessors.
/// Local values change only through the setters, which mark the transform and its descendants
/// stale; world values are worked out again on the first read after a change and kept until
/// the next one. `changeCount()` moves whenever the world pose may have changed, so a system
/// that copies poses elsewhere (physics) can skip the transforms that stayed put.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    GameObject& gameObject() const { return *owner_; }

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vec3& local);
    void SetLocalRotation(const Quat& local);
    void SetLocalScale(const Vec3& local);

    /// Moves whenever this transform's world pose may have changed (its own local values, an
    /// ancestor's, or its parent). Equal counts mean an equal world pose.
    std::uint32_t changeCount() const {
        Refresh();  // counted from a fresh pose: a later change must find it fresh to move it
        return changeCount_;
    }

    Vec3 position() const;
    void SetPosition(const Vec3& world);
    Quat rotation() const;
    void SetRotation(const Quat& world);
    Vec3 eulerAngles() const { return ToEulerDegrees(rotation()); }
    void SetEulerAngles(const Vec3& degrees) { SetRotation(EulerDegrees(degrees)); }
    Vec3 localEulerAngles() const { return ToEulerDegrees(localRotation_); }
    void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(EulerDegrees(degrees)); }
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 right() const { return rotation() * kRight; }
    Vec3 up() const { return rotation() * kUp; }

    /// Local-to-world matrix: from the world pose (translation * rotation * scale) unless a
    /// rotation under a non-uniform scale shears the chain, then the product up the chain.
    Mat4 localToWorld() const;
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    Vec3 TransformDirection(const Vec3& local) const { return rotation() * local; }

    void Translate(const Vec3& worldDelta) { SetPosition(position() + worldDelta); }
    void Rotate(const Vec3& eulerDegrees);  // local axes
    void LookAt(const Vec3& worldTarget, const Vec3& worldUp = kUp);

    Transform* parent() const { return parent_; }
    /// Re-parents; with `keepWorld` the world pose is kept, otherwise the local one.
    void SetParent(Transform* parent, bool keepWorld = true);
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    /// Finds a descendant by a '/'-separated path of names relative to this transform.
    Transform* Find(const std::string& path) const;
    bool IsChildOf(const Transform& other) const;
    int GetSiblingIndex() const;
    void SetAsLastSibling();
    void SetAsFirstSibling();

    /// Watchers are told of moves until removed; a watcher must be removed before it goes.
    void AddWatcher(TransformWatcher& watcher);
    void RemoveWatcher(TransformWatcher& watcher);

private:
    friend class Engine;
    Vec3 ToParent(const Vec3& local) const;
    Vec3 FromParent(const Vec3& inParent) const;
    /// Marks this transform and its descendants stale (a stale one's descendants are already).
    void Invalidate();
    /// Works out the world pose again if it is stale.
    void Refresh() const {
        if (stale_) Recompute();
    }
    void Recompute() const;
    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    // The world pose as of the last read; stale after any change above or at this transform.
    mutable bool stale_ = true;
    mutable std::uint32_t changeCount_ = 0;
    mutable Vec3 worldPosition_{0, 0, 0};
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable Vec3 worldScale_{1, 1, 1};
    mutable bool shearFree_ = true;  // the world matrix is the pose's translation * rotation * scale
    TransformWatcher* watchers_ = nullptr;
};

/// Which per-frame callbacks a component takes part in. Computed from the overrides a component
/// type has, so components that don't update cost nothing per frame.
/// A name or tag of an object that the engine keeps an index of. Reads as a std::string;
/// assigning (or `+=`) tells the engine, so looking objects up by it costs what it returns.
/// Edit it only through assignment: in-place edits (append, clear, a std::string& to it) are
/// not seen by the index. A copy is a plain value that belongs to no object.
class IndexedName : public std::string {
public:
    IndexedName() = default;
    IndexedName(const char* value) : std::string(value) {}
    IndexedName(std::string value) : std::string(std::move(value)) {}
    IndexedName(const IndexedName& other) : std::string(other) {}
    IndexedName& operator=(const IndexedName& other) { return Set(std::string(other)); }
    IndexedName& operator=(std::string value) { return Set(std::move(value)); }
    IndexedName& operator=(const char* value) { return Set(std::string(value)); }
    IndexedName& operator+=(const std::string& more) { return Set(*this + more); }
    IndexedName& operator+=(const char* more) { return Set(*this + more); }
    IndexedName& operator+=(char more) { return Set(*this + more); }
    const std::string& str() const { return *this; }

private:
    friend class GameObject;
    IndexedName(GameObject& owner, bool isTag, std::string value)
        : std::string(std::move(value)), owner_(&owner), isTag_(isTag) {}
    IndexedName& Set(std::string value);
    GameObject* owner_ = nullptr;
    bool isTag_ = false;
};

/// One distinct address per component type, naming it in GetComponent's remembered answers.
template <class T>
inline constexpr char kComponentLookupKey = 0;

enum UpdateFlags : std::uint32_t {
    kNoUpdates = 0,
    kUpdate = 1u << 0,
    kLateUpdate = 1u << 1,
    kFixedUpdate = 1u << 2,
};

class GameObject : public Object {
public:
    GameObject(Engine& engine, std::string name);
    ~GameObject() override;

    Engine& engine() const { return *engine_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    IndexedName name;
    IndexedName tag;
    int layer = 0;

    bool activeSelf() const { return activeSelf_; }
    /// True when this object and every parent are active.
    bool activeInHierarchy() const;
    /// Activating runs OnEnable (and Awake the first time) on the components that become active;
    /// deactivating runs OnDisable.
    void SetActive(bool active);
    bool CompareTag(const std::string& t) const { return tag == t; }
    /// Names from the root down, '/'-separated ("Wave 1/Enemy/Head"), for messages.
    std::string path() const;

    /// Adds a component created in code. Awake runs at once when the object is active.
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    /// Adds a component made by a factory (scene loading, registry).
    Component* AddComponent(std::unique_ptr<Component> component, const TypeInfo* type);

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    /// On this object or its descendants (depth first); inactive ones only with `includeInactive`.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    /// On this object or its ancestors.
    template <class T>
    T* GetComponentInParent() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    /// The definition this object was created from (scene file or prefab), for Instantiate;
    /// null for objects made in code.
    std::shared_ptr<const ObjectDef> sourceDef() const;
    /// Scene handle the object belongs to; -1 once kept across loads.
    int sceneHandle = 0;

private:
    friend class Engine;
    friend class Component;
    friend class IndexedName;
    Engine* engine_;
    std::uint64_t serial_ = 0;  // creation order, 0 until the engine lists the object
    Transform transform_;
    bool activeSelf_ = true;
    mutable bool activeInHierarchy_ = true;
    mutable std::uint64_t activeVersion_ = 0;  // the engine's hierarchy count it was worked out at
    // The engine's buckets this object is listed in by name and by tag (null until listed).
    ObjectBucket* nameBucket_ = nullptr;
    ObjectBucket* tagBucket_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    // What building from data answered, kept for clones: each reference field's target by its
    // field path, and the objects made from the definition's children, in order.
    std::map<std::string, Ref<GameObject>> resolvedRefs_;
    std::vector<Ref<GameObject>> defChildren_;
    // GetComponent's answers by queried type; cleared whenever components_ changes.
    struct FoundComponent {
        const void* type;
        Component* component;  // null: none of that type
        void* cast;            // `component` as the queried type
    };
    mutable std::vector<FoundComponent> found_;
    // Its definition: a share of the tree it was built from, and where that came from.
    std::shared_ptr<const nlohmann::json> sourceJson_;
    std::string sourceFile_, sourcePath_;
};

class Collider;
struct Collision;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const { return gameObject_->transform(); }
    Engine& engine() const { return gameObject_->engine(); }
    const std::string& name() const { return gameObject_->name; }
    const std::string& tag() const { return gameObject_->tag; }
    const TypeInfo* type() const { return type_; }

    bool enabled() const { return enabled_; }
    /// Enabling runs OnEnable when the object is active in the hierarchy; disabling runs OnDisable.
    void SetEnabled(bool enabled);
    /// Enabled and on an active object.
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const { return gameObject_->GetComponent<T>(); }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        return gameObject_->GetComponentInChildren<T>(includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }

    // Lifecycle, in the engine's documented order (see Engine.h).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnCollisionEnter(const Collision& collision) {}

    std::uint32_t updateFlags() const { return updateFlags_; }

    // Timed sequences and delayed calls (Coroutine.h). Sequences belong to this component: they
    // end when it is destroyed or its object is deactivated. Waits are in game time unless named
    // real time.
    /// Starts a sequence; it runs at once up to its first wait. Returns its id (0 if it finished).
    int StartCoroutine(class Task task);
    void StopCoroutine(int id);
    void StopAllCoroutines();
    /// Calls the registered operation `op` of this component after `delay` game seconds.
    void Invoke(const std::string& op, float delay);
    /// As Invoke, then again every `repeat` game seconds.
    void InvokeRepeating(const std::string& op, float delay, float repeat);
    /// Cancels pending calls of `op` on this component, or all of them when `op` is empty.
    void CancelInvoke(const std::string& op = {});
    bool IsInvoking(const std::string& op = {}) const;

private:
    friend class Engine;
    friend class GameObject;
    GameObject* gameObject_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false;  // true between OnEnable and OnDisable
    std::uint32_t updateFlags_ = kNoUpdates;
};

/// Per-frame flags of a component type, from which callbacks it overrides.
template <class T>
constexpr std::uint32_t UpdateFlagsOf() {
    std::uint32_t flags = kNoUpdates;
    if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>)
        flags |= kUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>)
        flags |= kLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>)
        flags |= kFixedUpdate;
    return flags;
}

// ---- templates ----

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    raw->updateFlags_ = UpdateFlagsOf<T>();
    AddComponent(std::move(component), nullptr);
    return raw;
}

template <class T>
T* GameObject::GetComponent() const {
    // Answers are remembered per type until the component list changes: a remembered "none"
    // stays true while nothing is added, a remembered component while it lives (one destroyed
    // only ever drops out).
    const void* key = &kComponentLookupKey<T>;
    FoundComponent* slot = nullptr;
    for (auto& f : found_) {
        if (f.type != key) continue;
        if (!f.component) return nullptr;
        if (!f.component->IsDestroyed()) return static_cast<T*>(f.cast);
        slot = &f;
        break;
    }
    T* result = nullptr;
    Component* owner = nullptr;
    for (auto& c : components_) {
        if (c->IsDestroyed()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) {
            result = t;
            owner = c.get();
            break;
        }
    }
    if (slot) *slot = {key, owner, result};
    else found_.push_back({key, owner, result});
    return result;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    // Most objects have none of a type asked for; the remembered first answer says so cheaply.
    if (!GetComponent<T>()) return out;
    for (auto& c : components_) {
        if (c->IsDestroyed()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children()) {
        if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : transform_.children()) {
        for (T* t : child->gameObject().GetComponentsInChildren<T>(includeInactive))
            out.push_back(t);
    }
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
        if (auto* c = t->gameObject().GetComponent<T>()) return c;
    }
    return nullptr;
}

}  // namespace engine
