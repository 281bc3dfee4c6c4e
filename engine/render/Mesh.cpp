/*
 * Builds the vertex and index lists of the unit primitives. Flat faces come from quads and discs,
 * round ones from rings swept around the y axis, and all of them append to one MeshData. The
 * helpers pay no heed to triangle direction; a last pass turns each triangle to agree with its
 * normals, so it has to run after the final shape is appended.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float kPi = 3.14159265f;

// u and v are half edges, so the quad spans centre ± u ± v: with both 0.5 long it is 1 by 1. Its
// four vertices are its own, which keeps the normal flat up to the edge. `base` is read before the
// pushes so that the indices point at these vertices and not at earlier ones.
void AddQuad(MeshData& m, Vec3 centre, Vec3 u, Vec3 v, Vec3 n, Vec2 uvScale = {1, 1}) {
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({centre - u - v, n, Vec2(0, 0) * uvScale});
    m.vertices.push_back({centre + u - v, n, Vec2(1, 0) * uvScale});
    m.vertices.push_back({centre + u + v, n, Vec2(1, 1) * uvScale});
    m.vertices.push_back({centre - u + v, n, Vec2(0, 1) * uvScale});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

/// A surface of revolution around y from rings (y, radius, normal in the xz/y plane, v).
struct Ring {
    float y, radius, ny, nr, v;
};
void AddRevolution(MeshData& m, const std::vector<Ring>& rings, int segments) {
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    for (const Ring& r : rings) {
        // Runs one step past the last segment: the first and last vertex of a ring share a place
        // but carry u = 0 and u = 1. Sharing one vertex would squeeze the whole texture backwards
        // into the last segment.
        for (int s = 0; s <= segments; ++s) {
            float phi = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            float c = std::cos(phi), sn = std::sin(phi);
            m.vertices.push_back({Vec3(r.radius * c, r.y, r.radius * sn), glm::normalize(Vec3(r.nr * c, r.ny, r.nr * sn)),
                                  Vec2(static_cast<float>(s) / static_cast<float>(segments), r.v)});
        }
    }
    auto stride = static_cast<std::uint32_t>(segments + 1);
    // Written as i + 1 < size because size - 1 would wrap around for an empty list.
    for (std::uint32_t i = 0; i + 1 < rings.size(); ++i) {
        for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
            // a and b lie on ring i, c and d right after them on the next ring. With 24 segments
            // the stride is 25, so the vertex across from 3 is 28.
            std::uint32_t a = base + i * stride + s, b = a + 1, c = a + stride, d = c + 1;
            for (std::uint32_t k : {a, c, b, b, c, d}) m.indices.push_back(k);
        }
    }
}

void AddDisc(MeshData& m, float y, float radius, float ny, int segments) {
    auto centre = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({Vec3(0, y, 0), Vec3(0, ny, 0), Vec2(0.5f, 0.5f)});
    for (int s = 0; s <= segments; ++s) {
        float phi = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
        m.vertices.push_back({Vec3(radius * std::cos(phi), y, radius * std::sin(phi)), Vec3(0, ny, 0),
                              Vec2(0.5f + 0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi))});
    }
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
        // The rim starts at centre + 1. The last segment reaches centre + 1 + segments, which
        // exists because the loop above repeats the first rim point.
        for (std::uint32_t k : {centre, centre + 1 + s, centre + 2 + s}) m.indices.push_back(k);
    }
}

/// Makes every triangle wind counter-clockwise around its vertices' outward normal, and drops
/// the zero-area triangles at the poles of round shapes.
void FixWinding(MeshData& m) {
    std::vector<std::uint32_t> out;
    out.reserve(m.indices.size());
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        std::uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
        const Vec3 &pa = m.vertices[a].position, &pb = m.vertices[b].position, &pc = m.vertices[c].position;
        // The length of this cross product is twice the triangle's area, and its direction is the
        // side from which the corners run counter-clockwise.
        Vec3 cr = glm::cross(pb - pa, pc - pa);
        if (glm::length(cr) < 1e-9f) continue;
        // The sum stands for the face's outward side; its length does not matter, as only the sign
        // of the dot product is used.
        Vec3 n = m.vertices[a].normal + m.vertices[b].normal + m.vertices[c].normal;
        if (glm::dot(cr, n) < 0) std::swap(b, c);
        out.insert(out.end(), {a, b, c});
    }
    m.indices = std::move(out);
}

}  // namespace

MeshData BuildPrimitiveMesh(PrimitiveType primitive, int segments) {
    segments = std::max(segments, 6);
    MeshData m;
    switch (primitive) {
    case PrimitiveType::Box: {
        const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int a = 0; a < 3; ++a) {
            for (float sign : {1.0f, -1.0f}) {
                Vec3 n = axes[a] * sign;
                // Taking the next two axes in turn gives the face's edges: for a = 1 (y) they are
                // z and x.
                Vec3 u = axes[(a + 1) % 3] * 0.5f, v = axes[(a + 2) % 3] * 0.5f;
                AddQuad(m, n * 0.5f, u, v, n);
            }
        }
        break;
    }
    case PrimitiveType::Sphere: {
        std::vector<Ring> rings;
        // Half as many steps from pole to pole as around: 24 segments give 12 stacks and 13 rings.
        // The first ring has radius 0, so one triangle of each quad there has no area.
        int stacks = segments / 2;
        for (int i = 0; i <= stacks; ++i) {
            float t = kPi * static_cast<float>(i) / static_cast<float>(stacks);
            rings.push_back({0.5f * std::cos(t), 0.5f * std::sin(t), std::cos(t), std::sin(t),
                             1 - static_cast<float>(i) / static_cast<float>(stacks)});
        }
        AddRevolution(m, rings, segments);
        break;
    }
    case PrimitiveType::Capsule: {
        // Radius 0.5, 2 tall: hemispheres centred at y = ±0.5 joined by a straight side.
        std::vector<Ring> rings;
        int quarter = std::max(3, segments / 4);
        for (int i = 0; i <= quarter; ++i) {
            float t = 0.5f * kPi * static_cast<float>(i) / static_cast<float>(quarter);
            float y = 0.5f + 0.5f * std::cos(t);
            rings.push_back({y, 0.5f * std::sin(t), std::cos(t), std::sin(t), (y + 1) / 2});
        }
        // Starts again at the equator, so the ring at y = 0.5 is followed by one at y = -0.5 with
        // the same radius, and the strip between them is the straight side.
        for (int i = 0; i <= quarter; ++i) {
            float t = 0.5f * kPi + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(quarter);
            float y = -0.5f + 0.5f * std::cos(t);
            rings.push_back({y, 0.5f * std::sin(t), std::cos(t), std::sin(t), (y + 1) / 2});
        }
        AddRevolution(m, rings, segments);
        break;
    }
    case PrimitiveType::Cylinder:
        AddRevolution(m, {{1, 0.5f, 0, 1, 1}, {-1, 0.5f, 0, 1, 0}}, segments);
        // The caps bring their own rim vertices with vertical normals, so the edge stays sharp.
        AddDisc(m, 1, 0.5f, 1, segments);
        AddDisc(m, -1, 0.5f, -1, segments);
        break;
    case PrimitiveType::Plane:
        // One texture tile per two metres of the unit plane.
        AddQuad(m, Vec3(0), Vec3(0, 0, 5), Vec3(5, 0, 0), Vec3(0, 1, 0), Vec2(5, 5));
        break;
    case PrimitiveType::Humanoid:
        return m;
    }
    FixWinding(m);
    return m;
}

}  // namespace engine
