#pragma once
// Library-side state of the navigation area. Only engine/navigation sources and its benchmarks
// include this header; it is where Detour types are allowed.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "engine/navigation/NavMesh.h"

namespace engine {

struct DetourNavMeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct DetourQueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

struct NavMesh::Impl {
    NavBuildSettings settings;
    std::uint64_t hash = 0;
    std::vector<std::uint8_t> data;  ///< header + Detour tile data, as cached
    std::unique_ptr<dtNavMesh, DetourNavMeshDeleter> mesh;
    std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query;
    dtQueryFilter filter;
    int polygonCount = 0;
    Vec3 boundsMin{0}, boundsMax{0};
};

/// Poly flag every walkable polygon carries; a query filter that includes it sees the mesh.
inline constexpr unsigned short kNavWalkableFlag = 1;

inline const float* NavPtr(const Vec3& v) { return &v.x; }
inline Vec3 NavVec(const float* p) { return Vec3(p[0], p[1], p[2]); }

}  // namespace engine
