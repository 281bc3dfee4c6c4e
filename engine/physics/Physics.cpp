/*
 * Connects collider and rigidbody components to a physics world. Enabling a collider registers it,
 * and Rebuild creates its world object from the component's fields. FixedStep pushes moved or
 * changed colliders into the world, steps it, copies the poses of dynamic bodies back to their
 * transforms, and then dispatches events to components. The collider's user pointer leads from
 * world handles back to components, for events and queries alike. Rigidbody calls go to the first
 * collider on the object that has a world object, and do nothing when there is none.
 */
#include "engine/physics/Physics.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

namespace {

// Names a component for log messages. A component without its own type record is looked up by its
// dynamic type, and the word "Collider" stands in when that is not registered either.
std::string Who(const Component& c) {
    const TypeInfo* type = c.type() ? c.type() : TypeRegistry::Global().Find(std::type_index(typeid(c)));
    return (type ? type->name : std::string("Collider")) + " on \"" + c.gameObject().path() + "\"";
}

// Exact comparison, with no tolerance: it works because written_ is stored from the same WorldPose
// calculation it is later compared with.
bool SamePose(const PhysicsPose& a, const PhysicsPose& b) {
    return a.position == b.position && a.rotation == b.rotation;
}

}  // namespace

// The shared fields, by the derived type (member pointers of the base don't deduce).
template <class T>
void DescribeCollider(TypeBuilder<T>& b) {
    b.template Field<bool>("isTrigger", &T::isTrigger);
    b.template Field<Vec3>("center", &T::center);
}

void Describe(TypeBuilder<BoxCollider>& b) {
    DescribeCollider(b);
    b.Field("size", &BoxCollider::size);
}
void Describe(TypeBuilder<SphereCollider>& b) {
    DescribeCollider(b);
    b.Field("radius", &SphereCollider::radius);
}
void Describe(TypeBuilder<CapsuleCollider>& b) {
    DescribeCollider(b);
    b.Field("radius", &CapsuleCollider::radius).Field("height", &CapsuleCollider::height);
}
void Describe(TypeBuilder<MeshCollider>& b) {
    DescribeCollider(b);
    b.Field("convex", &MeshCollider::convex).Field("points", &MeshCollider::points);
}
void Describe(TypeBuilder<Rigidbody>& b) {
    b.Field("mass", &Rigidbody::mass).Field("drag", &Rigidbody::drag);
    b.Field("angularDrag", &Rigidbody::angularDrag).Field("useGravity", &Rigidbody::useGravity);
    b.Field("isKinematic", &Rigidbody::isKinematic).Field("freezeRotation", &Rigidbody::freezeRotation);
}

void RegisterPhysicsTypes() {
    RegisterComponent<BoxCollider>("BoxCollider");
    RegisterComponent<SphereCollider>("SphereCollider");
    RegisterComponent<CapsuleCollider>("CapsuleCollider");
    RegisterComponent<MeshCollider>("MeshCollider");
    RegisterComponent<Rigidbody>("Rigidbody");
}

// --- Shapes from fields ---------------------------------------------------------------------

ShapeDef BoxCollider::Shape(const Vec3& scale) const { return ShapeDef::Box(size * 0.5f * scale); }

// A sphere cannot stretch, so the largest axis decides: radius 0.5 under scale (1, 2, 1) becomes
// 1.
ShapeDef SphereCollider::Shape(const Vec3& scale) const {
    return ShapeDef::Sphere(radius * std::max({scale.x, scale.y, scale.z}));
}

// The capsule stands along y: the wider of x and z scales the radius, and y scales the height.
// Radius 0.5 and height 2 under scale (1, 3, 2) become 1 and 6.
ShapeDef CapsuleCollider::Shape(const Vec3& scale) const {
    return ShapeDef::Capsule(radius * std::max(scale.x, scale.z), height * scale.y);
}

// Scale is baked into the points, so a change of scale needs a new shape; FixedStep calls Rebuild
// for that.
ShapeDef MeshCollider::Shape(const Vec3& scale) const {
    std::vector<Vec3> scaled;
    scaled.reserve(points.size());
    for (const Vec3& p : points) scaled.push_back(p * scale);
    return ShapeDef::ConvexMesh(std::move(scaled));
}

// --- Collider ---------------------------------------------------------------------------------

PhysicsPose Collider::WorldPose() const {
    const Transform& t = transform();
    return PhysicsPose{t.TransformPoint(center), t.rotation()};
}

// An invalid record counts as changed, so a collider that was just rebuilt or has no world object
// goes through the sync loop again.
bool Collider::FieldsUnchanged() const {
    return synced_.valid && center == synced_.center && isTrigger == synced_.isTrigger &&
           gameObject().layer == synced_.layer;
}

// Call once the world matches the fields. Without a world object the record stays invalid, which
// keeps the collider in the sync loop.
void Collider::NoteSynced() {
    synced_.valid = handle_.IsSet();
    if (!synced_.valid) return;
    synced_.center = center;
    synced_.layer = gameObject().layer;
    synced_.isTrigger = isTrigger;
}

Collider::~Collider() {
    // Freed while still registered (a world's teardown frees what its last callbacks made
    // without disabling it): leave the system, which would keep a dangling entry otherwise.
    if (system_ && index_ != kNotListed) system_->Unregister(*this);
}

// Marks the collider for the next FixedStep. The write FixedStep itself makes for this collider is
// ignored, or each simulated body would be pushed back into the world as if code had moved it.
void Collider::TransformMoved() {
    if (system_ && system_->readingBack_ != this) moved_ = true;
}

void Collider::OnEnable() {
    system_ = engine().Get<PhysicsSystem>();
    if (!system_) {
        Log::Error(Who(*this) + ": the engine has no physics system");
        return;
    }
    system_->Register(*this);
}

void Collider::OnDisable() {
    if (system_) system_->Unregister(*this);
}

// Falls back to the given point when there is no system or the world has no answer, so a distance
// measured to the result is then 0.
Vec3 Collider::ClosestPoint(const Vec3& point) const {
    if (!system_) return point;
    return system_->world().ClosestPoint(handle_, point).value_or(point);
}

Vec3 Collider::ClosestPointOnBounds(const Vec3& point) const {
    if (!system_) return point;
    return system_->world().ClosestPointOnBounds(handle_, point).value_or(point);
}

// A disabled body counts as absent, which makes Rebuild leave the collider without one.
Rigidbody* Collider::attachedRigidbody() const {
    Rigidbody* rb = GetComponent<Rigidbody>();
    return rb && rb->isActiveAndEnabled() ? rb : nullptr;
}

// --- Rigidbody --------------------------------------------------------------------------------

RigidbodyDef Rigidbody::Def() const {
    RigidbodyDef d;
    d.mass = mass;
    d.drag = drag;
    d.angularDrag = angularDrag;
    d.useGravity = useGravity;
    d.isKinematic = isKinematic;
    d.freezeRotation = {freezeRotation, freezeRotation, freezeRotation};
    return d;
}

// Picks the collider that stands for the body: the first one GetComponents returns that has a
// world object. One left out for bad geometry is passed over.
Collider* Rigidbody::Driven() const {
    for (Collider* c : gameObject().GetComponents<Collider>())
        if (c->system_ && c->handle_.IsSet()) return c;
    return nullptr;
}

// Attaching happens in Rebuild, so the object's colliders are rebuilt and attachedRigidbody
// decides again whether they have a body.
void Rigidbody::OnEnable() {
    if (auto* system = engine().Get<PhysicsSystem>()) system->BodyChanged(gameObject());
}
void Rigidbody::OnDisable() {
    if (auto* system = engine().Get<PhysicsSystem>()) system->BodyChanged(gameObject());
}

// Runs a world call on the driven collider, named c inside the expression. With no such collider
// the call is dropped without a message.
#define QM_BODY_CALL(expr)                                                    \
    do {                                                                      \
        if (Collider* c = Driven()) c->system_->world().expr;                 \
    } while (0)

Vec3 Rigidbody::velocity() const {
    Collider* c = Driven();
    return c ? c->system_->world().GetVelocity(c->handle_) : Vec3(0.0f);
}
void Rigidbody::SetVelocity(const Vec3& v) { QM_BODY_CALL(SetVelocity(c->handle_, v)); }
Vec3 Rigidbody::angularVelocity() const {
    Collider* c = Driven();
    return c ? c->system_->world().GetAngularVelocity(c->handle_) : Vec3(0.0f);
}
void Rigidbody::SetAngularVelocity(const Vec3& v) { QM_BODY_CALL(SetAngularVelocity(c->handle_, v)); }
void Rigidbody::SetKinematic(bool kinematic) {
    // The field is written first, so the choice survives without a world object and reaches the
    // next body through Def().
    isKinematic = kinematic;
    QM_BODY_CALL(SetKinematic(c->handle_, kinematic));
}
void Rigidbody::SetUseGravity(bool use) {
    useGravity = use;
    QM_BODY_CALL(SetUseGravity(c->handle_, use));
}
void Rigidbody::AddForce(const Vec3& force, ForceMode mode) { QM_BODY_CALL(AddForce(c->handle_, force, mode)); }
void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& point, ForceMode mode) {
    QM_BODY_CALL(AddForceAtPosition(c->handle_, force, point, mode));
}
void Rigidbody::AddTorqueImpulse(const Vec3& angularImpulse) {
    QM_BODY_CALL(AddAngularImpulse(c->handle_, angularImpulse));
}
void Rigidbody::AddExplosionForce(float force, const Vec3& center, float radius, float upwardsModifier,
                                  ForceMode mode) {
    QM_BODY_CALL(AddExplosionForce(c->handle_, force, center, radius, upwardsModifier, mode));
}
#undef QM_BODY_CALL

// --- The subsystem ----------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem(Engine& engine) : engine_(engine) {}
// Colliders may outlive the system. Removing the watchers and clearing system_ stops them from
// calling back into it. Slots emptied by Unregister are null until Compact runs.
PhysicsSystem::~PhysicsSystem() {
    for (Collider* c : colliders_) {
        if (!c) continue;
        c->transform().RemoveWatcher(*c);
        c->index_ = Collider::kNotListed;
        c->system_ = nullptr;
    }
}

Collider* PhysicsSystem::ColliderOf(ColliderHandle handle) const {
    return static_cast<Collider*>(world_.GetUserPointer(handle));
}

// Safe to repeat for a listed collider: it keeps its slot and order and gains no second watcher,
// but its world object is made anew.
void PhysicsSystem::Register(Collider& c) {
    if (c.index_ == Collider::kNotListed) {
        c.index_ = colliders_.size();
        c.order_ = nextOrder_++;
        colliders_.push_back(&c);
        c.transform().AddWatcher(c);
    }
    // The list of dynamic colliders may no longer match, so FixedStep collects it again before
    // reading poses back.
    dynamicStale_ = true;
    Rebuild(c);
}

void PhysicsSystem::Unregister(Collider& c) {
    world_.DestroyCollider(c.handle_);
    c.handle_ = {};
    if (c.index_ != Collider::kNotListed) {
        c.transform().RemoveWatcher(c);
        // The slot is emptied rather than erased, so the index_ of every other collider stays
        // right until Compact closes the gap.
        colliders_[c.index_] = nullptr;
        ++gaps_;
        c.index_ = Collider::kNotListed;
    }
    c.moved_ = false;
    // dynamic_ holds raw pointers and may still contain this collider; the flag has the list
    // rebuilt before its next use.
    dynamicStale_ = true;
}

// Closes the gaps left by colliders that went, keeping registration order.
void PhysicsSystem::Compact() {
    if (gaps_ == 0) return;
    std::erase(colliders_, nullptr);
    // Each index_ must match its new slot, since Unregister writes through it: in [A, null, B], B
    // moves from 2 to 1.
    for (std::size_t i = 0; i < colliders_.size(); ++i) colliders_[i]->index_ = i;
    gaps_ = 0;
}

void PhysicsSystem::ComponentDestroyed(Component& component) {
    if (auto* c = dynamic_cast<Collider*>(&component)) {
        if (c->system_ == this && c->index_ != Collider::kNotListed) Unregister(*c);
    } else if (dynamic_cast<Rigidbody*>(&component)) {
        // Already marked destroyed, so the object's colliders rebuild without it (static).
        BodyChanged(component.gameObject());
    }
}

// All listed colliders of the object are rebuilt, because which of them carries the body is worked
// out anew each time.
void PhysicsSystem::BodyChanged(GameObject& object) {
    for (Collider* c : object.GetComponents<Collider>())
        if (c->system_ == this && c->index_ != Collider::kNotListed) Rebuild(*c);
}

// (Re)creates the collider's world object from its fields. Bad geometry is reported once per
// rebuild, naming the object, and leaves the collider out of the world until its scale changes.
void PhysicsSystem::Rebuild(Collider& c) {
    world_.DestroyCollider(c.handle_);
    c.handle_ = {};
    c.synced_.valid = false;
    c.readAsleep_ = false;
    // Scale and dimensions are recorded before anything can fail. FixedStep compares against them,
    // so a rejected shape is not retried and logged on every step.
    c.builtScale_ = glm::abs(c.transform().lossyScale());
    c.builtDimensions_ = c.Dimensions();
    if (auto* mesh = dynamic_cast<MeshCollider*>(&c); mesh && !mesh->convex) {
        Log::Error(Who(c) + ": only convex mesh colliders are supported");
        return;
    }
    ColliderDef def;
    def.shape = c.Shape(c.builtScale_);
    def.pose = c.WorldPose();
    def.layer = c.gameObject().layer;
    def.isTrigger = c.isTrigger;
    // ColliderOf reads this back to turn a world handle into its component.
    def.userPointer = &c;
    std::string error;
    c.handle_ = world_.CreateCollider(def, &error);
    if (!c.handle_.IsSet()) {
        Log::Error(Who(c) + ": " + error);
        return;
    }
    c.written_ = def.pose;
    // Only the first collider of an object carries its body.
    if (Rigidbody* rb = c.attachedRigidbody(); rb && rb->Driven() == &c) {
        if (!world_.AttachBody(c.handle_, rb->Def(), &error))
            Log::Error(Who(*rb) + ": " + error);
    }
}

void PhysicsSystem::FixedStep(double dt) {
    // Must come first: the loop below uses every entry without a null check.
    Compact();
    // Transforms to poses, in registration order. A collider is synced when its transform told
    // it of a move or a plain field changed; a dynamic body's transform is only read when code
    // moved it.
    for (Collider* c : colliders_) {
        if (!c->moved_ && c->FieldsUnchanged()) continue;
        c->moved_ = false;
        // Also retries one left out for its size (a pop-in growing from scale 0).
        if (glm::abs(c->transform().lossyScale()) != c->builtScale_ || c->Dimensions() != c->builtDimensions_) {
            Rebuild(*c);
            continue;
        }
        if (!c->handle_.IsSet()) continue;
        if (c->isTrigger != world_.IsTrigger(c->handle_)) world_.SetTrigger(c->handle_, c->isTrigger);
        if (c->gameObject().layer != world_.GetLayer(c->handle_)) world_.SetLayer(c->handle_, c->gameObject().layer);
        PhysicsPose pose = c->WorldPose();
        // A move that ends at the same pose is not pushed, so the world is not told of a change
        // that did not happen.
        if (!SamePose(pose, c->written_)) {
            world_.SetPose(c->handle_, pose);
            c->written_ = pose;
        }
        c->NoteSynced();
    }
    world_.Step(static_cast<float>(dt));
    // Poses back to transforms of dynamic bodies.
    if (dynamicStale_ || dynamicVersion_ != world_.BodiesVersion()) {
        dynamic_.clear();
        for (Collider* c : colliders_)
            if (c && world_.IsDynamic(c->handle_)) dynamic_.push_back(c);
        dynamicVersion_ = world_.BodiesVersion();
        dynamicStale_ = false;
    }
    for (Collider* c : dynamic_) {
        // Asleep then and now: it slept through the step (waking takes a touch, a pose or a
        // velocity, and falling asleep again takes seconds), so reading it back changes nothing.
        const bool asleep = world_.IsAsleep(c->handle_);
        // The unchanged count shows that nobody has moved the transform since the last read-back;
        // if someone has, the pose is written again.
        if (asleep && c->readAsleep_ && c->synced_.valid && c->transform().changeCount() == c->readCount_)
            continue;
        c->readAsleep_ = asleep;
        PhysicsPose pose = *world_.GetPose(c->handle_);
        Transform& t = c->transform();
        // Its own write is no move to sync; other watchers (colliders below) still hear of it.
        readingBack_ = c;
        t.SetRotation(pose.rotation);
        // Takes the centre offset off again: with centre (0, 1, 0), scale 2 and no rotation, a
        // pose at height 5 puts the object at 5 - 2 = 3.
        t.SetPosition(pose.position - pose.rotation * (c->center * c->builtScale_));
        readingBack_ = nullptr;
        // Computed from the transform instead of copied from the pose: rounding on the way there
        // and back could differ, and SamePose would report a move.
        c->written_ = c->WorldPose();
        c->NoteSynced();
        // Taken after both writes, so they do not count as a move by code.
        c->readCount_ = t.changeCount();
    }
    Dispatch();
}

// Collects the step's events first, then calls the components on both objects. Each side is told
// about the other one's collider. The end of a contact has no callback and is left out.
void PhysicsSystem::Dispatch() {
    // Copy: callbacks may create or destroy colliders, which changes the world's lists.
    struct Pending {
        PhysicsEvent event;
        Ref<Collider> a, b;
    };
    std::vector<Pending> pending;
    for (const PhysicsEvent& e : world_.Events()) {
        if (e.kind == PhysicsEventKind::ContactEnd) continue;
        pending.push_back({e, Ref<Collider>(ColliderOf(e.a)), Ref<Collider>(ColliderOf(e.b))});
    }
    for (const Pending& p : pending) {
        for (int side = 0; side < 2; ++side) {
            // Re-checked per call: an earlier callback may have destroyed either side.
            Collider* self = side == 0 ? p.a.get() : p.b.get();
            Collider* other = side == 0 ? p.b.get() : p.a.get();
            if (!self || !other) break;
            GameObject& target = self->gameObject();
            // Indexed, with the size read on each pass, because a callback may add components and
            // move the vector's storage.
            for (std::size_t i = 0; i < target.components().size(); ++i) {
                Component* comp = target.components()[i].get();
                if (comp->IsDestroyed() || other->IsDestroyed()) continue;
                switch (p.event.kind) {
                case PhysicsEventKind::TriggerEnter: comp->OnTriggerEnter(*other); break;
                case PhysicsEventKind::TriggerExit: comp->OnTriggerExit(*other); break;
                case PhysicsEventKind::ContactBegin: {
                    Collision col;
                    col.collider = other;
                    col.gameObject = &other->gameObject();
                    // Null when the other object has no enabled body, as with static scenery.
                    col.rigidbody = other->attachedRigidbody();
                    col.point = p.event.point;
                    // The event's normal lies on b towards a.
                    col.normal = side == 0 ? p.event.normal : -p.event.normal;
                    // Turned round with the normal, so each side gets the velocity from its own
                    // point of view.
                    col.relativeVelocity = side == 0 ? p.event.relativeVelocity : -p.event.relativeVelocity;
                    comp->OnCollisionEnter(col);
                    break;
                }
                case PhysicsEventKind::ContactEnd: break;
                }
            }
        }
    }
}

// --- Queries ----------------------------------------------------------------------------------

namespace {

PhysicsSystem* SystemOf(Engine& engine) {
    PhysicsSystem* s = engine.Get<PhysicsSystem>();
    if (!s) Log::Error("physics query: the engine has no physics system");
    return s;
}

// Gives nothing when the hit's handle no longer leads to a component, so results carry a non-null
// collider.
std::optional<RaycastHitInfo> ToInfo(const PhysicsSystem& s, const RaycastHit& hit) {
    Collider* c = s.ColliderOf(hit.collider);
    if (!c) return std::nullopt;
    return RaycastHitInfo{hit.point, hit.normal, hit.distance, c};
}

}  // namespace

std::optional<RaycastHitInfo> Physics::Raycast(Engine& engine, const Vec3& origin, const Vec3& direction,
                                               float maxDistance, std::uint32_t layerMask, bool hitTriggers) {
    PhysicsSystem* s = SystemOf(engine);
    if (!s) return std::nullopt;
    auto hit = s->world().Raycast(origin, direction, maxDistance, layerMask, hitTriggers);
    return hit ? ToInfo(*s, *hit) : std::nullopt;
}

std::vector<RaycastHitInfo> Physics::RaycastAll(Engine& engine, const Vec3& origin, const Vec3& direction,
                                                float maxDistance, std::uint32_t layerMask, bool hitTriggers) {
    std::vector<RaycastHitInfo> out;
    PhysicsSystem* s = SystemOf(engine);
    if (!s) return out;
    // Hits without a component are left out, and the rest keep the order in which the world
    // returned them.
    for (const RaycastHit& h : s->world().RaycastAll(origin, direction, maxDistance, layerMask, hitTriggers))
        if (auto info = ToInfo(*s, h)) out.push_back(*info);
    return out;
}

std::vector<Collider*> Physics::OverlapSphere(Engine& engine, const Vec3& center, float radius,
                                              std::uint32_t layerMask, bool hitTriggers) {
    std::vector<Collider*> out;
    PhysicsSystem* s = SystemOf(engine);
    if (!s) return out;
    for (ColliderHandle h : s->world().OverlapSphere(center, radius, layerMask, hitTriggers))
        if (Collider* c = s->ColliderOf(h)) out.push_back(c);
    return out;
}

// Sets one bit per known layer: layers 0 and 3 give 1 + 8 = 9. Unknown names are logged and
// skipped, so the mask still covers the others and is 0 when none is known. `error` ends up with
// the last unknown name and is left untouched when all are known.
std::uint32_t Physics::LayerMask(Engine& engine, const std::vector<std::string>& names,
                                 const std::string& who, std::string* error) {
    std::uint32_t mask = 0;
    for (const std::string& name : names) {
        int layer = engine.NameToLayer(name);
        if (layer < 0) {
            std::string message = who + ": unknown layer \"" + name + "\"";
            Log::Error(message);
            if (error) *error = message;
            continue;
        }
        mask |= 1u << layer;
    }
    return mask;
}

void Physics::IgnoreLayerCollision(Engine& engine, int a, int b, bool ignore) {
    if (PhysicsSystem* s = SystemOf(engine)) {
        if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
            Log::Error("IgnoreLayerCollision: layer outside 0..31");
            return;
        }
        // The world stores whether two layers collide, the opposite of `ignore`, hence the
        // negation.
        s->world().SetLayerCollision(a, b, !ignore);
    }
}

}  // namespace engine
