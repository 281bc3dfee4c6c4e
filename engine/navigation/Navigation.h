#pragma once
// Navigation in the component model: a subsystem that builds the scene's mesh from its static
// geometry and moves agents, and the components a scene uses.
//
//   NavMeshBox      static geometry: a box (`center`, `size` in the object's local space, scaled
//                   and turned with it). Floors are flat boxes. Walkability is decided by slope.
//   NavMeshSurface  optional, one per scene: the build settings (cell size, agent size).
//   NavMeshAgent    walks its object over the mesh; the game sets a destination and reads
//                   remainingDistance / pathPending / velocity.
//
// Other areas can contribute geometry too (static colliders) with AddGeometrySource.
//
// When the mesh is built: when a scene has loaded (Subsystem::SceneLoaded), or on first need
// for objects made in code (an agent asking for a destination, or the first frame). Later
// changes to static geometry take effect at the next Rebuild; nothing carves the mesh at run time.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/navigation/NavCrowd.h"
#include "engine/navigation/NavMesh.h"

namespace engine {

class NavMeshAgent;

/// Registers NavMeshAgent, NavMeshBox and NavMeshSurface with the component registry.
void RegisterNavigationTypes();

struct NavigationOptions {
    NavBuildSettings settings;  ///< used when the scene has no NavMeshSurface
    NavCacheOptions cache;      ///< built meshes are kept here (empty: no cache)
    NavCrowdSettings crowd;
};

class NavigationSystem : public Subsystem {
public:
    explicit NavigationSystem(Engine& engine, NavigationOptions options = {});
    ~NavigationSystem() override;

    /// Geometry from elsewhere (static colliders), appended at each build in world space.
    using GeometrySource = std::function<void(NavGeometry& out)>;
    int AddGeometrySource(GeometrySource source);
    void RemoveGeometrySource(int id);

    /// Builds the mesh from the active scene's geometry now and places every enabled agent on
    /// it. Returns false (and logs the reason) when the build fails; a scene without geometry
    /// simply has no mesh.
    bool Rebuild();
    /// Builds the mesh if this scene has not had one built yet.
    void EnsureMesh();

    /// The current mesh and crowd; null when the scene has none.
    const NavMesh* mesh() const { return mesh_.get(); }
    std::shared_ptr<const NavMesh> sharedMesh() const { return mesh_; }
    NavCrowd* crowd() const { return crowd_.get(); }
    /// Why the last build failed; empty after a success.
    const std::string& lastError() const { return lastError_; }

    void SceneUnloading() override;
    void SceneLoaded() override;
    void Update() override;
    void ComponentDestroyed(Component& component) override;

private:
    friend class NavMeshAgent;
    void Register(NavMeshAgent& agent);
    void Unregister(NavMeshAgent& agent);
    void Place(NavMeshAgent& agent);
    NavGeometry CollectGeometry(NavBuildSettings* settings) const;

    Engine& engine_;
    NavigationOptions options_;
    std::shared_ptr<NavMesh> mesh_;
    std::unique_ptr<NavCrowd> crowd_;
    std::vector<NavMeshAgent*> agents_;
    std::vector<std::pair<int, GeometrySource>> sources_;
    int nextSource_ = 1;
    bool built_ = false;
    std::string lastError_;
};

/// Static geometry for the navigation mesh: a box in the object's local space.
class NavMeshBox : public Component {
public:
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};

    /// Appends the box, in world space, to `out`.
    void AppendTo(NavGeometry& out) const;
};

/// The scene's build settings for its navigation mesh. Lengths in metres, slope in degrees.
class NavMeshSurface : public Component {
public:
    float cellSize = 0.3f;
    float cellHeight = 0.2f;
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    float agentSlope = 45.0f;

    NavBuildSettings Settings() const;
};

/// Moves its object over the navigation mesh. Fields may be changed at any time; they apply
/// from the next frame's navigation step.
///
/// Arrival as the game tests it: `!pathPending() && remainingDistance() < d`. A new
/// destination is pending until the next navigation step; remaining distance is +infinity
/// while pending, when no path exists, and while the agent is not on the mesh (so a lost
/// agent never looks arrived), and 0 once arrived.
class NavMeshAgent : public Component {
public:
    float speed = 3.5f;
    float acceleration = 8.0f;
    float angularSpeed = 120.0f;   ///< degrees per second
    float stoppingDistance = 0.0f;
    float radius = 0.5f;
    float height = 2.0f;
    bool updatePosition = true;    ///< the agent moves the transform
    bool updateRotation = true;    ///< the agent turns the transform toward its travel while moving

    /// Asks for a path to the mesh point nearest `point`. False when the point is off the mesh
    /// or the agent is not on the mesh (disabled, or placed off it).
    bool SetDestination(const Vec3& point);
    Vec3 destination() const;
    bool isStopped() const { return stopped_; }
    /// Stopped agents brake and keep their path; un-stopping continues along it.
    void SetIsStopped(bool stopped);
    float remainingDistance() const;
    bool pathPending() const;
    bool hasPath() const;
    NavPathStatus pathStatus() const;
    Vec3 velocity() const;
    Vec3 desiredVelocity() const;
    /// Moves the agent (and its transform) to the mesh point nearest `position`, dropping its
    /// path. False when the point is off the mesh.
    bool Warp(const Vec3& position);
    void ResetPath();
    bool isOnNavMesh() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class NavigationSystem;
    NavAgentParams ParamsFromFields() const;
    NavCrowd* Crowd() const;

    NavigationSystem* system_ = nullptr;
    NavAgentId id_;
    bool placed_ = false;
    bool stopped_ = false;
    NavAgentParams pushed_;
    Vec3 lastPosition_{0};
    float lastYaw_ = 0;
    // The transform as the system last left it: its change count and the crowd position
    // written to it. While both hold, nothing moved it and there is nothing to compare.
    bool seen_ = false;
    std::uint32_t seenChange_ = 0;
    Vec3 written_{0};
};

}  // namespace engine
