#pragma once
// Agents walking a navigation mesh together: each follows its own path, steers around the
// others and slows down to arrive. Positions are world space, metres; speeds m/s; angles degrees.
//
// Agents are named by checked handles: a removed agent's id stops being valid, and every query
// on an invalid id returns the documented empty value instead of touching another agent.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/navigation/NavMesh.h"

namespace engine {

struct NavAgentId {
    std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t generation = 0;
    bool operator==(const NavAgentId&) const = default;
};

/// How an agent moves; change any of it at any time with `SetParams`.
struct NavAgentParams {
    float radius = 0.5f;
    float height = 2.0f;
    float speed = 3.5f;          ///< top speed along the path
    float acceleration = 8.0f;   ///< change of velocity per second, both speeding up and braking
    float angularSpeed = 120.0f; ///< turn rate of the agent's facing, degrees per second
    /// The agent stops this far (along the path) short of its destination. Below about 5 cm the
    /// agent instead settles exactly on the destination.
    float stoppingDistance = 0.0f;
    bool avoidOthers = true;     ///< steer around other agents
};

struct NavCrowdSettings {
    int maxAgents = 128;
    float maxAgentRadius = 1.0f;
    /// Half sizes of the box searched for the mesh under an agent's position or destination.
    Vec3 searchExtents{1.0f, 2.0f, 1.0f};
};

class NavCrowd {
public:
    /// The crowd keeps the mesh alive. Returns a crowd with no capacity (every AddAgent fails,
    /// with the reason) if the crowd could not be set up.
    explicit NavCrowd(std::shared_ptr<const NavMesh> mesh, const NavCrowdSettings& settings = {});
    ~NavCrowd();
    NavCrowd(const NavCrowd&) = delete;
    NavCrowd& operator=(const NavCrowd&) = delete;

    /// Places a new agent on the mesh point nearest to `position`. When that point is not within
    /// the search extents (or the crowd is full) returns an invalid id and, if `error` is given,
    /// says why.
    NavAgentId AddAgent(const Vec3& position, const NavAgentParams& params, std::string* error = nullptr);
    void RemoveAgent(NavAgentId id);
    bool Contains(NavAgentId id) const;
    int AgentCount() const;

    /// Asks for a path to the mesh point nearest `point`. Returns false (and keeps the current
    /// path) when `point` is not near the mesh or the agent is disabled.
    bool SetDestination(NavAgentId id, const Vec3& point);
    /// The destination on the mesh; the agent's position when it has none.
    Vec3 Destination(NavAgentId id) const;
    /// Drops the path; the agent brakes to a stop.
    void ResetPath(NavAgentId id);
    bool HasPath(NavAgentId id) const;
    /// True from SetDestination until the path is known, which is never before the next Update.
    bool PathPending(NavAgentId id) const;
    /// Complete, Partial (ends at the reachable point nearest the destination) or Invalid (no path).
    NavPathStatus PathStatus(NavAgentId id) const;
    /// Distance along the path to its end: 0 once arrived or without a destination, +infinity
    /// while the path is pending or when no path was found.
    float RemainingDistance(NavAgentId id) const;

    /// A stopped agent keeps its path and brakes; un-stopping continues along the same path.
    void SetStopped(NavAgentId id, bool stopped);
    bool IsStopped(NavAgentId id) const;

    void SetParams(NavAgentId id, const NavAgentParams& params);
    /// The agent's parameters (defaults for an invalid id).
    NavAgentParams Params(NavAgentId id) const;

    Vec3 Position(NavAgentId id) const;
    Vec3 Velocity(NavAgentId id) const;
    /// Velocity the agent is steering toward (before acceleration limits).
    Vec3 DesiredVelocity(NavAgentId id) const;
    /// Facing about the y axis in degrees, 0 toward +z, 90 toward +x. It turns toward the
    /// direction of travel at `angularSpeed`.
    float FacingYaw(NavAgentId id) const;
    /// For when something else turned the agent (a scripted turn); movement turns it from there.
    void SetFacingYaw(NavAgentId id, float degrees);

    /// Moves the agent to the mesh point nearest `position` at once and drops its path. Returns
    /// false (and leaves the agent where it was) when the point is not near the mesh.
    bool Warp(NavAgentId id, const Vec3& position);

    /// A disabled agent leaves the crowd (others no longer avoid it) and forgets its path.
    /// Enabling places it again at its position; returns false with a reason when that fails.
    bool SetEnabled(NavAgentId id, bool enabled, std::string* error = nullptr);
    bool IsEnabled(NavAgentId id) const;

    /// Moves every enabled agent by `dt` seconds of game time.
    void Update(float dt);

    const NavMesh& Mesh() const { return *mesh_; }

private:
    struct Impl;
    std::shared_ptr<const NavMesh> mesh_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
