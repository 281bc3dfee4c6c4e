#pragma once
// Navigation mesh: built once from a level's static triangles, then queried for paths, nearest
// points and straight-line walks. Positions are world space, metres, y up.
//
// A mesh is immutable after it is built and is shared (std::shared_ptr) by the crowds that walk
// on it. Queries on one mesh are not thread-safe: they share one search buffer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

/// Static triangles to build a mesh from. Winding does not matter: a triangle whose surface is
/// flatter than the agent's maximum slope is walkable whichever way it faces.
struct NavGeometry {
    std::vector<Vec3> vertices;
    std::vector<std::uint32_t> indices;  ///< three per triangle, into `vertices`

    /// A flat rectangle at height `center.y`, `size.x` by `size.y` metres on x and z.
    void AddPlane(const Vec3& center, const Vec2& size);
    /// A closed box (12 triangles), rotated about its centre.
    void AddBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation = Quat(1, 0, 0, 0));
    /// Appends another set of triangles.
    void Append(const NavGeometry& other);
    std::size_t TriangleCount() const { return indices.size() / 3; }
};

/// How a mesh is built. Lengths are metres, the slope degrees.
struct NavBuildSettings {
    float cellSize = 0.3f;       ///< horizontal voxel size; smaller is finer and slower
    float cellHeight = 0.2f;     ///< vertical voxel size
    float agentRadius = 0.5f;    ///< the mesh keeps this far from walls
    float agentHeight = 2.0f;    ///< minimum free height above a walkable surface
    float agentMaxClimb = 0.4f;  ///< highest step walked up or down
    float agentMaxSlope = 45.0f; ///< steepest walkable surface
    float regionMinSize = 8.0f;  ///< islands smaller than this many cells (per side) are dropped
    float regionMergeSize = 20.0f;
    float edgeMaxLength = 12.0f;
    float edgeMaxError = 1.3f;
    float detailSampleDistance = 6.0f;  ///< in cells
    float detailSampleMaxError = 1.0f;  ///< in cell heights
};

/// Where built meshes are kept between runs. An empty directory means no cache.
struct NavCacheOptions {
    std::string directory;
};

enum class NavPathStatus {
    Complete,  ///< the path ends at the requested end point
    Partial,   ///< the end cannot be reached; the path ends at the nearest reachable point
    Invalid,   ///< start or end is not on the mesh
};

struct NavPath {
    NavPathStatus status = NavPathStatus::Invalid;
    std::vector<Vec3> corners;  ///< start, each turn, end; empty when Invalid
    float length = 0;           ///< along the corners
};

struct NavSample {
    Vec3 position{0};  ///< nearest point on the mesh surface
    float distance = 0;
};

struct NavRaycastHit {
    bool hit = false;   ///< true when a mesh edge blocks the walk before `to`
    Vec3 position{0};   ///< where the walk stops (the end point when nothing blocks it)
    Vec3 normal{0};     ///< horizontal normal of the blocking edge
    float fraction = 1; ///< 0..1 along the segment
};

class NavMesh;

/// Outcome of `NavMesh::Build`: either a mesh or a message saying what was wrong.
struct NavBuildResult {
    std::shared_ptr<NavMesh> mesh;
    std::string error;          ///< empty on success
    bool fromCache = false;
    std::string cacheWarning;   ///< set when a cache file was unreadable or unwritable (the build still succeeded)
    explicit operator bool() const { return mesh != nullptr; }
};

class NavMesh {
public:
    /// Builds a mesh, or loads it from `cache` when a file for the same geometry and settings is
    /// there (and writes one after a fresh build). Never throws; a bad input or a build that gives
    /// no walkable surface returns an error naming the problem.
    static NavBuildResult Build(const NavGeometry& geometry, const NavBuildSettings& settings,
                                const NavCacheOptions& cache = {});
    /// Loads a mesh from bytes written by `Data()`. Returns an error on anything malformed.
    static NavBuildResult FromData(const std::vector<std::uint8_t>& data);

    /// Identifies geometry + settings (and the build's format); the cache file name derives from it.
    static std::uint64_t ContentHash(const NavGeometry& geometry, const NavBuildSettings& settings);

    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    /// Shortest path over the mesh. Start and end snap to the mesh within `searchExtents`
    /// (half sizes of the search box).
    NavPath FindPath(const Vec3& start, const Vec3& end, const Vec3& searchExtents = Vec3(1, 2, 1)) const;
    /// Nearest point on the mesh no farther than `maxDistance` from `point`; empty when none.
    std::optional<NavSample> SamplePosition(const Vec3& point, float maxDistance) const;
    /// Walks the mesh surface from `from` toward `to` in a straight line (heights ignored).
    /// Empty when `from` is not on the mesh.
    std::optional<NavRaycastHit> Raycast(const Vec3& from, const Vec3& to) const;

    /// The serialized mesh (what the cache stores); loading it with `FromData` gives the same mesh.
    const std::vector<std::uint8_t>& Data() const;
    int PolygonCount() const;
    Vec3 BoundsMin() const;
    Vec3 BoundsMax() const;
    const NavBuildSettings& Settings() const;

    struct Impl;
    /// Library-side state for the engine's own navigation code (NavInternal.h); not for game code.
    Impl& Internal() const { return *impl_; }

private:
    explicit NavMesh(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
