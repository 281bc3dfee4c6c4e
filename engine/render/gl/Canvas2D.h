#pragma once
// Screen-space drawing for interfaces: shapes, images and text in pixels (x right, y down from the
// top-left corner), recorded into triangle batches that GlRenderer::DrawCanvas draws in order.
// An alpha stack multiplies every colour (transparency groups). No GL here: recording is plain
// CPU work, so a frame's interface can be built anywhere on the main thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/gl/Font.h"

namespace engine {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    Vec2 center() const { return {x + w / 2, y + h / 2}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

enum class TextAlign { Left, Center, Right };

class Canvas2D {
public:
    struct Vertex {
        float x, y, u, v;
        std::uint8_t rgba[4];
        float mode;  // 0 solid, 1 font alpha, 2 rgba texture
    };
    /// A run of triangles sharing one texture: -1 the font atlas (and solid shapes), otherwise an
    /// index into textureNames().
    struct Batch {
        int texture;
        std::uint32_t first;
        std::uint32_t count;
    };

    explicit Canvas2D(const Font* font = nullptr) : font_(font) {}
    void SetFont(const Font* font) { font_ = font; }
    const Font* font() const { return font_; }

    void Clear();
    void PushAlpha(float alpha);
    void PopAlpha();
    float alpha() const { return alphaStack_.empty() ? 1.0f : alphaStack_.back(); }

    void FillRect(const Rect& r, Color c);
    /// Top colour to bottom colour.
    void FillRectGradient(const Rect& r, Color top, Color bottom);
    void FillRoundRect(const Rect& r, float radius, Color c);
    void StrokeRect(const Rect& r, float width, Color c);
    void FillCircle(Vec2 centre, float radius, Color c);
    void StrokeCircle(Vec2 centre, float radius, float width, Color c);
    /// A ring sector from angle a0 to a1 (radians, 0 = up, clockwise on screen).
    void FillArc(Vec2 centre, float innerRadius, float outerRadius, float a0, float a1, Color c);
    void FillTriangle(Vec2 a, Vec2 b, Vec2 c, Color color);
    /// A convex polygon, points in order (either winding).
    void FillConvex(const std::vector<Vec2>& points, Color c);
    void StrokeRoundRect(const Rect& r, float radius, float width, Color c);
    void Line(Vec2 a, Vec2 b, float width, Color c);
    /// A procedural texture by name (see Textures.h) stretched over `r`.
    void Image(const Rect& r, const std::string& texture, Color tint, Vec2 uv0 = {0, 0}, Vec2 uv1 = {1, 1});

    /// Draws one line of text with its line box's top at `pos.y`; `pos.x` is the left edge, the
    /// centre or the right edge by `align`. Without a font nothing is drawn.
    void Text(Vec2 pos, std::string_view text, float px, Color c, TextAlign align = TextAlign::Left);
    /// Text centred vertically in `r`, aligned horizontally inside it; lines split at '\n'.
    void TextInRect(const Rect& r, std::string_view text, float px, Color c, TextAlign align = TextAlign::Center);
    Vec2 MeasureText(std::string_view text, float px) const;

    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<Batch>& batches() const { return batches_; }
    const std::vector<std::string>& textureNames() const { return textureNames_; }

private:
    void Tri(Vec2 a, Vec2 b, Vec2 c, Color ca, Color cb, Color cc, int texture = -1, float mode = 0,
             Vec2 ua = {}, Vec2 ub = {}, Vec2 uc = {});
    void Quad(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, Color c, int texture, float mode, Vec2 u0, Vec2 u1, Vec2 u2,
              Vec2 u3);
    int TextureIndex(const std::string& name);

    const Font* font_;
    std::vector<float> alphaStack_;
    std::vector<Vertex> vertices_;
    std::vector<Batch> batches_;
    std::vector<std::string> textureNames_;
};

}  // namespace engine
