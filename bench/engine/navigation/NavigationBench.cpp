// Navigation costs: mesh build and cached load of a level-sized plane, and a 50-agent crowd
// step through the engine's wrapper next to DetourCrowd driven directly on the same mesh.
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>

#include <filesystem>

#include "engine/navigation/NavCrowd.h"
#include "engine/navigation/NavInternal.h"
#include "engine/navigation/NavMesh.h"

namespace engine {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kAgents = 50;

// 100 x 100 m floor with 30 crates of 2-4 m placed by a fixed sequence.
NavGeometry PlaneWithBoxes() {
    NavGeometry g;
    g.AddPlane(Vec3(0), Vec2(100, 100));
    // The seed restarts on each call, so every benchmark gets the same crates and the cached build
    // is asked for the same geometry that filled the cache.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^24 gives a
        // value from 0 up to but not including 1.
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 30; ++i) {
        // Centres fall within 40 m of the middle on each axis. With the centre at height 1 and a
        // half height of 1, a crate stands on the floor and reaches up to 2 m.
        const Vec3 c(next() * 80 - 40, 1, next() * 80 - 40);
        g.AddBox(c, Vec3(1 + next(), 1, 1 + next()));
    }
    return g;
}

const std::shared_ptr<NavMesh>& SharedMesh() {
    // Built once, on the first call, and kept until the program exits. Callers fetch it before
    // their timed loops, so the build is not in their figures.
    static std::shared_ptr<NavMesh> mesh = NavMesh::Build(PlaneWithBoxes(), {}).mesh;
    return mesh;
}

// Agents on a ring walk to the opposite side of it and back.
Vec3 RingPoint(int i, bool far) {
    // Agent i starts i/50 of a turn round the circle, and far adds half a turn. Agent 0 goes from
    // about (45, 0, 0) to (-45, 0, 0), so the straight line between the ends is 90 m and crosses
    // the middle.
    const float a = static_cast<float>(i) / kAgents * 6.2831853f + (far ? 3.14159265f : 0.0f);
    return Vec3(std::cos(a) * 45, 0, std::sin(a) * 45);
}

void BM_BuildPlaneWith30Boxes(benchmark::State& state) {
    const NavGeometry g = PlaneWithBoxes();
    for (auto _ : state) {
        NavBuildResult r = NavMesh::Build(g, {});
        // Without this check a build that fails early would be reported as a fast one.
        if (!r) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.mesh);
    }
}
BENCHMARK(BM_BuildPlaneWith30Boxes)->Unit(benchmark::kMillisecond);

void BM_LoadPlaneWith30BoxesFromCache(benchmark::State& state) {
    const NavGeometry g = PlaneWithBoxes();
    const auto dir = std::filesystem::temp_directory_path() / "qm-nav-bench-cache";
    const NavCacheOptions cache{dir.string()};
    // Untimed build that fills the cache. The loop must pass the same geometry, settings and cache
    // options to find the stored mesh.
    NavMesh::Build(g, {}, cache);
    for (auto _ : state) {
        NavBuildResult r = NavMesh::Build(g, {}, cache);
        // A miss means a full build was timed instead of a load, so the result is rejected.
        if (!r.fromCache) state.SkipWithError("cache missed");
        benchmark::DoNotOptimize(r.mesh);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadPlaneWith30BoxesFromCache)->Unit(benchmark::kMillisecond);

void BM_FindPath(benchmark::State& state) {
    const auto& mesh = SharedMesh();
    int i = 0;
    for (auto _ : state) {
        // Cycles through the 50 start and end pairs, so the figure averages over different routes
        // instead of repeating one query.
        NavPath p = mesh->FindPath(RingPoint(i % kAgents, false), RingPoint(i % kAgents, true));
        benchmark::DoNotOptimize(p.length);
        ++i;
    }
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMicrosecond);

void BM_CrowdUpdate50_Wrapper(benchmark::State& state) {
    NavCrowd crowd(SharedMesh());
    std::vector<NavAgentId> ids;
    // far[i] says which end agent i is heading for. It starts true to match the first destination
    // set below, and must flip together with each new destination.
    std::vector<bool> far(kAgents, true);
    for (int i = 0; i < kAgents; ++i) {
        ids.push_back(crowd.AddAgent(RingPoint(i, false), NavAgentParams{}));
        crowd.SetDestination(ids.back(), RingPoint(i, true));
    }
    for (auto _ : state) {
        crowd.Update(kDt);
        for (int i = 0; i < kAgents; ++i) {
            const Vec3 p = crowd.Position(ids[i]), t = RingPoint(i, far[i]);
            // Squared distance on the ground plane, so height is ignored and no root is needed.
            // Within 1 m the agent turns back, which keeps the crowd walking however long the run
            // lasts.
            if ((p.x - t.x) * (p.x - t.x) + (p.z - t.z) * (p.z - t.z) < 1.0f) {
                far[i] = !far[i];
                crowd.SetDestination(ids[i], RingPoint(i, far[i]));
            }
        }
    }
}
BENCHMARK(BM_CrowdUpdate50_Wrapper)->Unit(benchmark::kMicrosecond);

// The same agents, parameters and targeting done on dtCrowd directly.
void BM_CrowdUpdate50_RawDetour(benchmark::State& state) {
    NavMesh::Impl& m = SharedMesh()->Internal();
    dtCrowd* crowd = dtAllocCrowd();
    // Room for 128 agents with radii up to 1 m, which covers the 50 agents of radius 0.5 added
    // below.
    crowd->init(128, 1.0f, m.mesh.get());
    // The agents use filter 0 because the value-initialized params leave queryFilterType at 0.
    crowd->getEditableFilter(0)->setIncludeFlags(kNavWalkableFlag);
    dtCrowdAgentParams params{};
    params.radius = 0.5f;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    params.collisionQueryRange = 6.0f;
    params.pathOptimizationRange = 15.0f;
    params.separationWeight = 2.0f;
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                         DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    // Half extents: the search box around a target is 2 m wide and deep and 4 m high.
    const float extents[3] = {1, 2, 1};
    auto request = [&](int idx, const Vec3& target) {
        dtPolyRef ref = 0;
        float nearest[3];
        // Detour takes a move target as a polygon reference plus a point on it, so the ring point
        // is first snapped to the mesh.
        m.query->findNearestPoly(NavPtr(target), extents, &m.filter, &ref, nearest);
        crowd->requestMoveTarget(idx, ref, nearest);
    };
    std::vector<int> idx;
    std::vector<bool> far(kAgents, true);
    for (int i = 0; i < kAgents; ++i) {
        idx.push_back(crowd->addAgent(NavPtr(RingPoint(i, false)), &params));
        request(idx.back(), RingPoint(i, true));
    }
    for (auto _ : state) {
        crowd->update(kDt, nullptr);
        for (int i = 0; i < kAgents; ++i) {
            // Points into the crowd's own agent record, so it is fetched after the update. Index 0
            // is x and 2 is z, giving the same ground-plane test as the wrapper's loop, also
            // inside the timed region.
            const float* p = crowd->getAgent(idx[i])->npos;
            const Vec3 t = RingPoint(i, far[i]);
            if ((p[0] - t.x) * (p[0] - t.x) + (p[2] - t.z) * (p[2] - t.z) < 1.0f) {
                far[i] = !far[i];
                request(idx[i], RingPoint(i, far[i]));
            }
        }
    }
    // Frees the crowd only; the mesh it walked on belongs to SharedMesh and stays usable for later
    // benchmarks.
    dtFreeCrowd(crowd);
}
BENCHMARK(BM_CrowdUpdate50_RawDetour)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace engine

BENCHMARK_MAIN();
