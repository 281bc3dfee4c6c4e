/*
 * Turns 2D drawing calls into a list of coloured triangles, grouped into batches by texture.
 * Shapes, images and text all end up in Tri, which applies the current alpha(), appends three
 * vertices and extends or opens a batch. Solid shapes, glyphs and images are told apart by a mode
 * number stored in each vertex. Coordinates grow downward, and Clear starts a new list.
 */
#include "engine/render/gl/Canvas2D.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kPi = 3.14159265f;
// Edges for a full circle, growing with its size: radius 50 gives 30, small circles keep at least
// 12 and large ones stop at 64.
int Segments(float radius) { return std::clamp(static_cast<int>(radius * 0.6f), 12, 64); }
// Angle 0 points up and angles grow clockwise on screen, since y runs downward. The corner tables
// below rely on this: quarter 0 is the top right.
Vec2 Polar(Vec2 c, float r, float a) { return {c.x + r * std::sin(a), c.y - r * std::cos(a)}; }
}  // namespace

// textureNames_ is kept, so indices given out by TextureIndex hold across clears.
void Canvas2D::Clear() {
    vertices_.clear();
    batches_.clear();
    alphaStack_.clear();
}

// Stores the product with the current alpha(), so nested fades multiply and a pop only has to drop
// the top: pushing 0.5 while alpha() is 0.5 stores 0.25.
void Canvas2D::PushAlpha(float a) { alphaStack_.push_back(alpha() * std::clamp(a, 0.0f, 1.0f)); }
void Canvas2D::PopAlpha() {
    if (!alphaStack_.empty()) alphaStack_.pop_back();
}

// Returns the position of the name, appending it on first use. Batches refer to textures by this
// index.
int Canvas2D::TextureIndex(const std::string& name) {
    auto it = std::find(textureNames_.begin(), textureNames_.end(), name);
    if (it != textureNames_.end()) return static_cast<int>(it - textureNames_.begin());
    textureNames_.push_back(name);
    return static_cast<int>(textureNames_.size() - 1);
}

void Canvas2D::Tri(Vec2 a, Vec2 b, Vec2 c, Color ca, Color cb, Color cc, int texture, float mode, Vec2 ua, Vec2 ub,
                   Vec2 uc) {
    const float k = alpha();
    // Only neighbouring triangles share a batch, which preserves drawing order: solid, image,
    // solid makes three batches. A batch must be opened before the pushes, because it records the
    // current vertex count as its start.
    if (batches_.empty() || batches_.back().texture != texture)
        batches_.push_back({texture, static_cast<std::uint32_t>(vertices_.size()), 0});
    auto push = [&](Vec2 p, Color col, Vec2 uv) {
        auto b8 = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        // The fade scales alpha alone; red, green and blue are stored as given.
        vertices_.push_back({p.x, p.y, uv.x, uv.y, {b8(col.r), b8(col.g), b8(col.b), b8(col.a * k)}, mode});
    };
    push(a, ca, ua);
    push(b, cb, ub);
    push(c, cc, uc);
    batches_.back().count += 3;
}

// Corners must go around the outline, since the split runs along the diagonal from p0 to p2.
void Canvas2D::Quad(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, Color c, int texture, float mode, Vec2 u0, Vec2 u1, Vec2 u2,
                    Vec2 u3) {
    Tri(p0, p1, p2, c, c, c, texture, mode, u0, u1, u2);
    Tri(p0, p2, p3, c, c, c, texture, mode, u0, u2, u3);
}

void Canvas2D::FillRect(const Rect& r, Color c) { FillRectGradient(r, c, c); }

void Canvas2D::FillRectGradient(const Rect& r, Color top, Color bottom) {
    // Callers lean on this: FillRoundRect can pass strips of zero height, which vanish here.
    if (r.w <= 0 || r.h <= 0) return;
    Vec2 a{r.x, r.y}, b{r.x + r.w, r.y}, cc{r.x + r.w, r.y + r.h}, d{r.x, r.y + r.h};
    Tri(a, b, cc, top, top, bottom);
    Tri(a, cc, d, top, bottom, bottom);
}

void Canvas2D::FillRoundRect(const Rect& r, float radius, Color c) {
    // Limits the radius to half the shorter side. A 100 by 40 box asked for 50 gets 20, and its
    // side strips then have no height.
    radius = std::min({radius, r.w / 2, r.h / 2});
    if (radius <= 0.5f) return FillRect(r, c);
    // The three strips and four quarter discs meet without overlapping, so a translucent colour
    // isn't blended twice.
    FillRect({r.x + radius, r.y, r.w - 2 * radius, r.h}, c);
    FillRect({r.x, r.y + radius, radius, r.h - 2 * radius}, c);
    FillRect({r.x + r.w - radius, r.y + radius, radius, r.h - 2 * radius}, c);
    const Vec2 corners[4] = {{r.x + r.w - radius, r.y + radius}, {r.x + r.w - radius, r.y + r.h - radius},
                             {r.x + radius, r.y + r.h - radius}, {r.x + radius, r.y + radius}};
    for (int i = 0; i < 4; ++i) FillArc(corners[i], 0, radius, kPi / 2 * static_cast<float>(i), kPi / 2 * static_cast<float>(i + 1), c);
}

void Canvas2D::StrokeRect(const Rect& r, float w, Color c) {
    FillRect({r.x, r.y, r.w, w}, c);
    FillRect({r.x, r.y + r.h - w, r.w, w}, c);
    // Side bars stop short of the top and bottom bars, so corners aren't drawn twice. The border
    // lies inside r.
    FillRect({r.x, r.y + w, w, r.h - 2 * w}, c);
    FillRect({r.x + r.w - w, r.y + w, w, r.h - 2 * w}, c);
}

void Canvas2D::FillCircle(Vec2 centre, float radius, Color c) { FillArc(centre, 0, radius, 0, 2 * kPi, c); }

void Canvas2D::StrokeCircle(Vec2 centre, float radius, float width, Color c) {
    // The width is centred on the radius. If it reaches past the centre the inner radius becomes 0
    // and FillArc draws a solid disc: radius 3 with width 8 fills out to 7.
    FillArc(centre, std::max(0.0f, radius - width / 2), radius + width / 2, 0, 2 * kPi, c);
}

void Canvas2D::FillArc(Vec2 centre, float r0, float r1, float a0, float a1, Color c) {
    if (r1 <= 0 || a1 <= a0) return;
    // Takes the arc's share of a full circle's edges, plus one: a quarter at radius 50 gives 7 + 1
    // = 8 slices.
    int n = std::max(2, static_cast<int>(static_cast<float>(Segments(r1)) * (a1 - a0) / (2 * kPi)) + 1);
    for (int i = 0; i < n; ++i) {
        // Angles come from the index instead of a running sum, so one slice ends exactly where the
        // next begins and no gap opens.
        float t0 = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
        float t1 = a0 + (a1 - a0) * static_cast<float>(i + 1) / static_cast<float>(n);
        Vec2 o0 = Polar(centre, r1, t0), o1 = Polar(centre, r1, t1);
        // With no inner radius a slice is one triangle from the centre; otherwise it is a piece of
        // ring made of two.
        if (r0 <= 0) {
            Tri(centre, o0, o1, c, c, c);
        } else {
            Vec2 i0 = Polar(centre, r0, t0), i1 = Polar(centre, r0, t1);
            Tri(i0, o0, o1, c, c, c);
            Tri(i0, o1, i1, c, c, c);
        }
    }
}

void Canvas2D::FillTriangle(Vec2 a, Vec2 b, Vec2 c, Color color) { Tri(a, b, c, color, color, color); }

// Fans out from the first point, which is correct for convex outlines only. Fewer than three
// points draw nothing.
void Canvas2D::FillConvex(const std::vector<Vec2>& p, Color c) {
    for (std::size_t i = 2; i < p.size(); ++i) Tri(p[0], p[i - 1], p[i], c, c, c);
}

void Canvas2D::StrokeRoundRect(const Rect& r, float radius, float w, Color c) {
    radius = std::min({radius, r.w / 2, r.h / 2});
    // A radius below the border width would make the inner radius of the corner arcs negative, so
    // square corners are used.
    if (radius < w) return StrokeRect(r, w, c);
    FillRect({r.x + radius, r.y, r.w - 2 * radius, w}, c);
    FillRect({r.x + radius, r.y + r.h - w, r.w - 2 * radius, w}, c);
    FillRect({r.x, r.y + radius, w, r.h - 2 * radius}, c);
    FillRect({r.x + r.w - w, r.y + radius, w, r.h - 2 * radius}, c);
    const Vec2 corners[4] = {{r.x + r.w - radius, r.y + radius}, {r.x + r.w - radius, r.y + r.h - radius},
                             {r.x + radius, r.y + r.h - radius}, {r.x + radius, r.y + radius}};
    for (int i = 0; i < 4; ++i)
        FillArc(corners[i], radius - w, radius, kPi / 2 * static_cast<float>(i), kPi / 2 * static_cast<float>(i + 1), c);
}

void Canvas2D::Line(Vec2 a, Vec2 b, float width, Color c) {
    Vec2 d = b - a;
    float len = glm::length(d);
    // Avoids dividing by a length near zero below; such a line draws nothing.
    if (len < 1e-4f) return;
    // Perpendicular to the line, half the width long. From (0, 0) to (10, 0) with width 2 it is
    // (0, 1). The ends are cut flush.
    Vec2 n = Vec2(-d.y, d.x) / len * (width / 2);
    Quad(a + n, b + n, b - n, a - n, c, -1, 0, {}, {}, {}, {});
}

void Canvas2D::Image(const Rect& r, const std::string& texture, Color tint, Vec2 uv0, Vec2 uv1) {
    // An empty name means no texture: the tint is drawn as a plain rectangle.
    if (texture.empty()) return FillRect(r, tint);
    int t = TextureIndex(texture);
    Quad({r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}, tint, t, 2, {uv0.x, uv0.y},
         {uv1.x, uv0.y}, {uv1.x, uv1.y}, {uv0.x, uv1.y});
}

// Gives the widest line and the summed heights. A trailing newline counts as one more, empty line.
// Without a font the width is 0 and the height is estimated from px.
Vec2 Canvas2D::MeasureText(std::string_view text, float px) const {
    if (!font_) return Vec2(0, px * 1.2f);
    Vec2 size(0);
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        Vec2 line = font_->Measure(text.substr(start, end == std::string_view::npos ? end : end - start), px);
        size.x = std::max(size.x, line.x);
        size.y += line.y;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return size;
}

// Draws a single line with its top at pos.y; TextInRect does the splitting at newlines. For centre
// and right alignment pos.x is the middle or the right end.
void Canvas2D::Text(Vec2 pos, std::string_view text, float px, Color c, TextAlign align) {
    if (!font_ || text.empty() || px <= 0) return;
    float w = font_->Measure(text, px).x;
    float x = align == TextAlign::Left ? pos.x : (align == TextAlign::Center ? pos.x - w / 2 : pos.x - w);
    // Kept between calls so its storage can be reused, hence the clear before each layout.
    thread_local std::vector<Font::Quad> quads;
    quads.clear();
    // Layout gets a baseline, so the ascent is added to the top. Both coordinates are rounded to
    // whole units.
    font_->Layout(text, px, Vec2(std::round(x), std::round(pos.y + font_->Ascent(px))), &quads);
    for (const Font::Quad& q : quads) {
        Quad(q.p0, {q.p1.x, q.p0.y}, q.p1, {q.p0.x, q.p1.y}, c, -1, 1, q.uv0, {q.uv1.x, q.uv0.y}, q.uv1,
             {q.uv0.x, q.uv1.y});
    }
}

void Canvas2D::TextInRect(const Rect& r, std::string_view text, float px, Color c, TextAlign align) {
    if (!font_) return;
    Vec2 size = MeasureText(text, px);
    // Centres the whole block. Text taller than r starts above it, as nothing is clipped here.
    float y = r.y + (r.h - size.y) / 2;
    float x = align == TextAlign::Left ? r.x : (align == TextAlign::Center ? r.x + r.w / 2 : r.x + r.w);
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        Text({x, y}, line, px, c, align);
        // Advances for empty lines too, although Text returns early on them, so blank lines keep
        // their space.
        y += font_->LineHeight(px);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

}  // namespace engine
