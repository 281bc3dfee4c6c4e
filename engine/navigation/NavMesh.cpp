/*
 * Turns triangle geometry into a single-tile Detour mesh through Recast and answers path,
 * nearest-point and raycast queries on it. `Build` validates its input, hashes it, looks for a
 * cache file under that hash and runs the Recast steps when none fits. Cached and freshly built
 * bytes both go through `FromData`, which checks the block and sets up the live mesh, query and
 * filter, so both sources meet the same checks. Failures come back as text in the result. The
 * const query methods share one `dtNavMeshQuery` whose search nodes change during a path search,
 * so calls on one mesh must not overlap between threads.
 */
#include "engine/navigation/NavMesh.h"

#include <Recast.h>
#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/navigation/NavInternal.h"

namespace engine {
namespace {

// Bumped whenever the build pipeline or the data layout changes, so old cache files miss.
constexpr std::uint32_t kFormatVersion = 1;
constexpr char kMagic[4] = {'Q', 'M', 'N', 'V'};
// Beyond this many cells per side a single-tile build takes too much memory; the caller should
// raise the cell size instead.
constexpr int kMaxGridSide = 2048;
// Size of the search node pool. A search that runs out of nodes still returns the route to the
// best polygon it reached, which `FindPath` reports as Partial.
constexpr int kQueryNodes = 2048;
// A route crossing more polygons than this is cut off after the first 512, so its last polygon is
// not the goal and `FindPath` calls it Partial.
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 512;

// The settings are stored and hashed as raw bytes. The check below covers the size only, so a new
// field has to be a float too, and adding one changes the header layout, which calls for a new
// `kFormatVersion`.
constexpr std::size_t kSettingsFloats = sizeof(NavBuildSettings) / sizeof(float);
static_assert(sizeof(NavBuildSettings) == kSettingsFloats * sizeof(float), "settings are plain floats");

// Copied to and from the byte block as it lies in memory, so field order, padding and byte order
// are all part of the format.
struct DataHeader {
    char magic[4];
    std::uint32_t version;
    // Identifies the geometry and settings the mesh came from; `Build` compares it with the hash
    // of its own input.
    std::uint64_t hash;
    // Covers the Detour bytes after the header, not the header itself.
    std::uint64_t detourChecksum;
    std::uint32_t detourSize;
    float settings[kSettingsFloats];
};

// Running hash: each byte is mixed in and the state carries over, so several calls give the same
// result as one call on the joined bytes. Order matters, and the multiplication relies on unsigned
// wrap-around.
struct Fnv64 {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    // Hashes the object's memory, so `T` must have no padding bytes, whose content is unspecified.
    template <class T>
    void Value(const T& v) { Bytes(&v, sizeof v); }
};

std::string Fmt(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g)", v.x, v.y, v.z);
    return buf;
}

// Collects Recast's error messages so a failed build can say why.
class BuildContext : public rcContext {
public:
    BuildContext() : rcContext(true) {}
    std::string messages;

protected:
    // Warnings are kept along with errors. The text reaches the caller only when a step fails and
    // `fail` appends it.
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_PROGRESS) return;
        if (!messages.empty()) messages += "; ";
        messages.append(msg, static_cast<std::size_t>(len));
    }
};

// The free function is part of the type, so the pointers below need no stored deleter, and each
// early return in `Build` releases the Recast objects made so far.
template <class T, void (*Free)(T*)>
struct RcDeleter {
    void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr = std::unique_ptr<rcHeightfield, RcDeleter<rcHeightfield, rcFreeHeightField>>;
using CompactPtr = std::unique_ptr<rcCompactHeightfield, RcDeleter<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContourPtr = std::unique_ptr<rcContourSet, RcDeleter<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, RcDeleter<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr = std::unique_ptr<rcPolyMeshDetail, RcDeleter<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

// Returns an empty string when all settings pass, otherwise a message about the first bad one.
// `Build` relies on it before dividing by the cell sizes, and `FromData` applies it to stored
// settings.
std::string ValidateSettings(const NavBuildSettings& s) {
    struct Check {
        const char* name;
        float value;
        bool ok;
        const char* rule;
    };
    const Check checks[] = {
        {"cellSize", s.cellSize, s.cellSize > 0, "> 0"},
        {"cellHeight", s.cellHeight, s.cellHeight > 0, "> 0"},
        {"agentRadius", s.agentRadius, s.agentRadius >= 0, ">= 0"},
        {"agentHeight", s.agentHeight, s.agentHeight > 0, "> 0"},
        {"agentMaxClimb", s.agentMaxClimb, s.agentMaxClimb >= 0, ">= 0"},
        {"agentMaxSlope", s.agentMaxSlope, s.agentMaxSlope > 0 && s.agentMaxSlope < 90, "between 0 and 90 degrees"},
        {"regionMinSize", s.regionMinSize, s.regionMinSize >= 0, ">= 0"},
        {"regionMergeSize", s.regionMergeSize, s.regionMergeSize >= 0, ">= 0"},
        {"edgeMaxLength", s.edgeMaxLength, s.edgeMaxLength >= 0, ">= 0"},
        {"edgeMaxError", s.edgeMaxError, s.edgeMaxError >= 0, ">= 0"},
        {"detailSampleDistance", s.detailSampleDistance, s.detailSampleDistance >= 0, ">= 0"},
        {"detailSampleMaxError", s.detailSampleMaxError, s.detailSampleMaxError >= 0, ">= 0"},
    };
    for (const Check& c : checks) {
        // The finite test is needed besides the rule because infinity would pass a check such as
        // `> 0`.
        if (!std::isfinite(c.value) || !c.ok) {
            std::ostringstream out;
            out << "navigation build setting " << c.name << " must be " << c.rule << " (got " << c.value << ")";
            return out.str();
        }
    }
    return {};
}

// Returns an empty string for usable geometry. `Build` depends on this when it takes the address
// of the first vertex and looks up vertices by index without further checks.
std::string ValidateGeometry(const NavGeometry& g) {
    if (g.indices.empty() || g.vertices.empty()) return "navigation geometry has no triangles";
    if (g.indices.size() % 3 != 0) {
        return "navigation geometry has " + std::to_string(g.indices.size()) +
               " indices, which is not a whole number of triangles";
    }
    for (std::size_t i = 0; i < g.vertices.size(); ++i) {
        const Vec3& v = g.vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return "navigation geometry vertex " + std::to_string(i) + " is not a finite position";
        }
    }
    for (std::size_t i = 0; i < g.indices.size(); ++i) {
        // With 4 vertices the highest valid index is 3. A bad value at index position 7 is
        // reported as triangle 2, since 7 / 3 rounds down.
        if (g.indices[i] >= g.vertices.size()) {
            return "navigation geometry triangle " + std::to_string(i / 3) + " uses vertex " +
                   std::to_string(g.indices[i]) + " but there are only " + std::to_string(g.vertices.size()) +
                   " vertices";
        }
    }
    return {};
}

// The hash is the file name, so changed geometry or settings look for a different file instead of
// overwriting the old one.
std::filesystem::path CachePath(const NavCacheOptions& cache, std::uint64_t hash) {
    char name[40];
    std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(hash));
    return std::filesystem::path(cache.directory) / name;
}

std::uint64_t Checksum(const std::uint8_t* p, std::size_t n) {
    Fnv64 f;
    f.Bytes(p, n);
    return f.h;
}

// Lays out the header followed directly by the Detour bytes, the form `FromData` expects. The size
// fits the 32-bit field because `Build` gets it from Detour as an int.
std::vector<std::uint8_t> Serialize(const NavBuildSettings& settings, std::uint64_t hash, const std::uint8_t* detour,
                                    std::size_t size) {
    DataHeader h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.version = kFormatVersion;
    h.hash = hash;
    h.detourChecksum = Checksum(detour, size);
    h.detourSize = static_cast<std::uint32_t>(size);
    std::memcpy(h.settings, &settings, sizeof settings);
    std::vector<std::uint8_t> out(sizeof h + size);
    std::memcpy(out.data(), &h, sizeof h);
    std::memcpy(out.data() + sizeof h, detour, size);
    return out;
}

}  // namespace

// `size.x` runs along x and `size.y` along z, at the height of `c`. A size of (4, 2) around the
// origin spans x -2 to 2 and z -1 to 1. The winding makes both triangles face up.
void NavGeometry::AddPlane(const Vec3& c, const Vec2& size) {
    const auto base = static_cast<std::uint32_t>(vertices.size());
    const float hx = size.x * 0.5f, hz = size.y * 0.5f;
    vertices.insert(vertices.end(), {c + Vec3(-hx, 0, -hz), c + Vec3(hx, 0, -hz), c + Vec3(hx, 0, hz),
                                     c + Vec3(-hx, 0, hz)});
    indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// `e` holds half sizes. Corners are rotated about the box centre before being moved to `c`.
void NavGeometry::AddBox(const Vec3& c, const Vec3& e, const Quat& rotation) {
    const auto base = static_cast<std::uint32_t>(vertices.size());
    // Bits 0, 1 and 2 of `i` choose the positive side on x, y and z, so corner 5 is (+x, -y, +z).
    // `kFaces` depends on this numbering.
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner((i & 1) ? e.x : -e.x, (i & 2) ? e.y : -e.y, (i & 4) ? e.z : -e.z);
        vertices.push_back(c + rotation * corner);
    }
    // Outward-facing quads as corner-index quadruples.
    static constexpr std::uint32_t kFaces[6][4] = {
        {0, 4, 6, 2}, {1, 3, 7, 5},  // -x, +x
        {0, 1, 5, 4}, {2, 6, 7, 3},  // -y, +y
        {0, 2, 3, 1}, {4, 5, 7, 6},  // -z, +z
    };
    // Each quad is split along its first and third corner. With `base` 8, the first face gives
    // triangles 8, 12, 14 and 8, 14, 10.
    for (const auto& f : kFaces) {
        indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2], base + f[0], base + f[2], base + f[3]});
    }
}

// The appended indices are shifted past the vertices already here: with 4 present, index 2 of
// `other` becomes 6.
void NavGeometry::Append(const NavGeometry& other) {
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (std::uint32_t i : other.indices) indices.push_back(base + i);
}

// The counts go in ahead of each array so bytes cannot move from one array to the other and leave
// the hash unchanged. The hash follows the exact data: the same shape with reordered vertices or
// triangles counts as different content.
std::uint64_t NavMesh::ContentHash(const NavGeometry& geometry, const NavBuildSettings& settings) {
    Fnv64 f;
    f.Value(kFormatVersion);
    f.Value(static_cast<std::uint64_t>(geometry.vertices.size()));
    f.Bytes(geometry.vertices.data(), geometry.vertices.size() * sizeof(Vec3));
    f.Value(static_cast<std::uint64_t>(geometry.indices.size()));
    f.Bytes(geometry.indices.data(), geometry.indices.size() * sizeof(std::uint32_t));
    f.Bytes(&settings, sizeof settings);
    return f.h;
}

NavMesh::NavMesh(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying `impl_` needs the complete `Impl` type with its Detour deleters.
NavMesh::~NavMesh() = default;

// Each check makes the next one possible: length before reading the header, marker and version
// before trusting its layout, size and checksum before handing bytes to Detour. On failure `error`
// is set and no mesh is returned.
NavBuildResult NavMesh::FromData(const std::vector<std::uint8_t>& data) {
    NavBuildResult r;
    DataHeader h{};
    if (data.size() < sizeof h) {
        r.error = "navigation data is too short (" + std::to_string(data.size()) + " bytes)";
        return r;
    }
    std::memcpy(&h, data.data(), sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) {
        r.error = "navigation data does not start with the navigation mesh marker";
        return r;
    }
    if (h.version != kFormatVersion) {
        r.error = "navigation data has format version " + std::to_string(h.version) + ", expected " +
                  std::to_string(kFormatVersion);
        return r;
    }
    const std::uint8_t* detour = data.data() + sizeof h;
    // The size comparison comes first so that the checksum never reads past the end of `data`. The
    // subtraction cannot wrap, as the length was checked above.
    if (h.detourSize != data.size() - sizeof h || Checksum(detour, h.detourSize) != h.detourChecksum) {
        r.error = "navigation data is truncated or damaged";
        return r;
    }
    NavBuildSettings loaded;
    std::memcpy(&loaded, h.settings, sizeof loaded);
    auto impl = std::make_unique<Impl>();
    impl->settings = loaded;
    // The checksum does not cover the header, so the settings are checked on their own; `Raycast`
    // later sizes its search box from them.
    if (std::string bad = ValidateSettings(impl->settings); !bad.empty()) {
        r.error = "navigation data holds bad settings: " + bad;
        return r;
    }
    impl->hash = h.hash;
    impl->data = data;

    // Detour gets its own copy because it writes polygon links into the tile memory, while
    // `impl->data` must stay as it was stored. `dtAlloc` is required since the mesh will release
    // the block with `dtFree`.
    auto* tile = static_cast<unsigned char*>(dtAlloc(h.detourSize, DT_ALLOC_PERM));
    if (tile == nullptr) {
        r.error = "out of memory loading navigation data";
        return r;
    }
    std::memcpy(tile, detour, h.detourSize);
    impl->mesh.reset(dtAllocNavMesh());
    // `DT_TILE_FREE_DATA` hands the block to the mesh, but only if `init` succeeds, so the failure
    // branch frees it itself.
    if (!impl->mesh || dtStatusFailed(impl->mesh->init(tile, static_cast<int>(h.detourSize), DT_TILE_FREE_DATA))) {
        dtFree(tile);
        r.error = "navigation data is not a valid mesh for this version of the engine";
        return r;
    }
    impl->query.reset(dtAllocNavMeshQuery());
    // The query keeps a plain pointer to the mesh. `Impl` declares `query` after `mesh`, so it is
    // destroyed first.
    if (!impl->query || dtStatusFailed(impl->query->init(impl->mesh.get(), kQueryNodes))) {
        r.error = "could not set up navigation queries";
        return r;
    }
    // The cast picks the public const overload of `getTile`; the non-const one is private. `Build`
    // makes a single tile, found at index 0.
    const dtMeshTile* t = static_cast<const dtNavMesh*>(impl->mesh.get())->getTile(0);
    if (t == nullptr || t->header == nullptr) {
        r.error = "navigation data holds no mesh tile";
        return r;
    }
    impl->polygonCount = t->header->polyCount;
    impl->boundsMin = NavVec(t->header->bmin);
    impl->boundsMax = NavVec(t->header->bmax);
    // A polygon passes when it carries at least one included flag, so polygons with flags 0 are
    // invisible to queries.
    impl->filter.setIncludeFlags(kNavWalkableFlag);
    impl->filter.setExcludeFlags(0);
    r.mesh = std::shared_ptr<NavMesh>(new NavMesh(std::move(impl)));
    return r;
}

// Cache trouble never fails the build by itself: an unusable or unwritable file ends up in
// `cacheWarning`, and the mesh is built from the geometry. The order of the Recast steps matters,
// as each consumes what the previous one left.
NavBuildResult NavMesh::Build(const NavGeometry& geometry, const NavBuildSettings& s, const NavCacheOptions& cache) {
    NavBuildResult r;
    if (std::string bad = ValidateSettings(s); !bad.empty()) {
        r.error = bad;
        return r;
    }
    if (std::string bad = ValidateGeometry(geometry); !bad.empty()) {
        r.error = bad;
        return r;
    }
    const std::uint64_t hash = ContentHash(geometry, s);

    std::filesystem::path cachePath;
    if (!cache.directory.empty()) {
        cachePath = CachePath(cache, hash);
        std::ifstream in(cachePath, std::ios::binary);
        if (in) {
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            NavBuildResult cached = FromData(bytes);
            // The hash in the header is compared as well as the name, so a file that was copied or
            // renamed to this path is not taken for a match.
            if (cached && cached.mesh->impl_->hash == hash) {
                cached.fromCache = true;
                return cached;
            }
            r.cacheWarning = "ignored navigation cache file " + cachePath.string() + ": " +
                             (cached ? std::string("it belongs to other geometry") : cached.error);
        }
    }

    const int nv = static_cast<int>(geometry.vertices.size());
    const int nt = static_cast<int>(geometry.TriangleCount());
    // Recast reads the vertices as a flat float array, which needs `Vec3` to be three tightly
    // packed floats.
    const float* verts = &geometry.vertices[0].x;
    std::vector<int> tris(geometry.indices.begin(), geometry.indices.end());

    float boundsMin[3], boundsMax[3];
    rcCalcBounds(verts, nv, boundsMin, boundsMax);
    const Vec3 bmin = NavVec(boundsMin), bmax = NavVec(boundsMax);
    // Only x and z count here; a perfectly flat floor has no y extent and is fine.
    if (bmax.x - bmin.x < s.cellSize || bmax.z - bmin.z < s.cellSize) {
        r.error = "navigation geometry is degenerate: its extent " + Fmt(bmin) + " to " + Fmt(bmax) +
                  " is narrower than one cell (" + std::to_string(s.cellSize) + " m)";
        return r;
    }
    // Keep the grid honest; a huge level at a tiny cell size would otherwise exhaust memory.
    const double gw = std::ceil((bmax.x - bmin.x) / s.cellSize), gh = std::ceil((bmax.z - bmin.z) / s.cellSize);
    // At a cell size of 0.1 m, a 300 m level needs about 3000 cells and is refused; at 0.2 m it
    // needs about 1500 and passes. The test uses doubles so that a huge span is rejected before it
    // becomes an int grid size.
    if (gw > kMaxGridSide || gh > kMaxGridSide) {
        r.error = "navigation geometry spans " + std::to_string(static_cast<long long>(gw)) + " x " +
                  std::to_string(static_cast<long long>(gh)) + " cells, more than " + std::to_string(kMaxGridSide) +
                  " per side; raise cellSize";
        return r;
    }
    // Walkability is decided here rather than by Recast so that either winding works.
    std::vector<unsigned char> areas(static_cast<std::size_t>(nt), RC_NULL_AREA);
    // `|n.y| / len` is the cosine of a triangle's slope. With a limit of 45 degrees `minUp` is
    // about 0.707, so a 30 degree slope (0.866) is walkable and a 60 degree one (0.5) is not.
    const float minUp = std::cos(glm::radians(s.agentMaxSlope));
    int degenerate = 0, walkable = 0;
    for (int i = 0; i < nt; ++i) {
        const Vec3& a = geometry.vertices[static_cast<std::size_t>(tris[3 * i])];
        const Vec3 n = glm::cross(geometry.vertices[static_cast<std::size_t>(tris[3 * i + 1])] - a,
                                  geometry.vertices[static_cast<std::size_t>(tris[3 * i + 2])] - a);
        const float len = glm::length(n);
        // `len` is twice the triangle's area. Written as a negation so that NaN also counts as
        // degenerate; such triangles keep `RC_NULL_AREA`.
        if (!(len > 1e-9f)) {
            ++degenerate;
            continue;
        }
        // The absolute value also marks down-facing triangles, such as the underside of a ceiling.
        if (std::abs(n.y) / len >= minUp) {
            areas[static_cast<std::size_t>(i)] = RC_WALKABLE_AREA;
            ++walkable;
        }
    }
    if (degenerate == nt) {
        r.error = "navigation geometry is degenerate: all " + std::to_string(nt) + " triangles have zero area";
        return r;
    }
    if (walkable == 0) {
        r.error = "navigation geometry has no surface flatter than agentMaxSlope (" +
                  std::to_string(s.agentMaxSlope) + " degrees)";
        return r;
    }

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Height and radius round up and climb rounds down, so rounding never lets an agent through
    // where it would not fit. With 0.3 m cell height, height 2.0 becomes 7 cells and climb 0.4
    // becomes 1; with 0.2 m cells, radius 0.5 becomes 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
    // A result of 0 turns off the splitting of long edges.
    cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / s.cellSize);
    cfg.maxSimplificationError = s.edgeMaxError;
    // The region sizes are side lengths in cells, while Recast wants areas: 8 becomes 64 cells.
    cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
    cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    // The distance is given in cells: 6 at a cell size of 0.2 m samples every 1.2 m. Below 0.9
    // cells the extra height sampling is switched off.
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : s.cellSize * s.detailSampleDistance;
    cfg.detailSampleMaxError = s.cellHeight * s.detailSampleMaxError;
    rcVcopy(cfg.bmin, boundsMin);
    rcVcopy(cfg.bmax, boundsMax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    BuildContext ctx;
    // Returns a copy of `r`, so a cache warning noted earlier travels with the error.
    auto fail = [&](const char* step) {
        r.error = std::string("navigation mesh build failed at ") + step;
        if (!ctx.messages.empty()) r.error += ": " + ctx.messages;
        return r;
    };

    HeightfieldPtr solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        return fail("the height field");
    }
    if (!rcRasterizeTriangles(&ctx, verts, nv, tris.data(), areas.data(), nt, *solid, cfg.walkableClimb)) {
        return fail("rasterizing");
    }
    // This filter can make spans walkable again, so it runs before the two that take away ledges
    // and places with too little headroom; otherwise it could undo their work.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    CompactPtr chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
        return fail("the compact height field");
    }
    // The compact field replaces the solid one, which is released now to keep peak memory down.
    solid.reset();
    // Shrinks the walkable area by the agent radius, so that queries can treat the agent as a
    // point. It has to happen before regions are formed from that area.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("eroding by the agent radius");
    // `rcBuildRegions` grows its regions from this field and fails without it. Its 0 argument is
    // the border size, which a single tile does not need.
    if (!rcBuildDistanceField(&ctx, *chf)) return fail("the distance field");
    if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("regions");

    ContourPtr cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
        return fail("contours");
    }
    PolyMeshPtr pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("polygons");
    // Recast does not treat an empty result as an error, so it is caught here with a reason the
    // caller can act on.
    if (pmesh->npolys == 0) {
        r.error = "navigation mesh build found no walkable area: every surface is too small, too low under "
                  "something (agentHeight " + std::to_string(s.agentHeight) + ") or too narrow for agentRadius " +
                  std::to_string(s.agentRadius);
        return r;
    }
    DetailPtr dmesh(rcAllocPolyMeshDetail());
    // Takes surface heights from `chf`, which is why the compact field is kept until this point.
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
        return fail("the detail mesh");
    }
    // Recast leaves the flags at 0, and the query filter would then reject every polygon.
    for (int i = 0; i < pmesh->npolys; ++i) {
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kNavWalkableFlag : 0;
    }

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // These three are in world units, unlike the cell counts in `cfg`.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    // Lets box searches such as `findNearestPoly` skip most polygons instead of testing each in
    // turn.
    params.buildBvTree = true;
    unsigned char* navData = nullptr;
    int navSize = 0;
    if (!dtCreateNavMeshData(&params, &navData, &navSize)) {
        r.error = "navigation mesh build failed writing the mesh data (" + std::to_string(pmesh->nverts) +
                  " vertices, " + std::to_string(pmesh->npolys) + " polygons; a single mesh holds at most 65535 vertices)";
        return r;
    }
    std::vector<std::uint8_t> bytes = Serialize(s, hash, navData, static_cast<std::size_t>(navSize));
    dtFree(navData);

    NavBuildResult built = FromData(bytes);
    if (!built) {
        r.error = "navigation mesh build produced unusable data: " + built.error;
        return r;
    }
    // `built` is a new result, so a warning about a rejected cache file has to be carried over.
    built.cacheWarning = r.cacheWarning;
    if (!cachePath.empty()) {
        // Write then rename, so a crash mid-write never leaves a half file under the real name.
        std::error_code ec;
        std::filesystem::create_directories(cachePath.parent_path(), ec);
        std::filesystem::path temp = cachePath;
        temp += ".tmp";
        bool ok = false;
        {
            // The enclosing block closes the stream before the rename, which Windows may refuse
            // for an open file.
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            if (out) {
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                ok = static_cast<bool>(out.flush());
            }
        }
        if (ok) std::filesystem::rename(temp, cachePath, ec);
        // `rename` resets `ec`, so an error from `create_directories` matters only if the file
        // could not be opened either. The mesh is returned in any case.
        if (!ok || ec) {
            std::filesystem::remove(temp, ec);
            if (!built.cacheWarning.empty()) built.cacheWarning += "; ";
            built.cacheWarning += "could not write navigation cache file " + cachePath.string();
        }
    }
    return built;
}

// Snaps both ends to the mesh, finds the chain of polygons between them, then pulls a straight
// line through that chain to get the corners. If either end has no polygon within the search box,
// the path comes back without corners.
NavPath NavMesh::FindPath(const Vec3& start, const Vec3& end, const Vec3& searchExtents) const {
    NavPath path;
    Impl& m = *impl_;
    dtPolyRef startRef = 0, endRef = 0;
    float startPos[3], endPos[3];
    m.query->findNearestPoly(NavPtr(start), NavPtr(searchExtents), &m.filter, &startRef, startPos);
    m.query->findNearestPoly(NavPtr(end), NavPtr(searchExtents), &m.filter, &endRef, endPos);
    if (startRef == 0 || endRef == 0) return path;

    dtPolyRef polys[kMaxPathPolys];
    int npolys = 0;
    m.query->findPath(startRef, endRef, startPos, endPos, &m.filter, polys, &npolys, kMaxPathPolys);
    if (npolys == 0) return path;
    path.status = NavPathStatus::Complete;
    // The search stopped short of the goal, so the end moves to the point of the last reached
    // polygon closest to it. Without that, the corners would aim at a place outside the chain.
    if (polys[npolys - 1] != endRef) {
        path.status = NavPathStatus::Partial;
        m.query->closestPointOnPoly(polys[npolys - 1], endPos, endPos, nullptr);
    }
    float corners[kMaxCorners * 3];
    int ncorners = 0;
    m.query->findStraightPath(startPos, endPos, polys, npolys, corners, nullptr, nullptr, &ncorners, kMaxCorners);
    path.corners.reserve(static_cast<std::size_t>(ncorners));
    for (int i = 0; i < ncorners; ++i) {
        path.corners.push_back(NavVec(corners + 3 * i));
        // Length is the sum over corner pairs: (0,0,0), (3,0,0), (3,0,4) gives 3 + 4 = 7.
        if (i > 0) path.length += glm::distance(path.corners[static_cast<std::size_t>(i - 1)], path.corners.back());
    }
    return path;
}

std::optional<NavSample> NavMesh::SamplePosition(const Vec3& point, float maxDistance) const {
    // The negated comparison rejects NaN along with zero and negative distances.
    if (!(maxDistance > 0) || !std::isfinite(maxDistance)) return std::nullopt;
    Impl& m = *impl_;
    const Vec3 extents(maxDistance);
    dtPolyRef ref = 0;
    float nearest[3];
    m.query->findNearestPoly(NavPtr(point), NavPtr(extents), &m.filter, &ref, nearest);
    if (ref == 0) return std::nullopt;
    NavSample sample{NavVec(nearest), glm::distance(point, NavVec(nearest))};
    // Detour searches a box, whose corners lie farther away than `maxDistance`. With a limit of 1,
    // a point off by 0.9 on both x and z is inside the box but about 1.27 away, so it is dropped.
    if (sample.distance > maxDistance) return std::nullopt;
    return sample;
}

// Returns nullopt when `from` is not near the mesh, which differs from a result without a hit,
// where the way to `to` is clear.
std::optional<NavRaycastHit> NavMesh::Raycast(const Vec3& from, const Vec3& to) const {
    Impl& m = *impl_;
    // The mesh edge lies about one agent radius in from walls, so a start right at a wall is still
    // found; the extra cell allows for rounding.
    const Vec3 extents(m.settings.agentRadius + m.settings.cellSize, m.settings.agentHeight, m.settings.agentRadius + m.settings.cellSize);
    dtPolyRef ref = 0;
    float start[3];
    m.query->findNearestPoly(NavPtr(from), NavPtr(extents), &m.filter, &ref, start);
    if (ref == 0) return std::nullopt;
    float t = 0, normal[3] = {0, 0, 0};
    dtPolyRef polys[kMaxPathPolys];
    int npolys = 0;
    m.query->raycast(ref, start, NavPtr(to), &m.filter, &t, normal, polys, &npolys, kMaxPathPolys);
    NavRaycastHit hit;
    // Detour reports `FLT_MAX` when the ray reaches its end without meeting a mesh edge.
    if (t == FLT_MAX) {
        hit.position = to;
        return hit;
    }
    hit.hit = true;
    hit.fraction = t;
    // `t` is measured from the snapped start, not from `from`: with the start at x 0, `to` at x 10
    // and `t` 0.25, the hit is at x 2.5. The height is interpolated along the line, not taken from
    // the surface.
    hit.position = NavVec(start) + (to - NavVec(start)) * t;
    hit.normal = NavVec(normal);
    return hit;
}

// The whole block including its header, so it can be stored and passed to `FromData` again. The
// reference is valid as long as this mesh lives.
const std::vector<std::uint8_t>& NavMesh::Data() const { return impl_->data; }
int NavMesh::PolygonCount() const { return impl_->polygonCount; }
Vec3 NavMesh::BoundsMin() const { return impl_->boundsMin; }
Vec3 NavMesh::BoundsMax() const { return impl_->boundsMax; }
const NavBuildSettings& NavMesh::Settings() const { return impl_->settings; }

}  // namespace engine
