#pragma once
// Triangle meshes of the unit primitives (see MeshRenderer for their sizes), built on the CPU.
// Triangles wind counter-clockwise seen from outside; normals point outward; uv in 0..1.
#include <cstdint>
#include <vector>

#include "engine/render/Render.h"

namespace engine {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
};

/// The unit mesh of a primitive; Humanoid has no single mesh (see HumanoidParts) and gives an
/// empty one. `segments` sets the roundness of curved shapes (at least 6).
MeshData BuildPrimitiveMesh(PrimitiveType primitive, int segments = 24);

}  // namespace engine
