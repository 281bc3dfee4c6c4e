/*
 * Turns a scene's static geometry into a mesh and keeps object transforms and a crowd simulation
 * in step. Rebuild gathers boxes and registered sources, builds the mesh and crowd, then has Place
 * enter the listed agents. Update pushes changed fields and outside moves into the crowd, steps
 * it, and writes positions and yaws back. An agent's id_ counts only while placed_ is true, so
 * placed_ is cleared before a crowd is dropped. Agent methods reach the crowd through Crowd() and
 * fall back to a neutral answer when it gives null.
 */
#include "engine/navigation/Navigation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Reflection.h"

namespace engine {
namespace {

// A transform moved farther than this since the agent last wrote it was moved by game code.
constexpr float kMovedByGame = 0.01f;

// Heading in degrees about y, measured from +z towards +x: a forward of (1, 0, 0) gives atan2(1,
// 0) = 90. An almost vertical forward has no usable heading and yields 0.
float YawOf(const Transform& t) {
    const Vec3 f = t.forward();
    if (f.x * f.x + f.z * f.z < 1e-8f) return 0;
    return glm::degrees(std::atan2(f.x, f.z));
}

// Signed turn from b to a within -180..180, so comparisons work across the wrap. For a = 350 and b
// = 10: 340 + 540 = 880, the remainder by 360 is 160, and 160 - 180 = -20.
float YawDifference(float a, float b) {
    float d = std::fmod(a - b + 540.0f, 360.0f);
    // fmod keeps the sign of its first argument, so a negative remainder is lifted back into
    // 0..360.
    if (d < 0) d += 360.0f;
    return d - 180.0f;
}

// Bitwise rather than ==: 0 and -0 count as different, while a NaN equals itself.
bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

bool SameParams(const NavAgentParams& a, const NavAgentParams& b) {
    return a.radius == b.radius && a.height == b.height && a.speed == b.speed && a.acceleration == b.acceleration &&
           a.angularSpeed == b.angularSpeed && a.stoppingDistance == b.stoppingDistance && a.avoidOthers == b.avoidOthers;
}

}  // namespace

void Describe(TypeBuilder<NavMeshAgent>& b) {
    b.Field("speed", &NavMeshAgent::speed)
        .Field("acceleration", &NavMeshAgent::acceleration)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .Field("radius", &NavMeshAgent::radius)
        .Field("height", &NavMeshAgent::height)
        .Field("updatePosition", &NavMeshAgent::updatePosition)
        .Field("updateRotation", &NavMeshAgent::updateRotation);
    b.Op("SetDestination", &NavMeshAgent::SetDestination);
    b.Op("SetIsStopped", &NavMeshAgent::SetIsStopped);
    b.Op("Warp", &NavMeshAgent::Warp);
    b.Op("ResetPath", &NavMeshAgent::ResetPath);
}

void Describe(TypeBuilder<NavMeshBox>& b) {
    b.Field("center", &NavMeshBox::center).Field("size", &NavMeshBox::size);
}

void Describe(TypeBuilder<NavMeshSurface>& b) {
    b.Field("cellSize", &NavMeshSurface::cellSize)
        .Field("cellHeight", &NavMeshSurface::cellHeight)
        .Field("agentRadius", &NavMeshSurface::agentRadius)
        .Field("agentHeight", &NavMeshSurface::agentHeight)
        .Field("agentClimb", &NavMeshSurface::agentClimb)
        .Field("agentSlope", &NavMeshSurface::agentSlope);
}

void RegisterNavigationTypes() {
    RegisterComponent<NavMeshAgent>("NavMeshAgent");
    RegisterComponent<NavMeshBox>("NavMeshBox");
    RegisterComponent<NavMeshSurface>("NavMeshSurface");
}

// ---- NavMeshBox / NavMeshSurface ----

void NavMeshBox::AppendTo(NavGeometry& out) const {
    const Transform& t = transform();
    // Half extents need magnitudes even when the object is mirrored: a size of 2 under a scale of
    // -3 gives 2 * 0.5 * 3 = 3.
    const Vec3 scale = glm::abs(t.lossyScale());
    out.AddBox(t.TransformPoint(center), glm::abs(size) * 0.5f * scale, t.rotation());
}

NavBuildSettings NavMeshSurface::Settings() const {
    // Region, edge and detail settings have no field on the component, so they keep the
    // NavBuildSettings defaults, not the values in NavigationOptions.
    NavBuildSettings s;
    s.cellSize = cellSize;
    s.cellHeight = cellHeight;
    s.agentRadius = agentRadius;
    s.agentHeight = agentHeight;
    s.agentMaxClimb = agentClimb;
    s.agentMaxSlope = agentSlope;
    return s;
}

// ---- NavigationSystem ----

NavigationSystem::NavigationSystem(Engine& engine, NavigationOptions options)
    : engine_(engine), options_(std::move(options)) {}

// Agents may outlive the system; with system_ cleared, their later OnDisable and queries do not
// follow a dangling pointer.
NavigationSystem::~NavigationSystem() {
    for (NavMeshAgent* a : agents_) {
        a->system_ = nullptr;
        a->placed_ = false;
    }
}

// Ids count up from 1 and are not reused, so a stale id cannot remove a newer source.
int NavigationSystem::AddGeometrySource(GeometrySource source) {
    sources_.emplace_back(nextSource_, std::move(source));
    return nextSource_++;
}

void NavigationSystem::RemoveGeometrySource(int id) {
    std::erase_if(sources_, [id](const auto& s) { return s.first == id; });
}

// `settings` comes in holding the caller's fallback. The first enabled surface replaces it as a
// whole, and further surfaces are ignored.
NavGeometry NavigationSystem::CollectGeometry(NavBuildSettings* settings) const {
    NavGeometry g;
    for (NavMeshSurface* surface : engine_.FindObjectsOfType<NavMeshSurface>()) {
        if (surface->enabled()) {
            *settings = surface->Settings();
            break;
        }
    }
    for (NavMeshBox* box : engine_.FindObjectsOfType<NavMeshBox>()) {
        if (box->enabled()) box->AppendTo(g);
    }
    for (const auto& [id, source] : sources_) source(g);
    return g;
}

bool NavigationSystem::Rebuild() {
    // Set before the outcome is known: a failed or empty build counts as done, so EnsureMesh does
    // not repeat it every frame.
    built_ = true;
    for (NavMeshAgent* a : agents_) a->placed_ = false;
    crowd_.reset();
    mesh_.reset();
    lastError_.clear();

    NavBuildSettings settings = options_.settings;
    const NavGeometry geometry = CollectGeometry(&settings);
    bool ok = true;
    // A scene without triangles is no failure: mesh and crowd stay null and the result is true.
    if (!geometry.indices.empty()) {
        NavBuildResult r = NavMesh::Build(geometry, settings, options_.cache);
        if (!r.cacheWarning.empty()) Log::Warning(r.cacheWarning);
        if (r) {
            mesh_ = r.mesh;
            crowd_ = std::make_unique<NavCrowd>(mesh_, options_.crowd);
            engine_.trace().Write("navmesh", {{"polygons", mesh_->PolygonCount()},
                                              {"triangles", geometry.TriangleCount()},
                                              {"fromCache", r.fromCache}});
        } else {
            lastError_ = r.error;
            Log::Error("navigation mesh of scene \"" + engine_.activeSceneName() + "\": " + r.error);
            ok = false;
        }
    }
    // Runs after a failed or empty build too; Place then logs for each agent that it cannot move.
    for (NavMeshAgent* a : agents_) Place(*a);
    return ok;
}

void NavigationSystem::EnsureMesh() {
    if (!built_) Rebuild();
}

void NavigationSystem::Place(NavMeshAgent& agent) {
    agent.placed_ = false;
    const std::string who = "NavMeshAgent on \"" + agent.gameObject().path() + "\": ";
    if (!crowd_) {
        Log::Error(who + "the scene has no navigation mesh, so the agent cannot move");
        return;
    }
    std::string error;
    const NavAgentParams params = agent.ParamsFromFields();
    Transform& t = agent.transform();
    agent.id_ = crowd_->AddAgent(t.position(), params, &error);
    if (!crowd_->Contains(agent.id_)) {
        Log::Error(who + error + "; the agent stays where it is and does not move");
        return;
    }
    agent.placed_ = true;
    agent.pushed_ = params;
    // stopped_ lives in the component, so a stop requested before placement or under an earlier
    // crowd carries over.
    crowd_->SetStopped(agent.id_, agent.stopped_);
    // Snaps the object to where the crowd put the agent. lastPosition_ is then read from the
    // transform, so Update does not take the snap for a move by game code.
    if (agent.updatePosition) t.SetPosition(crowd_->Position(agent.id_));
    agent.lastPosition_ = t.position();
    agent.seen_ = false;
    agent.lastYaw_ = YawOf(t);
    crowd_->SetFacingYaw(agent.id_, agent.lastYaw_);
}

// Before the first build the agent is just listed, and Rebuild places it later.
void NavigationSystem::Register(NavMeshAgent& agent) {
    if (std::find(agents_.begin(), agents_.end(), &agent) == agents_.end()) agents_.push_back(&agent);
    if (built_) Place(agent);
}

void NavigationSystem::Unregister(NavMeshAgent& agent) {
    if (agent.placed_ && crowd_) crowd_->RemoveAgent(agent.id_);
    agent.placed_ = false;
    std::erase(agents_, &agent);
}

void NavigationSystem::SceneUnloading() {
    built_ = false;
    // Agents stay listed, but their ids mean nothing once the crowd is gone.
    for (NavMeshAgent* a : agents_) a->placed_ = false;
    crowd_.reset();
    mesh_.reset();
}

void NavigationSystem::SceneLoaded() { Rebuild(); }

void NavigationSystem::ComponentDestroyed(Component& component) {
    if (auto* agent = dynamic_cast<NavMeshAgent*>(&component)) {
        // An agent disabled before its destruction has already left the list.
        if (std::find(agents_.begin(), agents_.end(), agent) != agents_.end()) Unregister(*agent);
    }
}

// Works in a fixed order: component changes go into the crowd, the crowd steps, and the results go
// back to the transforms. The change count stored at the end lets the next call skip transforms
// nobody touched.
void NavigationSystem::Update() {
    EnsureMesh();
    if (!crowd_) return;
    for (NavMeshAgent* a : agents_) {
        if (!a->placed_) continue;
        const NavAgentParams p = a->ParamsFromFields();
        if (!SameParams(p, a->pushed_)) {
            crowd_->SetParams(a->id_, p);
            a->pushed_ = p;
        }
        Transform& t = a->transform();
        if (a->seen_ && t.changeCount() == a->seenChange_) continue;  // untouched since the last update
        if (a->updatePosition && glm::distance(t.position(), a->lastPosition_) > kMovedByGame) {
            // Game code moved the object: the agent follows, keeping where it was going.
            const bool had = crowd_->HasPath(a->id_) || crowd_->PathPending(a->id_);
            // Read before the warp, which may drop the path. If the warp is refused, the
            // write-back further down returns the transform to the crowd's position.
            const Vec3 dest = crowd_->Destination(a->id_);
            if (crowd_->Warp(a->id_, t.position()) && had) crowd_->SetDestination(a->id_, dest);
            a->lastPosition_ = t.position();
        }
        const float yaw = YawOf(t);
        // lastYaw_ moves on only when the threshold is passed, so a slow turn by game code adds up
        // until it is noticed.
        if (std::abs(YawDifference(yaw, a->lastYaw_)) > 0.01f) {
            crowd_->SetFacingYaw(a->id_, yaw);
            a->lastYaw_ = yaw;
        }
    }

    crowd_->Update(static_cast<float>(engine_.time().deltaTime));

    for (NavMeshAgent* a : agents_) {
        if (!a->placed_) continue;
        Transform& t = a->transform();
        if (a->updatePosition) {
            const Vec3 p = crowd_->Position(a->id_);
            // Writing the same position to a transform nobody touched would leave it as it is.
            if (!a->seen_ || !SameBits(p, a->written_) || t.changeCount() != a->seenChange_) {
                t.SetPosition(p);
                a->lastPosition_ = t.position();
                a->written_ = p;
            }
        }
        const float yaw = crowd_->FacingYaw(a->id_);
        // The new rotation is a pure turn about the up axis, so any pitch or roll is lost once the
        // agent turns.
        if (a->updateRotation && std::abs(YawDifference(yaw, a->lastYaw_)) > 1e-4f) {
            t.SetRotation(glm::angleAxis(glm::radians(yaw), kUp));
            a->lastYaw_ = yaw;
        }
        // Taken after both writes, so the system's own changes do not look like game code next
        // time.
        a->seenChange_ = t.changeCount();
        a->seen_ = true;
    }
}

// ---- NavMeshAgent ----

NavAgentParams NavMeshAgent::ParamsFromFields() const {
    NavAgentParams p;
    p.radius = radius;
    p.height = height;
    // Negative values become 0. With 0 as the first argument, std::max turns a NaN into 0 as well.
    p.speed = std::max(0.0f, speed);
    p.acceleration = std::max(0.0f, acceleration);
    p.angularSpeed = std::max(0.0f, angularSpeed);
    p.stoppingDistance = std::max(0.0f, stoppingDistance);
    return p;
}

// The one gate to the crowd for agent methods: null without a system, while unplaced, or when the
// scene has no crowd.
NavCrowd* NavMeshAgent::Crowd() const { return system_ && placed_ ? system_->crowd() : nullptr; }

void NavMeshAgent::OnEnable() {
    system_ = engine().Get<NavigationSystem>();
    if (!system_) {
        Log::Error("NavMeshAgent on \"" + gameObject().path() + "\": the engine has no navigation system");
        return;
    }
    system_->Register(*this);
}

void NavMeshAgent::OnDisable() {
    if (system_) system_->Unregister(*this);
}

bool NavMeshAgent::SetDestination(const Vec3& point) {
    // Lets an agent made in code get a path before the first frame: building the mesh also places
    // the listed agents.
    if (system_ && !placed_) system_->EnsureMesh();
    NavCrowd* c = Crowd();
    return c && c->SetDestination(id_, point);
}

Vec3 NavMeshAgent::destination() const {
    NavCrowd* c = Crowd();
    return c ? c->Destination(id_) : transform().position();
}

void NavMeshAgent::SetIsStopped(bool stopped) {
    // Kept even without a crowd; Place applies it later.
    stopped_ = stopped;
    if (NavCrowd* c = Crowd()) c->SetStopped(id_, stopped);
}

float NavMeshAgent::remainingDistance() const {
    NavCrowd* c = Crowd();
    return c ? c->RemainingDistance(id_) : std::numeric_limits<float>::infinity();
}

bool NavMeshAgent::pathPending() const {
    NavCrowd* c = Crowd();
    return c && c->PathPending(id_);
}

bool NavMeshAgent::hasPath() const {
    NavCrowd* c = Crowd();
    return c && c->HasPath(id_);
}

NavPathStatus NavMeshAgent::pathStatus() const {
    NavCrowd* c = Crowd();
    return c ? c->PathStatus(id_) : NavPathStatus::Invalid;
}

Vec3 NavMeshAgent::velocity() const {
    NavCrowd* c = Crowd();
    return c ? c->Velocity(id_) : Vec3(0);
}

Vec3 NavMeshAgent::desiredVelocity() const {
    NavCrowd* c = Crowd();
    return c ? c->DesiredVelocity(id_) : Vec3(0);
}

bool NavMeshAgent::Warp(const Vec3& position) {
    if (system_ && !placed_) {
        // Warping is how a lost agent is put back on the mesh.
        system_->EnsureMesh();
        // Still unplaced after the mesh exists. Place starts from the transform's position, so the
        // target is written first and the old position restored if placing fails.
        if (!placed_ && isActiveAndEnabled()) {
            const Vec3 before = transform().position();
            transform().SetPosition(position);
            system_->Place(*this);
            if (!placed_) transform().SetPosition(before);
            return placed_;
        }
    }
    NavCrowd* c = Crowd();
    if (!c || !c->Warp(id_, position)) return false;
    if (updatePosition) transform().SetPosition(c->Position(id_));
    // With lastPosition_ at the new spot, the next Update sees no outside move; clearing seen_
    // makes it compare and write the transform again.
    lastPosition_ = transform().position();
    seen_ = false;
    return true;
}

void NavMeshAgent::ResetPath() {
    if (NavCrowd* c = Crowd()) c->ResetPath(id_);
}

bool NavMeshAgent::isOnNavMesh() const { return Crowd() != nullptr; }

}  // namespace engine
