// The arena, on this engine's own components and frame: an 80 x 80 m floor, 200 static
// 1 x 2 x 1 m boxes, the navigation mesh built from them, N agents (capsule colliders, crowd
// steering) cycling through 6 waypoints each, and every frame one ray per agent at the player's
// chest plus one ray of the player's ahead. 60 frames per second, one physics step per frame,
// 240 warm-up frames, then FRAMES timed frames.
//
//   bench_arena N [FRAMES] [--norays] [--export FILE]
//
// Prints "ours N=... us_per_frame=..." (wall time inside the process) and the peak resident
// memory. `--export` writes the mesh's ground polygons, the agents' starts and waypoints and the
// box centres as JSON, so the peer walks the same mesh to the same points.
#include <DetourNavMesh.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/navigation/NavInternal.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"

namespace {

using engine::GameObject;
using engine::Vec3;

// Lies inside the player's box, which main centres at (0, 0.9, -38) and which reaches from y = 0
// to 1.8.
const Vec3 kPlayerChest{0, 1.2f, -38};
// The box's front face is at z = -37.6, so the player's ray starts 0.1 m outside its own collider.
const Vec3 kPlayerEye{0, 1.5f, -37.5f};
// Four simulated seconds, in which the agents start and get moving before timing begins.
constexpr int kWarmup = 240;

// Each ray lands in one of three outcomes, so rays = hitPlayer + hitOther + misses; arrivals are
// counted separately.
struct Counts {
    long rays = 0, hitPlayer = 0, hitOther = 0, misses = 0, arrivals = 0;
};

Counts g_counts;
bool g_rays = true;

// Classifies what the ray reports within 100 m; a box or another agent in the way counts as
// hitOther.
void CountRay(engine::Engine& e, const Vec3& from, const Vec3& dir, const engine::GameObject* player) {
    auto hit = engine::Physics::Raycast(e, from, dir, 100.0f);
    ++g_counts.rays;
    if (!hit) ++g_counts.misses;
    else if (hit->gameObject() == player) ++g_counts.hitPlayer;
    else ++g_counts.hitOther;
}

// main fills the fields after adding the component and before the first tick. Start reads
// waypoints[0] and Update wraps at 6, so six waypoints are required.
class ArenaAgent : public engine::Component {
public:
    std::vector<Vec3> waypoints;
    int next = 0;
    engine::NavMeshAgent* agent = nullptr;
    const GameObject* player = nullptr;

    void Start() override { agent->SetDestination(waypoints[0]); }
    void Update() override {
        const Vec3 pos = transform().position();
        const float dx = pos.x - waypoints[static_cast<std::size_t>(next)].x;
        const float dz = pos.z - waypoints[static_cast<std::size_t>(next)].z;
        // Arrival is judged on the ground plane, within 1 m (squared, so no root is needed);
        // height is ignored.
        if (dx * dx + dz * dz < 1.0f) {
            // After waypoint 5 the route returns to 0, so agents keep walking however many frames
            // are asked for.
            next = (next + 1) % 6;
            agent->SetDestination(waypoints[static_cast<std::size_t>(next)]);
            ++g_counts.arrivals;
        }
        if (!g_rays) return;
        const Vec3 chest = pos + Vec3(0, 1.4f, 0);
        Vec3 dir = kPlayerChest - chest;
        const float length = glm::length(dir);
        // Too short to normalise: dividing by a length near zero would give a useless direction.
        if (length < 1e-3f) return;
        dir /= length;
        // Starting 0.6 m along the ray clears the agent's own capsule, whose radius is 0.4 m.
        CountRay(engine(), chest + dir * 0.6f, dir, player);
    }
};

class ArenaPlayer : public engine::Component {
public:
    void Update() override {
        if (g_rays) CountRay(engine(), kPlayerEye, Vec3(0, 0, 1), &gameObject());
    }
};

// Reads the kernel's high-water mark of resident memory, a Linux facility. Gives 0 when the file
// or its line is absent. stol skips the blanks after the label and stops at the unit.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::string Json3(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%.4f,%.4f,%.4f]", v.x, v.y, v.z);
    return buf;
}

// Flattens the tiled mesh into one vertex list, with polygons as indices into it. Vertices are
// written even when no kept polygon uses them, so the indices need no remapping.
void Export(const std::string& file, const engine::NavMesh& mesh, const std::vector<Vec3>& boxes,
            const std::vector<Vec3>& starts, const std::vector<std::vector<Vec3>>& waypoints) {
    const dtNavMesh& m = *mesh.Internal().mesh;
    std::string verts, polys;
    int base = 0;
    for (int i = 0; i < m.getMaxTiles(); ++i) {
        const dtMeshTile* tile = m.getTile(i);
        // Unused tile slots have no header and add nothing to the index offset.
        if (!tile || !tile->header) continue;
        for (int v = 0; v < tile->header->vertCount; ++v)
            verts += (verts.empty() ? "" : ",") + Json3(engine::NavVec(&tile->verts[v * 3]));
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
            float y = 0;
            for (int k = 0; k < poly.vertCount; ++k) y += tile->verts[poly.verts[k] * 3 + 1];
            // The mean corner height tells the surfaces apart: the floor's top is at 0 and box
            // tops are at 2 m.
            if (y / poly.vertCount > 0.5f) continue;  // box tops: not the ground
            std::string one;
            // Polygon indices are local to their tile. If the first tile has 10 vertices, index 3
            // of the second is written as 13.
            for (int k = 0; k < poly.vertCount; ++k) one += (k ? "," : "") + std::to_string(base + poly.verts[k]);
            polys += (polys.empty() ? "[" : ",[") + one + "]";
        }
        // Advances by the tile's full vertex count, matching what was appended to `verts`.
        base += tile->header->vertCount;
    }
    std::ofstream out(file);
    out << "{\"vertices\":[" << verts << "],\"polygons\":[" << polys << "],\"agents\":[";
    for (std::size_t a = 0; a < starts.size(); ++a) {
        out << (a ? "," : "") << "{\"start\":" << Json3(starts[a]) << ",\"waypoints\":[";
        for (std::size_t w = 0; w < waypoints[a].size(); ++w) out << (w ? "," : "") << Json3(waypoints[a][w]);
        out << "]}";
    }
    out << "],\"boxes\":[";
    for (std::size_t b = 0; b < boxes.size(); ++b) out << (b ? "," : "") << Json3(boxes[b]);
    out << "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_arena N [FRAMES] [--norays] [--export FILE]\n";
        return 2;
    }
    const int n = std::stoi(argv[1]);
    int frames = 600;
    std::string exportFile;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--norays") g_rays = false;
        else if (a == "--export" && i + 1 < argc) exportFile = argv[++i];
        else frames = std::stoi(a);
    }
    engine::Log::SetConsole(false);
    engine::RegisterPhysicsTypes();
    engine::RegisterNavigationTypes();
    // The fixed step equals the 1/60 s passed to Tick, which is what pairs one physics step with
    // each frame.
    engine::Engine e(engine::EngineOptions{.fixedDeltaTime = 1.0 / 60, .seed = 1});
    e.AddSubsystem<engine::PhysicsSystem>(e);
    engine::NavigationOptions navOptions;
    // Leaves 8 places spare above the agent count, with a floor of 128: 50 agents get 128, 500 get
    // 508.
    navOptions.crowd.maxAgents = std::max(128, n + 8);
    auto& nav = e.AddSubsystem<engine::NavigationSystem>(e, navOptions);

    GameObject* floor = e.CreateObject("Floor");
    // Half the 1 m thickness below zero puts the walkable surface at y = 0.
    floor->transform().SetLocalPosition(Vec3(0, -0.5f, 0));
    floor->AddComponent<engine::NavMeshBox>()->size = Vec3(80, 1, 80);
    floor->AddComponent<engine::BoxCollider>()->size = Vec3(80, 1, 80);

    // A fixed seed repeats the layout from run to run. Boxes, starts and waypoints draw from this
    // one generator, so an extra draw anywhere shifts everything after it.
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> across(-38.0f, 38.0f);
    std::vector<Vec3> boxes;
    while (boxes.size() < 200) {
        Vec3 c{across(rng), 1.0f, across(rng)};
        // A rejected position, such as x = 2, z = -35, isn't counted; the loop goes on until 200
        // boxes stand.
        if (std::abs(c.x) < 3 && c.z < -33) continue;  // the player's corner stays clear
        boxes.push_back(c);
        GameObject* box = e.CreateObject("Box");
        box->transform().SetLocalPosition(c);
        box->AddComponent<engine::NavMeshBox>()->size = Vec3(1, 2, 1);
        box->AddComponent<engine::BoxCollider>()->size = Vec3(1, 2, 1);
    }
    GameObject* player = e.CreateObject("Player");
    player->transform().SetLocalPosition(Vec3(0, 0.9f, -38));
    player->AddComponent<engine::BoxCollider>()->size = Vec3(0.8f, 1.8f, 0.8f);
    player->AddComponent<ArenaPlayer>();

    // Comes after the floor and boxes, whose NavMeshBox parts shape the mesh, and before the
    // agents, whose points are sampled from it.
    nav.EnsureMesh();
    const engine::NavMesh* mesh = nav.mesh();
    if (!mesh) {
        std::cerr << "arena: no navigation mesh: " << nav.lastError() << "\n";
        return 1;
    }
    // Draws random points until one has mesh within 1 m, then returns the position on the mesh
    // rather than the point drawn.
    auto onMesh = [&]() {
        for (;;)
            if (auto s = mesh->SamplePosition(Vec3(across(rng), 0, across(rng)), 1.0f)) return s->position;
    };
    std::vector<Vec3> starts;
    std::vector<std::vector<Vec3>> waypoints;
    for (int i = 0; i < n; ++i) {
        starts.push_back(onMesh());
        waypoints.emplace_back();
        for (int w = 0; w < 6; ++w) waypoints.back().push_back(onMesh());
        GameObject* go = e.CreateObject("Agent");
        go->transform().SetLocalPosition(starts.back());
        auto* cap = go->AddComponent<engine::CapsuleCollider>();
        cap->radius = 0.4f;
        cap->height = 1.8f;
        cap->center = Vec3(0, 0.9f, 0);
        auto* agent = go->AddComponent<engine::NavMeshAgent>();
        agent->radius = 0.4f;
        agent->height = 1.8f;
        agent->speed = 3.5f;
        agent->acceleration = 8.0f;
        auto* logic = go->AddComponent<ArenaAgent>();
        // The agent gets its own copy; the outer list is kept for the export.
        logic->waypoints = waypoints.back();
        logic->agent = agent;
        logic->player = player;
    }
    // Done before the first tick, so writing the file stays out of the timing.
    if (!exportFile.empty()) Export(exportFile, *mesh, boxes, starts, waypoints);

    for (int i = 0; i < kWarmup; ++i) e.Tick(1.0 / 60);
    // Drops the warm-up's rays and arrivals, so the printed totals cover the timed frames.
    g_counts = {};
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) e.Tick(1.0 / 60);
    // Mean over the whole run: 600 frames in 300,000 us print as 500.00. The frame count has to be
    // above zero.
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / frames;
    std::printf("ours N=%d frames=%d us_per_frame=%.2f rays=%ld hit_player=%ld hit_other=%ld miss=%ld arrivals=%ld "
                "polygons=%d peak_rss_kib=%ld\n",
                n, frames, us, g_counts.rays, g_counts.hitPlayer, g_counts.hitOther, g_counts.misses,
                g_counts.arrivals, mesh->PolygonCount(), PeakResidentKiB());
    return 0;
}
