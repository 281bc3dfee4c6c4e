#include "engine/navigation/NavCrowd.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/navigation/NavInternal.h"

namespace engine {
namespace {

// Below this the agent is put exactly on its destination: Detour's arrival slows down in
// proportion to the distance left, so the last centimetres would otherwise take seconds.
constexpr float kSettleDistance = 0.05f;
// Slower than this the facing holds still rather than chasing jitter.
constexpr float kTurnMinSpeed = 0.05f;
constexpr int kMaxCorners = 256;
// Neighbours are looked for over a shorter range (in agent radii) as the crowd grows, one per
// avoidance level: finding them is the other big cost of a dense crowd, and the nearest few are
// all avoidance uses anyway.
constexpr float kQueryRadii[] = {12.0f, 10.0f, 8.0f, 6.0f};
constexpr std::uint64_t kShortcutEvery = 4;
constexpr int kCoarsest = 3;  // the last avoidance level
constexpr float kTouch = 0.01f;  // the avoidance counts a wall this near as touching
// Corners kept from an earlier update are found again at least this often (agents taking
// turns), so that drifting off the line to the first corner is corrected soon.
constexpr std::uint64_t kCornersEvery = 8;
// Within this many radii of its first corner an agent finds its corners every update: that is
// where they change as it turns (in the arena one update in eight there; farther off about one
// in a hundred and fifty, which the regular look catches).
constexpr float kCornerNearRadii = 2.0f;
// The crowd library's own figures for its path checks and corridor upkeep.
constexpr float kReplanDelay = 1.0f;  // seconds before a path ending short of its target is planned again
constexpr int kReplanLookahead = 10;  // polygons
constexpr float kTopologyEvery = 0.5f;  // seconds between two topology passes over one corridor
// How far along its corridor an agent's position is looked for after a move: one update's
// step crosses a polygon or two.
constexpr int kCorridorLookahead = 8;

struct CrowdDeleter {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

std::string Where(const Vec3& p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
    return buf;
}

float WrapDegrees(float a) {
    a = std::fmod(a + 180.0f, 360.0f);
    if (a < 0) a += 360.0f;
    return a - 180.0f;
}

bool Pending(unsigned char state) {
    return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

struct NavCrowd::Impl {
    struct Slot {
        std::uint32_t generation = 1;
        bool used = false;
        int agent = -1;  // index in the dtCrowd; -1 while disabled
        NavAgentParams params;
        bool stopped = false;
        bool hasDestination = false;
        bool arrived = false;  // settled on the destination; the path is dropped
        bool braking = false;  // within stopping distance; the path is kept
        Vec3 destination{0};
        Vec3 position{0};
        float yaw = 0;
        mutable bool remainingValid = false;
        mutable float remaining = 0;
        bool atRest = false;  // no walk under way and (nearly) still: it steers around nobody
        bool frozen = false;  // at rest and left out of the crowd's update (others still avoid it)

        // Corners kept between updates: the corridor they were found on (its polygons and end).
        bool cornersKept = false;
        std::vector<dtPolyRef> cornerPath;
        float cornerTarget[3] = {0, 0, 0};
        // Steered here this update (the library moves it by the velocity handed over), with what
        // the library drops from such an agent and gets back afterwards.
        bool steered = false;
        std::vector<dtPolyRef> keptPath;
        float keptPos[3] = {0, 0, 0}, keptEnd[3] = {0, 0, 0}, keptTargetPos[3] = {0, 0, 0};
        bool keptPartial = false;
        bool sampled = false;  // its avoidance is to be sampled (the flag is off for this update only)
    };

    // Whether the library's update will find no other agent in this one's range, as it looks for
    // them: the neighbour grid (built at its last update) gives who could be near, their places
    // now tell. Agents move a few centimetres an update, well within the margin.
    bool Alone(const dtCrowdAgent& ag) const {
        constexpr float kMargin = 0.5f;
        constexpr int kMaxIds = 64;
        const float range = ag.params.collisionQueryRange;
        const float r = range + kMargin;
        unsigned short ids[kMaxIds];
        const int n = crowd->getGrid()->queryItems(ag.npos[0] - r, ag.npos[2] - r, ag.npos[0] + r, ag.npos[2] + r, ids,
                                                   kMaxIds);
        if (n == kMaxIds) return false;  // perhaps more than it holds
        for (int i = 0; i < n; ++i) {
            if (ids[i] >= activeAgents.size()) return false;
            const dtCrowdAgent* other = crowd->getAgent(activeAgents[ids[i]]);
            if (other == &ag) continue;
            float diff[3];
            dtVsub(diff, ag.npos, other->npos);
            if (std::fabs(diff[1]) >= (ag.params.height + other->params.height) / 2.0f) continue;
            diff[1] = 0;
            if (dtVlenSqr(diff) <= range * range) return false;
        }
        return true;
    }

    // Whether walking at `vel` for the next second meets none of the walls near the agent (those
    // it faces), as the avoidance tests them.
    static bool WayIsClear(const dtCrowdAgent& ag, const float* vel) {
        // The library gathers the walls again once the agent has moved a quarter of its range
        // from where it last did; the ones it had may then not be the ones it will avoid.
        const float regather = ag.params.collisionQueryRange * 0.25f;
        if (dtVdist2DSqr(ag.npos, ag.boundary.getCenter()) > regather * regather) return false;
        for (int j = 0; j < ag.boundary.getSegmentCount(); ++j) {
            const float* p = ag.boundary.getSegment(j);
            const float* q = p + 3;
            if (dtTriArea2D(ag.npos, p, q) < 0.0f) continue;
            float t;
            if (dtDistancePtSegSqr2D(ag.npos, p, q, t) < kTouch * kTouch) {
                const float along[3] = {q[0] - p[0], 0, q[2] - p[2]};
                if (-along[2] * vel[0] + along[0] * vel[2] >= 0.0f) return false;  // into the wall
                continue;
            }
            // The ray from the agent along `vel` (one second of it) against the segment.
            const float v[3] = {q[0] - p[0], 0, q[2] - p[2]};
            const float w[3] = {ag.npos[0] - p[0], 0, ag.npos[2] - p[2]};
            float d = dtVperp2D(vel, v);
            if (std::fabs(d) < 1e-6f) continue;
            d = 1.0f / d;
            const float tt = dtVperp2D(v, w) * d;
            const float ss = dtVperp2D(vel, w) * d;
            if (tt >= 0.0f && tt <= 1.0f && ss >= 0.0f && ss <= 1.0f) return false;
        }
        return true;
    }

    std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
    NavCrowdSettings settings;
    std::string setupError;
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    NavMesh::Impl* mesh = nullptr;
    // Avoidance quality: 0 is the finest; coarser levels sample fewer velocities, chosen as
    // more agents walk at once (the avoidance sampling is most of a large crowd's cost).
    int avoidance = 0;
    std::uint64_t updates = 0;
    // Agents added to or removed from the library's crowd since its last update: its neighbour
    // grid then names agents by places in a list that no longer holds.
    bool membershipChanged = true;
    std::vector<int> activeAgents;  // the library's list at its last update: agent indices

    static int AvoidanceFor(int walking) {
        if (walking <= 8) return 0;
        if (walking <= 24) return 1;
        if (walking <= 64) return 2;
        return kCoarsest;
    }

    Slot* Get(NavAgentId id) {
        if (id.index >= slots.size()) return nullptr;
        Slot& s = slots[id.index];
        return s.used && s.generation == id.generation ? &s : nullptr;
    }
    const Slot* Get(NavAgentId id) const { return const_cast<Impl*>(this)->Get(id); }

    const dtCrowdAgent* Agent(const Slot& s) const { return s.agent >= 0 ? crowd->getAgent(s.agent) : nullptr; }

    dtCrowdAgentParams DetourParams(const Slot& s) const {
        dtCrowdAgentParams p{};
        p.radius = s.params.radius;
        p.height = s.params.height;
        p.maxAcceleration = s.params.acceleration;
        p.maxSpeed = (s.stopped || s.braking) ? 0.0f : s.params.speed;
        p.collisionQueryRange = s.params.radius * kQueryRadii[avoidance];
        p.pathOptimizationRange = s.params.radius * 30.0f;
        p.separationWeight = 2.0f;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
        if (s.params.avoidOthers) {
            p.updateFlags |= DT_CROWD_SEPARATION;
            // One at rest is still an obstacle to the others; it just plans no way around them.
            if (!s.atRest) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        }
        p.obstacleAvoidanceType = static_cast<unsigned char>(avoidance);
        p.queryFilterType = 0;
        return p;
    }

    void PushParams(Slot& s) {
        if (s.agent < 0) return;
        const dtCrowdAgentParams p = DetourParams(s);
        crowd->updateAgentParameters(s.agent, &p);
    }

    // Before each update: the quality level for the number of agents walking, and which
    // agents are at rest.
    //
    // An agent at rest is left out of the update altogether (marked as off the mesh's polygons,
    // a state the update passes over without touching the agent): it has no path to follow,
    // no velocity to plan, and it stays in the neighbour grid, so the others still steer around
    // it and push themselves off it. It is not pushed back. Waking (a destination, un-stopping)
    // puts it back before the update that moves it.
    void AdaptAvoidance() {
        int walking = 0;
        for (Slot& s : slots) {
            if (!s.used || s.agent < 0) continue;
            dtCrowdAgent* ag = crowd->getEditableAgent(s.agent);
            const bool walk = s.hasDestination && !s.arrived && !s.stopped && !s.braking;
            const float speed2 = ag->vel[0] * ag->vel[0] + ag->vel[2] * ag->vel[2];
            s.atRest = !walk && speed2 < kTurnMinSpeed * kTurnMinSpeed;
            if (!s.atRest) ++walking;
            if (s.frozen && !s.atRest) {
                ag->state = DT_CROWDAGENT_STATE_WALKING;
                s.frozen = false;
            } else if (!s.frozen && s.atRest && speed2 == 0 && ag->state == DT_CROWDAGENT_STATE_WALKING) {
                // Only once fully stopped (the step after slowing below the threshold): from then
                // on the update would hold it where it is anyway, unless someone walks into it.
                ag->state = DT_CROWDAGENT_STATE_OFFMESH;
                s.frozen = true;
            }
        }
        avoidance = AvoidanceFor(walking);
        ++updates;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            Slot& s = slots[i];
            if (!s.used || s.agent < 0 || s.frozen) continue;
            dtCrowdAgent* ag = crowd->getEditableAgent(s.agent);
            // Written in place: only these fields change from frame to frame.
            dtCrowdAgentParams& p = ag->params;
            unsigned char flags = p.updateFlags & ~(DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_OPTIMIZE_VIS);
            if (s.params.avoidOthers && !s.atRest) flags |= DT_CROWD_OBSTACLE_AVOIDANCE;
            // The look for a straighter way ahead (a ray along the mesh) runs every fourth update,
            // agents taking turns: a shortcut found a few frames later changes little.
            if ((i + updates) % kShortcutEvery == 0) flags |= DT_CROWD_OPTIMIZE_VIS;
            p.updateFlags = flags;
            // With no other agent in range (at the last update) only walls are avoided: the
            // coarsest sampling still tries the desired velocity itself and finds a way past a
            // wall's end; finer levels only matter between moving agents.
            p.obstacleAvoidanceType = static_cast<unsigned char>(avoidance);
            p.collisionQueryRange = s.params.radius * kQueryRadii[avoidance];
        }
    }

    // An agent whose path is known and whose end is not yet in sight is steered here, not by
    // the library: the library finds every agent's corners again at every update (walking the
    // corridor polygon by polygon, its largest single cost), though they only change when the
    // corridor does or as the agent turns a corner. Such an agent keeps its corners until then
    // (or for a few updates), is steered toward them as the library would, and is handed to the
    // library's update as driven by that velocity, so that neighbours, avoidance, collisions and
    // the move along the mesh stay the library's. Agents near the end of the path, waiting for
    // one or due a new plan are left entirely to the library.
    void SteerAlongPaths(float dt) {
        dtNavMeshQuery* query = mesh->query.get();
        const dtQueryFilter* filter = crowd->getFilter(0);
        std::vector<Slot*> candidates;
        dtCrowdAgent* longest = nullptr;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            Slot& s = slots[i];
            s.steered = false;
            if (!s.used || s.agent < 0 || s.frozen || !s.hasDestination || s.arrived) {
                s.cornersKept = false;
                continue;
            }
            dtCrowdAgent* ag = crowd->getEditableAgent(s.agent);
            const dtPathCorridor& c = ag->corridor;
            // The library plans again once a path that stops short has been walked for a while.
            const bool replanDue = ag->targetReplanTime + dt > kReplanDelay && c.getPathCount() < kReplanLookahead &&
                                   c.getLastPoly() != ag->targetRef;
            if (ag->state != DT_CROWDAGENT_STATE_WALKING || ag->targetState != DT_CROWDAGENT_TARGET_VALID ||
                c.getPathCount() == 0 || replanDue) {
                s.cornersKept = false;
                continue;
            }
            candidates.push_back(&s);
            // The library shortens one corridor per update by a short search; it passes over
            // agents steered here, so they take their turn here.
            if (ag->params.updateFlags & DT_CROWD_OPTIMIZE_TOPO) {
                ag->topologyOptTime += dt;
                if (ag->topologyOptTime >= kTopologyEvery && (!longest || ag->topologyOptTime > longest->topologyOptTime))
                    longest = ag;
            }
        }
        if (longest) {
            longest->corridor.optimizePathTopology(query, filter);
            longest->topologyOptTime = 0;
        }

        for (Slot* sp : candidates) {
            Slot& s = *sp;
            dtCrowdAgent* ag = crowd->getEditableAgent(s.agent);
            dtPathCorridor& c = ag->corridor;
            const int n = c.getPathCount();
            const std::size_t turn = static_cast<std::size_t>(sp - slots.data());
            bool find = !s.cornersKept || ag->ncorners == 0 || (turn + updates) % kCornersEvery == 0 ||
                        s.cornerPath.size() != static_cast<std::size_t>(n) ||
                        !std::equal(s.cornerPath.begin(), s.cornerPath.end(), c.getPath()) ||
                        !dtVequal(s.cornerTarget, c.getTarget());
            if (!find) {
                const float near = ag->params.radius * kCornerNearRadii;
                find = dtVdist2DSqr(ag->npos, ag->cornerVerts) < near * near;
            }
            if (find) {
                ag->ncorners = c.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys, DT_CROWDAGENT_MAX_CORNERS,
                                             query, filter);
                s.cornerPath.assign(c.getPath(), c.getPath() + n);
                dtVcopy(s.cornerTarget, c.getTarget());
                s.cornersKept = true;
            }

            // Slowing down for the end is left to the library (it brakes by the distance left).
            const float slowDown = ag->params.radius * 2;
            if (ag->ncorners == 0 || ((ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) &&
                                      dtVdist2D(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]) < slowDown)) {
                s.cornersKept = false;
                continue;
            }
            float dir[3];
            if (ag->params.updateFlags & DT_CROWD_ANTICIPATE_TURNS) {
                // Toward the first corner, bent toward the second as it comes near.
                const float* p0 = &ag->cornerVerts[0];
                const float* p1 = &ag->cornerVerts[dtMin(1, ag->ncorners - 1) * 3];
                float dir0[3], dir1[3];
                dtVsub(dir0, p0, ag->npos);
                dtVsub(dir1, p1, ag->npos);
                dir0[1] = 0;
                dir1[1] = 0;
                const float len0 = dtVlen(dir0);
                const float len1 = dtVlen(dir1);
                if (len1 > 0.001f) dtVscale(dir1, dir1, 1.0f / len1);
                dir[0] = dir0[0] - dir1[0] * len0 * 0.5f;
                dir[1] = 0;
                dir[2] = dir0[2] - dir1[2] * len0 * 0.5f;
                dtVnormalize(dir);
            } else {
                dtVsub(dir, &ag->cornerVerts[0], ag->npos);
                dir[1] = 0;
                dtVnormalize(dir);
            }
            if ((ag->params.updateFlags & DT_CROWD_OPTIMIZE_VIS) && ag->ncorners > 0) {
                const float* next = &ag->cornerVerts[dtMin(1, ag->ncorners - 1) * 3];
                c.optimizePathVisibility(next, ag->params.pathOptimizationRange, query, filter);
            }

            // The library cuts the corridor of an agent driven by velocity down to the polygon
            // it stands on; what it needs to be restored is kept.
            s.keptPath.assign(c.getPath(), c.getPath() + c.getPathCount());
            dtVcopy(s.keptPos, c.getPos());
            dtVcopy(s.keptEnd, c.getTarget());
            dtVcopy(s.keptTargetPos, ag->targetPos);
            s.keptPartial = ag->partial;
            dtVscale(ag->targetPos, dir, ag->params.maxSpeed);
            ag->targetState = DT_CROWDAGENT_TARGET_VELOCITY;
            s.steered = true;
            // Alone, at full speed, with no wall across the way: the avoidance would choose the
            // desired velocity itself (any other costs more), so it is not sampled.
            s.sampled = (ag->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) != 0;
            if (s.sampled && ag->nneis == 0 && !membershipChanged && WayIsClear(*ag, ag->targetPos) && Alone(*ag))
                ag->params.updateFlags &= static_cast<unsigned char>(~DT_CROWD_OBSTACLE_AVOIDANCE);
        }
    }

    // The library lists its active agents in index order at every update; its neighbour grid
    // names them by their place in that list. Every agent it has is one of the slots'.
    void NoteActiveAgents() {
        if (!membershipChanged) return;
        activeAgents.clear();
        for (const Slot& s : slots)
            if (s.used && s.agent >= 0) activeAgents.push_back(s.agent);
        std::sort(activeAgents.begin(), activeAgents.end());
        membershipChanged = false;
    }

    // After the library's update: agents steered here get their path back, moved along it from
    // where they stood to where the update left them, as the library does for the others.
    void HandBack() {
        dtNavMeshQuery* query = mesh->query.get();
        const dtQueryFilter* filter = crowd->getFilter(0);
        for (Slot& s : slots) {
            if (!s.steered) continue;
            s.steered = false;
            dtCrowdAgent* ag = crowd->getEditableAgent(s.agent);
            if (s.sampled) ag->params.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
            dtVcopy(ag->targetPos, s.keptTargetPos);
            ag->targetState = DT_CROWDAGENT_TARGET_VALID;
            ag->partial = s.keptPartial;
            if (ag->state != DT_CROWDAGENT_STATE_WALKING) {
                s.cornersKept = false;
                continue;
            }
            // The library moved the agent along the whole corridor before cutting it, so the
            // polygon it stands on is where that move ended. Still on the corridor (nearly
            // always): the corridor from there on is what the move left. Off it (pushed aside),
            // the move is made again from the kept corridor.
            const dtPolyRef now = ag->corridor.getFirstPoly();
            const int n = static_cast<int>(s.keptPath.size());
            int k = 0;
            while (k < n && k < kCorridorLookahead && s.keptPath[static_cast<std::size_t>(k)] != now) ++k;
            if (k < n && k < kCorridorLookahead) {
                ag->corridor.setCorridor(s.keptEnd, s.keptPath.data() + k, n - k);
            } else {
                float to[3];
                dtVcopy(to, ag->npos);
                ag->corridor.reset(s.keptPath[0], s.keptPos);
                ag->corridor.setCorridor(s.keptEnd, s.keptPath.data(), n);
                ag->corridor.movePosition(to, query, filter);
                dtVcopy(ag->npos, ag->corridor.getPos());
            }
        }
    }


    bool Nearest(const Vec3& point, dtPolyRef* ref, Vec3* onMesh) const {
        float nearest[3];
        *ref = 0;
        mesh->query->findNearestPoly(NavPtr(point), NavPtr(settings.searchExtents), &mesh->filter, ref, nearest);
        if (*ref == 0) return false;
        *onMesh = NavVec(nearest);
        return true;
    }

    // Puts the agent into the crowd at `position` (already on the mesh).
    bool Place(Slot& s, const Vec3& position, std::string* error) {
        s.frozen = false;
        s.cornersKept = false;
        s.steered = false;
        const dtCrowdAgentParams p = DetourParams(s);
        const int idx = crowd->addAgent(NavPtr(position), &p);
        membershipChanged = true;
        if (idx < 0) {
            if (error) *error = "the navigation crowd is full (" + std::to_string(settings.maxAgents) + " agents)";
            return false;
        }
        s.agent = idx;
        s.position = position;
        return true;
    }

    // Drops the path; an agent braking for its destination gets its speed back.
    void ClearPath(Slot& s) {
        const bool wasBraking = s.braking;
        s.hasDestination = false;
        s.arrived = false;
        s.braking = false;
        s.remainingValid = false;
        if (s.agent < 0) return;
        crowd->resetMoveTarget(s.agent);
        if (wasBraking) PushParams(s);
    }

    // Distance left, measured cheaply from the corners Detour found this update. It is exact
    // when the corners reach the path's end; otherwise it is a lower bound.
    static float CornerDistance(const dtCrowdAgent& ag, bool* reachesEnd) {
        *reachesEnd = ag.ncorners == 0 || (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
        if (ag.ncorners == 0) return dtVdist(ag.npos, ag.corridor.getTarget());
        float d = dtVdist(ag.npos, ag.cornerVerts);
        for (int i = 1; i < ag.ncorners; ++i) d += dtVdist(ag.cornerVerts + 3 * (i - 1), ag.cornerVerts + 3 * i);
        return d;
    }

    float PathDistance(const dtCrowdAgent& ag) const {
        float corners[kMaxCorners * 3];
        int n = 0;
        const dtPathCorridor& c = ag.corridor;
        mesh->query->findStraightPath(c.getPos(), c.getTarget(), c.getPath(), c.getPathCount(), corners, nullptr,
                                      nullptr, &n, kMaxCorners);
        if (n == 0) return dtVdist(c.getPos(), c.getTarget());
        float d = 0;
        for (int i = 1; i < n; ++i) d += dtVdist(corners + 3 * (i - 1), corners + 3 * i);
        if (n == kMaxCorners) d += dtVdist(corners + 3 * (n - 1), c.getTarget());
        return d;
    }

    // Teleports a crowd agent: Detour has no call for it, so the agent is re-added.
    void Settle(Slot& s, const Vec3& position) {
        crowd->removeAgent(s.agent);
        membershipChanged = true;
        s.agent = -1;
        Place(s, position, nullptr);  // a slot was just freed, so this cannot fail
    }
};

NavCrowd::NavCrowd(std::shared_ptr<const NavMesh> mesh, const NavCrowdSettings& settings)
    : mesh_(std::move(mesh)), impl_(std::make_unique<Impl>()) {
    impl_->settings = settings;
    impl_->mesh = &mesh_->Internal();
    impl_->crowd.reset(dtAllocCrowd());
    if (!impl_->crowd || settings.maxAgents <= 0 ||
        !impl_->crowd->init(settings.maxAgents, settings.maxAgentRadius, impl_->mesh->mesh.get())) {
        impl_->setupError = "the navigation crowd could not be set up for " + std::to_string(settings.maxAgents) +
                            " agents";
        impl_->crowd.reset();
        return;
    }
    // Finest level: the library's defaults; each coarser one samples fewer directions, rings
    // and refinement steps.
    dtObstacleAvoidanceParams fine = *impl_->crowd->getObstacleAvoidanceParams(0);
    const unsigned char levels[][3] = {{fine.adaptiveDivs, fine.adaptiveRings, fine.adaptiveDepth},
                                       {7, 2, 3}, {5, 2, 2}, {5, 2, 1}};
    for (int i = 0; i < 4; ++i) {
        dtObstacleAvoidanceParams p = fine;
        p.adaptiveDivs = levels[i][0];
        p.adaptiveRings = levels[i][1];
        p.adaptiveDepth = levels[i][2];
        impl_->crowd->setObstacleAvoidanceParams(i, &p);
    }
    dtQueryFilter* filter = impl_->crowd->getEditableFilter(0);
    filter->setIncludeFlags(kNavWalkableFlag);
    filter->setExcludeFlags(0);
}

NavCrowd::~NavCrowd() = default;

NavAgentId NavCrowd::AddAgent(const Vec3& position, const NavAgentParams& params, std::string* error) {
    Impl& m = *impl_;
    if (!m.crowd) {
        if (error) *error = m.setupError;
        return {};
    }
    dtPolyRef ref = 0;
    Vec3 onMesh;
    if (!m.Nearest(position, &ref, &onMesh)) {
        if (error) *error = "position " + Where(position) + " is not on the navigation mesh";
        return {};
    }
    std::uint32_t index;
    if (!m.freeSlots.empty()) {
        index = m.freeSlots.back();
        m.freeSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(m.slots.size());
        m.slots.emplace_back();
    }
    Impl::Slot& s = m.slots[index];
    const std::uint32_t generation = s.generation;
    s = Impl::Slot{};
    s.generation = generation;
    s.params = params;
    if (!m.Place(s, onMesh, error)) {
        m.freeSlots.push_back(index);
        return {};
    }
    s.used = true;
    return {index, generation};
}

void NavCrowd::RemoveAgent(NavAgentId id) {
    Impl& m = *impl_;
    Impl::Slot* s = m.Get(id);
    if (!s) return;
    if (s->agent >= 0) m.crowd->removeAgent(s->agent);
    m.membershipChanged = true;
    s->agent = -1;
    s->used = false;
    ++s->generation;
    m.freeSlots.push_back(id.index);
}

bool NavCrowd::Contains(NavAgentId id) const { return impl_->Get(id) != nullptr; }

int NavCrowd::AgentCount() const {
    return static_cast<int>(impl_->slots.size() - impl_->freeSlots.size());
}

bool NavCrowd::SetDestination(NavAgentId id, const Vec3& point) {
    Impl& m = *impl_;
    Impl::Slot* s = m.Get(id);
    if (!s || s->agent < 0) return false;
    dtPolyRef ref = 0;
    Vec3 onMesh;
    if (!m.Nearest(point, &ref, &onMesh)) return false;
    if (!m.crowd->requestMoveTarget(s->agent, ref, NavPtr(onMesh))) return false;
    s->hasDestination = true;
    s->destination = onMesh;
    s->arrived = false;
    s->remainingValid = false;
    if (s->braking) {
        s->braking = false;
        m.PushParams(*s);
    }
    return true;
}

Vec3 NavCrowd::Destination(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    if (!s) return Vec3(0);
    return s->hasDestination ? s->destination : Position(id);
}

void NavCrowd::ResetPath(NavAgentId id) {
    Impl::Slot* s = impl_->Get(id);
    if (!s) return;
    impl_->ClearPath(*s);
}

bool NavCrowd::HasPath(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    if (!s || !s->hasDestination || s->arrived) return false;
    const dtCrowdAgent* ag = impl_->Agent(*s);
    return ag && ag->targetState == DT_CROWDAGENT_TARGET_VALID;
}

bool NavCrowd::PathPending(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    if (!s || !s->hasDestination || s->arrived) return false;
    const dtCrowdAgent* ag = impl_->Agent(*s);
    return ag && Pending(ag->targetState);
}

NavPathStatus NavCrowd::PathStatus(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    if (!s || !s->hasDestination) return NavPathStatus::Invalid;
    if (s->arrived) return NavPathStatus::Complete;
    const dtCrowdAgent* ag = impl_->Agent(*s);
    if (!ag || ag->targetState == DT_CROWDAGENT_TARGET_FAILED) return NavPathStatus::Invalid;
    if (Pending(ag->targetState)) return NavPathStatus::Invalid;
    return ag->partial ? NavPathStatus::Partial : NavPathStatus::Complete;
}

float NavCrowd::RemainingDistance(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    if (!s || !s->hasDestination || s->arrived) return 0;
    const dtCrowdAgent* ag = impl_->Agent(*s);
    if (!ag) return 0;
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return std::numeric_limits<float>::infinity();
    if (!s->remainingValid) {
        s->remaining = impl_->PathDistance(*ag);
        s->remainingValid = true;
    }
    return s->remaining;
}

void NavCrowd::SetStopped(NavAgentId id, bool stopped) {
    Impl::Slot* s = impl_->Get(id);
    if (!s || s->stopped == stopped) return;
    s->stopped = stopped;
    impl_->PushParams(*s);
}

bool NavCrowd::IsStopped(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    return s && s->stopped;
}

void NavCrowd::SetParams(NavAgentId id, const NavAgentParams& params) {
    Impl::Slot* s = impl_->Get(id);
    if (!s) return;
    s->params = params;
    impl_->PushParams(*s);
}

NavAgentParams NavCrowd::Params(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    return s ? s->params : NavAgentParams{};
}

Vec3 NavCrowd::Position(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    if (!s) return Vec3(0);
    const dtCrowdAgent* ag = impl_->Agent(*s);
    return ag ? NavVec(ag->npos) : s->position;
}

Vec3 NavCrowd::Velocity(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    const dtCrowdAgent* ag = s ? impl_->Agent(*s) : nullptr;
    return ag ? NavVec(ag->vel) : Vec3(0);
}

Vec3 NavCrowd::DesiredVelocity(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    const dtCrowdAgent* ag = s ? impl_->Agent(*s) : nullptr;
    return ag ? NavVec(ag->dvel) : Vec3(0);
}

float NavCrowd::FacingYaw(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    return s ? s->yaw : 0.0f;
}

void NavCrowd::SetFacingYaw(NavAgentId id, float degrees) {
    if (Impl::Slot* s = impl_->Get(id); s && std::isfinite(degrees)) s->yaw = WrapDegrees(degrees);
}

bool NavCrowd::Warp(NavAgentId id, const Vec3& position) {
    Impl& m = *impl_;
    Impl::Slot* s = m.Get(id);
    if (!s) return false;
    dtPolyRef ref = 0;
    Vec3 onMesh;
    if (!m.Nearest(position, &ref, &onMesh)) return false;
    m.ClearPath(*s);
    if (s->agent >= 0) {
        m.Settle(*s, onMesh);
    } else {
        s->position = onMesh;
    }
    return true;
}

bool NavCrowd::SetEnabled(NavAgentId id, bool enabled, std::string* error) {
    Impl& m = *impl_;
    Impl::Slot* s = m.Get(id);
    if (!s) {
        if (error) *error = "no such navigation agent";
        return false;
    }
    if (enabled == (s->agent >= 0)) return true;
    if (!enabled) {
        s->position = NavVec(m.crowd->getAgent(s->agent)->npos);
        m.ClearPath(*s);
        m.crowd->removeAgent(s->agent);
        m.membershipChanged = true;
        s->agent = -1;
        return true;
    }
    dtPolyRef ref = 0;
    Vec3 onMesh;
    if (!m.Nearest(s->position, &ref, &onMesh)) {
        if (error) *error = "position " + Where(s->position) + " is not on the navigation mesh";
        return false;
    }
    return m.Place(*s, onMesh, error);
}

bool NavCrowd::IsEnabled(NavAgentId id) const {
    const Impl::Slot* s = impl_->Get(id);
    return s && s->agent >= 0;
}

void NavCrowd::Update(float dt) {
    Impl& m = *impl_;
    if (!m.crowd || !(dt > 0)) return;
    m.AdaptAvoidance();
    m.SteerAlongPaths(dt);
    m.crowd->update(dt, nullptr);
    m.HandBack();
    m.NoteActiveAgents();

    for (Impl::Slot& s : m.slots) {
        if (!s.used || s.agent < 0) continue;
        s.remainingValid = false;
        const dtCrowdAgent* ag = m.crowd->getAgent(s.agent);

        if (s.hasDestination && !s.arrived && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
            bool reachesEnd = false;
            const float left = Impl::CornerDistance(*ag, &reachesEnd);
            if (s.params.stoppingDistance < kSettleDistance) {
                if (reachesEnd && left <= kSettleDistance) {
                    const Vec3 end = NavVec(ag->corridor.getTarget());
                    m.crowd->resetMoveTarget(s.agent);
                    m.Settle(s, end);
                    s.arrived = true;
                    ag = m.crowd->getAgent(s.agent);
                }
            } else {
                const bool within = reachesEnd && left <= s.params.stoppingDistance;
                if (within != s.braking) {
                    s.braking = within;
                    m.PushParams(s);
                }
            }
        }

        const float vx = ag->vel[0], vz = ag->vel[2];
        if (vx * vx + vz * vz > kTurnMinSpeed * kTurnMinSpeed) {
            const float target = glm::degrees(std::atan2(vx, vz));
            const float delta = WrapDegrees(target - s.yaw);
            const float step = s.params.angularSpeed * dt;
            s.yaw = std::abs(delta) <= step ? target : WrapDegrees(s.yaw + (delta > 0 ? step : -step));
        }
        s.position = NavVec(ag->npos);
    }
}

}  // namespace engine
