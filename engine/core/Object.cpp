#include "engine/core/Object.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

#include "engine/core/Engine.h"

namespace engine {

// ---- Transform ----

namespace {

// Bit for bit: a write of the same value (as a tween's last step or a reset does) is no change,
// while -0 for +0 is one.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

// Points are carried up the chain one level at a time (scale, rotate, translate), which is the
// matrix product written out: exact for any scales, and without building 4x4 matrices.
Vec3 Transform::ToParent(const Vec3& local) const { return localPosition_ + localRotation_ * (localScale_ * local); }

Vec3 Transform::FromParent(const Vec3& inParent) const {
    return (glm::inverse(localRotation_) * (inParent - localPosition_)) / localScale_;
}

void Transform::SetLocalPosition(const Vec3& local) {
    if (SameBits(local, localPosition_)) return;
    localPosition_ = local;
    Invalidate();
}

void Transform::SetLocalRotation(const Quat& local) {
    if (SameBits(local, localRotation_)) return;
    localRotation_ = local;
    Invalidate();
}

void Transform::SetLocalScale(const Vec3& local) {
    if (SameBits(local, localScale_)) return;
    localScale_ = local;
    Invalidate();
}

void Transform::Invalidate() {
    if (stale_) return;  // so are its descendants: nothing below was read since
    stale_ = true;
    ++changeCount_;
    for (TransformWatcher* w = watchers_; w; w = w->nextWatcher_) w->TransformMoved();
    for (Transform* child : children_) child->Invalidate();
}

void Transform::AddWatcher(TransformWatcher& watcher) {
    watcher.nextWatcher_ = watchers_;
    watchers_ = &watcher;
}

void Transform::RemoveWatcher(TransformWatcher& watcher) {
    for (TransformWatcher** at = &watchers_; *at; at = &(*at)->nextWatcher_) {
        if (*at == &watcher) {
            *at = watcher.nextWatcher_;
            watcher.nextWatcher_ = nullptr;
            return;
        }
    }
}

// Rotation and scale fold down from the parent's (the rotation normalized at each level, the
// root's taken as it is); the position is the local one carried up the chain level by level,
// so every value is bit for bit what walking the chain on each read gave.
void Transform::Recompute() const {
    if (parent_) {
        parent_->Refresh();
        worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
        worldScale_ = parent_->worldScale_ * localScale_;
        Vec3 p = localPosition_;
        for (const Transform* t = parent_; t; t = t->parent_) p = t->ToParent(p);
        worldPosition_ = p;
        // A parent's scale commutes with this rotation only when it is uniform (or there is
        // no rotation); otherwise the chain shears and no pose describes it.
        const Vec3& ps = parent_->worldScale_;
        shearFree_ = parent_->shearFree_ &&
                     ((ps.x == ps.y && ps.y == ps.z) || SameBits(localRotation_, Quat(1, 0, 0, 0)));
    } else {
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
        worldPosition_ = localPosition_;
        shearFree_ = true;
    }
    stale_ = false;
}

Mat4 Transform::localToWorld() const {
    Refresh();
    if (shearFree_)
        return glm::translate(Mat4(1.0f), worldPosition_) * glm::mat4_cast(worldRotation_) *
               glm::scale(Mat4(1.0f), worldScale_);
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
    return parent_->localToWorld() * local;
}

Vec3 Transform::position() const {
    Refresh();
    return worldPosition_;
}

void Transform::SetPosition(const Vec3& world) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

Quat Transform::rotation() const {
    Refresh();
    return worldRotation_;
}

void Transform::SetRotation(const Quat& world) {
    SetLocalRotation(parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : world);
}

Vec3 Transform::lossyScale() const {
    Refresh();
    return worldScale_;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
    // The origin is the cached position (colliders and boxes mostly sit at their object's).
    if (SameBits(local, Vec3(0.0f))) return position();
    Vec3 p = local;
    for (const Transform* t = this; t; t = t->parent_) p = t->ToParent(p);
    return p;
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    // Down from the root: the chain is short, so collect it on the stack.
    const Transform* chain[64];
    int depth = 0;
    for (const Transform* t = this; t; t = t->parent_) {
        if (depth == 64) return Vec3(glm::inverse(localToWorld()) * Vec4(world, 1.0f));
        chain[depth++] = t;
    }
    Vec3 p = world;
    while (depth > 0) p = chain[--depth]->FromParent(p);
    return p;
}

void Transform::Rotate(const Vec3& eulerDegrees) {
    SetLocalRotation(glm::normalize(localRotation_ * EulerDegrees(eulerDegrees)));
}

void Transform::LookAt(const Vec3& target, const Vec3& worldUp) {
    Vec3 dir = target - position();
    if (glm::length(dir) < 1e-6f) return;
    dir = glm::normalize(dir);
    Vec3 up = worldUp;
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = kForward;
    // quatLookAtLH: forward is +z like our kForward.
    SetRotation(glm::quatLookAtLH(dir, up));
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) return;
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    Vec3 pos = position();
    Quat rot = rotation();
    Vec3 scale = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    if (parent_) owner_->engine().TreeTouched(parent_->owner_);
    parent_ = parent;
    owner_->engine().TreeTouched(owner_);
    if (parent_) owner_->engine().TreeTouched(parent_->owner_);
    if (parent_) parent_->children_.push_back(this);
    owner_->engine().HierarchyChanged(*owner_);
    Invalidate();
    if (keepWorld) {
        SetPosition(pos);
        SetRotation(rot);
        Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        SetLocalScale(Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                           ps.z != 0 ? scale.z / ps.z : scale.z));
    }
    owner_->engine().OnActiveChanged(*owner_);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

Transform* Transform::Find(const std::string& path) const {
    const Transform* current = this;
    std::stringstream ss(path);
    std::string part;
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : current->children_) {
            if (!c->gameObject().IsDestroyed() && c->gameObject().name == part) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<Transform*>(current);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == &other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetAsLastSibling() {
    if (!parent_) return;
    ++owner_->engine().pathVersion_;  // path lookups take the first child of a name
    owner_->engine().TreeTouched(owner_);
    std::erase(parent_->children_, this);
    parent_->children_.push_back(this);
}

void Transform::SetAsFirstSibling() {
    if (!parent_) return;
    ++owner_->engine().pathVersion_;  // path lookups take the first child of a name
    owner_->engine().TreeTouched(owner_);
    std::erase(parent_->children_, this);
    parent_->children_.insert(parent_->children_.begin(), this);
}

// ---- GameObject ----

IndexedName& IndexedName::Set(std::string value) {
    if (value == *this) return *this;
    std::string old = std::exchange(static_cast<std::string&>(*this), std::move(value));
    if (owner_) owner_->engine_->OnRenamed(*owner_, old, isTag_);
    return *this;
}

GameObject::GameObject(Engine& engine, std::string n)
    : name(*this, false, std::move(n)), tag(*this, true, "Untagged"), engine_(&engine), transform_(*this) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    // Asked every frame of most objects. SetActive and SetParent bring their subtree's answers
    // up to date; after the scene builder's changes it is worked out again, a parent's own
    // remembered answer serving all its children.
    if (activeVersion_ != engine_->hierarchyVersion_) {
        const Transform* parent = transform_.parent();
        activeInHierarchy_ = activeSelf_ && (!parent || parent->gameObject().activeInHierarchy());
        activeVersion_ = engine_->hierarchyVersion_;
    }
    return activeInHierarchy_;
}

std::string GameObject::path() const {
    std::string out = name;
    for (const Transform* t = transform_.parent(); t; t = t->parent()) out = t->gameObject().name + "/" + out;
    return out;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active || IsDestroyed()) return;
    activeSelf_ = active;
    engine_->HierarchyChanged(*this);
    engine_->OnActiveChanged(*this);
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component, const TypeInfo* type) {
    Component* raw = component.get();
    raw->gameObject_ = this;
    if (!type) type = TypeRegistry::Global().Find(std::type_index(typeid(*raw)));
    raw->type_ = type;
    if (type && raw->updateFlags_ == kNoUpdates) raw->updateFlags_ = type->updateFlags;
    components_.push_back(std::move(component));
    found_.clear();
    engine_->OnComponentAdded(*raw);
    return raw;
}

// ---- Component ----

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled || IsDestroyed()) return;
    enabled_ = enabled;
    engine().OnEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !IsDestroyed() && gameObject_->activeInHierarchy();
}

int Component::StartCoroutine(Task task) { return engine().StartSequence(*this, std::move(task)); }
void Component::StopCoroutine(int id) { engine().StopSequence(*this, id); }
void Component::StopAllCoroutines() { engine().StopSequences(*this); }
void Component::Invoke(const std::string& op, float delay) { engine().Invoke(*this, op, delay, 0); }
void Component::InvokeRepeating(const std::string& op, float delay, float repeat) {
    engine().Invoke(*this, op, delay, repeat);
}
void Component::CancelInvoke(const std::string& op) { engine().CancelInvoke(*this, op); }
bool Component::IsInvoking(const std::string& op) const { return engine().IsInvoking(*this, op); }

}  // namespace engine
