/*
 * Draws a fixed set of named pictures (crosshairs, a scope overlay, buttons, a panel, icons) on a
 * Canvas2D out of circles, arcs, lines and polygons. DrawSprite hands the name to Lookup, which
 * finds the painter in a constant table and turns an optional digit suffix into a spread value. It
 * then packs rectangle, tint and spread into a Frame and calls the painter, which works from that
 * Frame alone and keeps no state between calls. Painters lay their shapes down back to front,
 * outlines before faces, so the order of calls inside a painter is part of the picture.
 */
#include "engine/render/gl/Sprites.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace engine {

namespace {

constexpr float kPi = 3.14159265f;

// Scales the colour channels and leaves alpha alone, so a darker shade of a translucent tint stays
// equally translucent.
Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
// Multiplies all four channels, so a white opaque tint leaves a painter's built-in colours as they
// are and a tint's alpha fades the whole sprite.
Color Times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Color Fade(Color c, float a) { return {c.r, c.g, c.b, c.a * a}; }
// Being black, it stays black under any tint; only the tint's alpha changes it, so a
// half-transparent tint gives an outline alpha of 0.275.
const Color kOutline{0, 0, 0, 0.55f};

/// The sprite's frame: the rect, its largest centred square, and the spread frame 0..1.
struct Frame {
    // Buttons and the panel stretch over this whole rectangle. Crosshairs and icons use the
    // centred square below instead, so they keep their proportions in a rectangle of any shape.
    Rect r;
    Vec2 c;
    // The rectangle's shorter side. In a 200 by 100 rectangle it is 100, so P(0, 0) lands 50 to
    // the right of the rectangle's left edge and level with its top.
    float s;       // side of the centred square
    float spread;  // 0 tight .. 1 open
    Color tint;
    /// A point in the square's own 0..100 units.
    Vec2 P(float x, float y) const { return {c.x + (x - 50) * s / 100, c.y + (y - 50) * s / 100}; }
    // Converts a length, not a position: it applies the scale of P without the offset to the
    // centre.
    float U(float v) const { return v * s / 100; }
};

// Angle 0 points up and angles grow clockwise, because y runs downwards: a quarter turn gives the
// point directly right of the centre. The arcs passed to FillArc are laid out in the same
// convention.
Vec2 Polar(Vec2 c, float r, float a) { return {c.x + r * std::sin(a), c.y - r * std::cos(a)}; }

// ---- crosshairs ----

void Ring(Canvas2D& k, const Frame& f) {
    // The radius opens from 30 to 44 units, which keeps the ring inside the 50-unit half square.
    float radius = f.U(30 + 14 * f.spread);
    // The floor of 2 is in canvas units, not square units, so thin strokes stay visible when the
    // sprite is drawn small. The other painters use the same kind of floor.
    float width = std::max(2.0f, f.U(5));
    // Widening the gap with the spread shortens each arc from about 1.01 to 0.77 radians.
    float gap = 0.28f + 0.12f * f.spread;  // radians either side of each axis
    for (int i = 0; i < 4; ++i) {
        float a0 = kPi / 2 * static_cast<float>(i) + gap, a1 = kPi / 2 * static_cast<float>(i + 1) - gap;
        // One canvas unit wider on both the inner and outer side than the arc that covers it,
        // which leaves a thin dark edge.
        k.FillArc(f.c, radius - width / 2 - 1, radius + width / 2 + 1, a0, a1, Times(kOutline, f.tint));
        k.FillArc(f.c, radius - width / 2, radius + width / 2, a0, a1, f.tint);
    }
    k.FillCircle(f.c, std::max(2.0f, f.U(4)) + 1, Times(kOutline, f.tint));
    k.FillCircle(f.c, std::max(2.0f, f.U(4)), f.tint);
}

void Dot(Canvas2D& k, const Frame& f) {
    float radius = std::max(2.0f, f.U(14 + 6 * f.spread));
    k.FillCircle(f.c, radius + std::max(1.5f, f.U(4)), Times(kOutline, f.tint));
    k.FillCircle(f.c, radius, f.tint);
}

void Cross(Canvas2D& k, const Frame& f) {
    // The arms keep a length of 26 units and slide outwards. At full spread they run from 28 to
    // 54, so their ends pass the square's edge at 50 and can leave the rectangle given to
    // DrawSprite.
    float inner = f.U(10 + 18 * f.spread), outer = inner + f.U(26);
    float width = std::max(2.0f, f.U(6));
    const Vec2 dirs[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    // All four outlines go down before the first arm, so no outline can darken a neighbouring arm
    // near the centre.
    for (Vec2 d : dirs) k.Line(f.c + d * (inner - 1), f.c + d * (outer + 1), width + 2, Times(kOutline, f.tint));
    for (Vec2 d : dirs) k.Line(f.c + d * inner, f.c + d * outer, width, f.tint);
    k.FillCircle(f.c, std::max(1.5f, f.U(3)), f.tint);
}

void HitMarker(Canvas2D& k, const Frame& f) {
    float inner = f.U(12 + 10 * f.spread), outer = inner + f.U(24);
    float width = std::max(2.0f, f.U(7));
    for (int i = 0; i < 4; ++i) {
        // Starting at an eighth of a turn puts the four strokes on the diagonals.
        float a = kPi / 4 + kPi / 2 * static_cast<float>(i);
        Vec2 d{std::sin(a), -std::cos(a)};
        k.Line(f.c + d * (inner - 1), f.c + d * (outer + 1), width + 2, Times(kOutline, f.tint));
        k.Line(f.c + d * inner, f.c + d * outer, width, f.tint);
    }
}

void Skull(Canvas2D& k, const Frame& f) {
    float grow = 1 + 0.15f * f.spread;
    // Works on a copy whose side is changed between passes. P and U both read that side, so the
    // whole skull scales about the centre without touching its coordinates.
    Frame g = f;
    g.s = f.s * grow;
    Color bone = f.tint, dark = Shade(Times(kOutline, f.tint), 0.4f);
    // The outline colour carries only 0.55 of the tint's alpha. The eyes, nose and teeth gaps take
    // the full alpha so the bone does not show through them when the tint is opaque.
    dark.a = f.tint.a;
    // Outline, cranium and jaw.
    g.s *= 1.06f;
    k.FillCircle(g.P(50, 42), g.U(34), Times(kOutline, f.tint));
    k.FillRoundRect({g.P(31, 52).x, g.P(31, 52).y, g.U(38), g.U(30)}, g.U(8), Times(kOutline, f.tint));
    // Undoes the 1.06 outline scale. Without this the bone and the features would be drawn at the
    // outline's size.
    g.s = f.s * grow;
    k.FillCircle(g.P(50, 42), g.U(32), bone);
    k.FillRoundRect({g.P(32, 52).x, g.P(32, 52).y, g.U(36), g.U(28)}, g.U(7), bone);
    // Eyes, nose, teeth gaps.
    k.FillCircle(g.P(38, 45), g.U(9), dark);
    k.FillCircle(g.P(62, 45), g.U(9), dark);
    k.FillTriangle(g.P(50, 55), g.P(45, 64), g.P(55, 64), dark);
    // Shifting x by 1.2 centres each 2.4-unit gap, and the gaps end at 80, level with the bottom
    // of the jaw.
    for (float x : {42.0f, 50.0f, 58.0f}) k.FillRect({g.P(x - 1.2f, 70).x, g.P(x, 70).y, g.U(2.4f), g.U(10)}, dark);
}

void ScopeOverlay(Canvas2D& k, const Frame& f) {
    const Rect& r = f.r;
    Color black = Times({0.02f, 0.02f, 0.03f, 1}, f.tint);
    black.a = f.tint.a;
    // The lens is slightly smaller than the square, so a black rim remains even where the square
    // touches the rectangle.
    float half = f.s / 2, lens = half * 0.94f;
    // Outside the centred square.
    k.FillRect({r.x, r.y, f.c.x - half - r.x, r.h}, black);
    // The side strips take the full height and the top and bottom strips only the square's width,
    // so they do not overlap and darken twice under a translucent tint. Since the square's side is
    // the shorter one, at least one pair is empty: at 1920 by 1080 the side strips are 420 wide
    // and the other two have no height.
    k.FillRect({f.c.x + half, r.y, r.x + r.w - f.c.x - half, r.h}, black);
    k.FillRect({f.c.x - half, r.y, f.s, f.c.y - half - r.y}, black);
    k.FillRect({f.c.x - half, f.c.y + half, f.s, r.y + r.h - f.c.y - half}, black);
    // Between the lens and the square: quads from the circle out to the square's edge. 64 steps
    // from angle 0 put a step boundary on every corner, so each quad lies on one edge.
    const int n = 64;
    // Dividing by the larger component stretches the unit direction until it meets the square's
    // border. At an eighth of a turn both components are about 0.707, which gives 1.414 times the
    // half side, the corner. The larger one cannot fall below that, so there is no division by
    // zero.
    auto edge = [&](float a) {
        Vec2 d{std::sin(a), -std::cos(a)};
        return f.c + d * (half / std::max(std::abs(d.x), std::abs(d.y)));
    };
    // The corners fall on steps 8, 24, 40 and 56. The step count must stay a multiple of 8, or a
    // quad would span a corner and cut it off.
    for (int i = 0; i < n; ++i) {
        float a0 = 2 * kPi * static_cast<float>(i) / n, a1 = 2 * kPi * static_cast<float>(i + 1) / n;
        k.FillConvex({Polar(f.c, lens, a0), edge(a0), edge(a1), Polar(f.c, lens, a1)}, black);
    }
    // The lens rim, a soft inner shadow, fine cross lines with thicker outer posts, range ticks.
    k.FillArc(f.c, lens * 0.9f, lens, 0, 2 * kPi, Fade(black, 0.35f));
    k.StrokeCircle(f.c, lens, std::max(2.0f, f.U(0.8f)), Fade(black, 1));
    float thin = std::max(1.0f, f.U(0.25f)), post = std::max(3.0f, f.U(1.2f));
    k.Line({f.c.x - lens, f.c.y}, {f.c.x + lens, f.c.y}, thin, black);
    k.Line({f.c.x, f.c.y - lens}, {f.c.x, f.c.y + lens}, thin, black);
    // The thick posts lie over the outer part of the fine lines, from 45% of the lens radius to
    // the rim. There is one at the left, right and bottom, and none at the top.
    k.Line({f.c.x - lens, f.c.y}, {f.c.x - lens * 0.45f, f.c.y}, post, black);
    k.Line({f.c.x + lens * 0.45f, f.c.y}, {f.c.x + lens, f.c.y}, post, black);
    k.Line({f.c.x, f.c.y + lens * 0.45f}, {f.c.x, f.c.y + lens}, post, black);
    for (int i = 1; i <= 4; ++i) {
        // Ticks sit every 9% of the lens radius, so the fourth, at 36%, still clears the posts.
        // Even ticks are longer than odd ones to make counting easier.
        float d = lens * 0.09f * static_cast<float>(i), t = f.U(i % 2 ? 1.2f : 2.0f);
        k.Line({f.c.x - t, f.c.y + d}, {f.c.x + t, f.c.y + d}, thin, black);
        k.Line({f.c.x + d, f.c.y - t}, {f.c.x + d, f.c.y + t}, thin, black);
        k.Line({f.c.x - d, f.c.y - t}, {f.c.x - d, f.c.y + t}, thin, black);
    }
    k.FillCircle(f.c, std::max(1.5f, f.U(0.5f)), Times({1, 0.15f, 0.1f, 1}, f.tint));
}

// ---- buttons ----

void ButtonRound(Canvas2D& k, const Frame& f) {
    // Taken from the shorter side, so the corners look the same on wide and tall buttons.
    float radius = std::min(f.r.w, f.r.h) * 0.22f;
    k.FillRoundRect(f.r, radius, f.tint);
    // A light top band reads as a raised face.
    k.FillRoundRect({f.r.x + 2, f.r.y + 2, f.r.w - 4, f.r.h * 0.45f}, radius, Fade({1, 1, 1, 0.12f}, f.tint.a));
}

void ButtonPill(Canvas2D& k, const Frame& f) {
    k.FillRoundRect(f.r, std::min(f.r.w, f.r.h) / 2, f.tint);
    // The highlight is white whatever the tint's hue and follows only its alpha, so it fades out
    // together with the button.
    k.FillRoundRect({f.r.x + 3, f.r.y + 2, f.r.w - 6, f.r.h * 0.45f}, std::min(f.r.w, f.r.h) * 0.4f,
                    Fade({1, 1, 1, 0.12f}, f.tint.a));
}

void ButtonCircle(Canvas2D& k, const Frame& f) {
    k.FillCircle(f.c, f.s / 2, f.tint);
    // Pulled in by one unit so that the stroke sits mostly on the disc rather than beyond its
    // edge.
    k.StrokeCircle(f.c, f.s / 2 - 1, std::max(1.5f, f.s * 0.04f), Fade({1, 1, 1, 0.35f}, f.tint.a));
}

void ButtonOutline(Canvas2D& k, const Frame& f) {
    float radius = std::min(f.r.w, f.r.h) * 0.22f;
    // Only 15% of the tint's alpha, which leaves the background visible through the button while
    // the stroke stays at full strength.
    k.FillRoundRect(f.r, radius, Fade(f.tint, 0.15f));
    k.StrokeRoundRect(f.r, radius, std::max(2.0f, std::min(f.r.w, f.r.h) * 0.05f), f.tint);
}

void Panel(Canvas2D& k, const Frame& f) {
    // The 120 caps the radius at 14.4, so large panels do not get huge corners: an 800 by 600
    // panel uses 14.4, a 100 by 50 one uses 6.
    float radius = std::min({f.r.w, f.r.h, 120.0f}) * 0.12f;
    k.FillRoundRect(f.r, radius, Times({0.08f, 0.09f, 0.12f, 0.9f}, f.tint));
    k.StrokeRoundRect(f.r, radius, 2, Times({1, 1, 1, 0.18f}, f.tint));
}

// ---- icons ----

void IconAim(Canvas2D& k, const Frame& f) {
    float w = std::max(2.0f, f.U(6));
    k.StrokeCircle(f.c, f.U(30), w, f.tint);
    for (Vec2 d : {Vec2{0, -1}, Vec2{1, 0}, Vec2{0, 1}, Vec2{-1, 0}}) k.Line(f.c + d * f.U(18), f.c + d * f.U(44), w, f.tint);
    k.FillCircle(f.c, f.U(5), f.tint);
}

void IconFire(Canvas2D& k, const Frame& f) {
    // A cartridge standing up: a rounded tip over a casing with a rim.
    Color tip = Times({1, 0.78f, 0.45f, 1}, f.tint), brass = Times({1, 0.88f, 0.4f, 1}, f.tint);
    k.FillCircle(f.P(50, 30), f.U(13), tip);
    // As wide as the circle's diameter and starting at its centre, so only the upper half of the
    // circle shows as a dome.
    k.FillRect({f.P(37, 30).x, f.P(37, 30).y, f.U(26), f.U(14)}, tip);
    k.FillRect({f.P(37, 44).x, f.P(37, 44).y, f.U(26), f.U(34)}, brass);
    k.FillRect({f.P(34, 78).x, f.P(34, 78).y, f.U(32), f.U(7)}, Shade(brass, 0.8f));
    // Drawn after the casing because it covers the casing's top 3 units as a darker band.
    k.FillRect({f.P(37, 44).x, f.P(37, 44).y, f.U(26), f.U(3)}, Shade(brass, 0.7f));
}

void IconScope(Canvas2D& k, const Frame& f) {
    float w = std::max(2.0f, f.U(5));
    // Tube with two bells, a turret on top, and the lens seen end-on at the right.
    k.FillRoundRect({f.P(14, 44).x, f.P(14, 44).y, f.U(64), f.U(14)}, f.U(5), f.tint);
    k.FillRoundRect({f.P(8, 39).x, f.P(8, 39).y, f.U(14), f.U(24)}, f.U(4), f.tint);
    k.FillRect({f.P(42, 32).x, f.P(42, 32).y, f.U(10), f.U(12)}, f.tint);
    // Centred on the tube's right end (14 + 64 = 78) and its middle height (44 + 7 = 51); the
    // tube's numbers and these must move together.
    k.StrokeCircle(f.P(78, 51), f.U(15), w, f.tint);
    k.Line(f.P(70, 51), f.P(86, 51), std::max(1.0f, w / 2), f.tint);
    k.Line(f.P(78, 43), f.P(78, 59), std::max(1.0f, w / 2), f.tint);
}

void IconReload(Canvas2D& k, const Frame& f) {
    float w = std::max(2.0f, f.U(8));
    float radius = f.U(28);
    // Leaves 0.75 radians open around the top, which gives the arrow head room to extend past the
    // arc's end.
    k.FillArc(f.c, radius - w / 2, radius + w / 2, 0.5f, 2 * kPi - 0.25f, f.tint);
    // Arrow head at the arc's end (just left of the top), pointing clockwise.
    float a = 2 * kPi - 0.25f;
    Vec2 at = Polar(f.c, radius, a);
    // This is the direction in which Polar moves as its angle grows. At this angle it points right
    // and slightly up.
    Vec2 along{std::cos(a), std::sin(a)};  // clockwise tangent on screen
    Vec2 out{std::sin(a), -std::cos(a)};
    k.FillTriangle(at + along * f.U(14), at + out * f.U(12) - along * f.U(4), at - out * f.U(12) - along * f.U(4),
                   f.tint);
}

void IconCoin(Canvas2D& k, const Frame& f) {
    Color gold = Times({1, 0.8f, 0.2f, 1}, f.tint), rim = Times({0.78f, 0.52f, 0.1f, 1}, f.tint);
    k.FillCircle(f.c, f.U(44), rim);
    k.FillCircle(f.c, f.U(38), gold);
    k.StrokeCircle(f.c, f.U(30), std::max(1.5f, f.U(3)), rim);
    // A raised "Q" mark: a ring and its tail.
    k.StrokeCircle(f.P(50, 48), f.U(13), std::max(2.0f, f.U(6)), rim);
    k.Line(f.P(55, 55), f.P(64, 66), std::max(2.0f, f.U(6)), rim);
    // Negative angles lie to the left of the top, so the glint covers the upper left part of the
    // gold band.
    k.FillArc(f.c, f.U(34), f.U(38), -1.2f, -0.3f, Fade({1, 1, 1, 0.55f}, f.tint.a));
}

void IconHeart(Canvas2D& k, const Frame& f) {
    Color red = Times({0.92f, 0.16f, 0.2f, 1}, f.tint);
    k.FillCircle(f.P(35, 38), f.U(18), red);
    k.FillCircle(f.P(65, 38), f.U(18), red);
    // The top point at 40 lies inside both circles and is hidden by them, so the notch of the
    // heart comes from the circles alone, which meet at about y 28.
    k.FillConvex({f.P(17.5f, 44), f.P(50, 40), f.P(82.5f, 44), f.P(50, 82)}, red);
    k.FillCircle(f.P(31, 33), f.U(6), Fade({1, 1, 1, 0.5f}, f.tint.a));
}

// A rifleman's bust in a red target ring: the kill-target counter's icon.
void IconEnemy(Canvas2D& k, const Frame& f) {
    Color ring = Times({0.9f, 0.18f, 0.15f, 1}, f.tint);
    Color dark = Times({0.12f, 0.12f, 0.14f, 1}, f.tint);
    k.FillCircle(f.c, f.U(48), ring);
    k.FillCircle(f.c, f.U(40), Times({0.95f, 0.92f, 0.88f, 1}, f.tint));
    k.FillCircle(f.P(50, 36), f.U(13), dark);                                        // head
    k.FillConvex({f.P(24, 80), f.P(30, 58), f.P(50, 52), f.P(70, 58), f.P(76, 80)}, dark);  // shoulders
    // Drawn over the head and 4 units wider than it on each side, which is what makes it read as a
    // brim.
    k.FillRoundRect({f.P(33, 27).x, f.P(33, 27).y, f.U(34), f.U(6)}, f.U(2), dark);  // helmet brim
}

// The same bust with a gold crown: a mini-boss to kill.
void IconBoss(Canvas2D& k, const Frame& f) {
    // Has to come first: its disc and bust would otherwise cover the gold shape.
    IconEnemy(k, f);
    Color gold = Times({0.98f, 0.78f, 0.2f, 1}, f.tint);
    k.FillConvex({f.P(36, 24), f.P(36, 12), f.P(43, 18), f.P(50, 9), f.P(57, 18), f.P(64, 12), f.P(64, 24)}, gold);
}

// A pointing hand, index finger up, its tip at the top centre of the square. The frame is the
// press: the hand sinks and a ring opens around the fingertip as it touches.
void IconHand(Canvas2D& k, const Frame& f) {
    const float press = f.spread;
    // Applied inside the box helper, so finger, palm, thumb and creases sink together by up to 8
    // units. The ring is placed without it and stays where the fingertip rests.
    const float dy = 8 * press;
    Color skin = Times({1, 1, 1, 1}, f.tint);
    Color edge = Times({0.1f, 0.1f, 0.12f, 0.85f}, f.tint);
    auto box = [&](float x, float y, float w, float h, float r, Color c) {
        k.FillRoundRect({f.P(x, y + dy).x, f.P(x, y + dy).y, f.U(w), f.U(h)}, f.U(r), c);
    };
    // Spread comes in ninths, so this leaves out the ring for frame 0 alone; frame 1 is already
    // 0.11.
    if (press > 0.05f) {
        float ring = f.U(8 + 14 * press);
        // Drawn before the hand, so it appears behind the finger. It grows from 8 towards 22 units
        // while its alpha falls towards 0.3.
        k.StrokeCircle(f.P(50, 10), ring, std::max(2.0f, f.U(3)), Fade(Times({1, 1, 1, 1}, f.tint), 1 - 0.7f * press));
    }
    // Outline first, one unit larger on every side.
    box(41, 7, 18, 50, 9, edge);       // index finger
    box(29, 41, 46, 48, 12, edge);     // palm and folded fingers
    box(17, 51, 22, 16, 8, edge);      // thumb
    // The skin parts follow all three outlines, so they cover the dark edges where finger, thumb
    // and palm overlap and the hand reads as one shape.
    box(42, 8, 16, 48, 8, skin);
    box(30, 42, 44, 46, 11, skin);
    box(18, 52, 20, 14, 7, skin);
    Color crease = Times({0.55f, 0.55f, 0.6f, 1}, f.tint);
    for (float x : {58.0f, 66.0f}) box(x, 44, 1.5f, 12, 0.7f, crease);
}

void IconPause(Canvas2D& k, const Frame& f) {
    k.FillRoundRect({f.P(28, 22).x, f.P(28, 22).y, f.U(15), f.U(56)}, f.U(3), f.tint);
    k.FillRoundRect({f.P(57, 22).x, f.P(57, 22).y, f.U(15), f.U(56)}, f.U(3), f.tint);
}

void IconPlay(Canvas2D& k, const Frame& f) { k.FillTriangle(f.P(32, 20), f.P(80, 50), f.P(32, 80), f.tint); }

void IconClose(Canvas2D& k, const Frame& f) {
    float w = std::max(2.0f, f.U(10));
    k.Line(f.P(25, 25), f.P(75, 75), w, f.tint);
    k.Line(f.P(75, 25), f.P(25, 75), w, f.tint);
}

void IconBack(Canvas2D& k, const Frame& f) {
    float w = std::max(2.0f, f.U(10));
    // The shaft starts at 28, inside the head that spans 16 to 44, so no gap can show between
    // them.
    k.Line(f.P(28, 50), f.P(78, 50), w, f.tint);
    k.FillTriangle(f.P(16, 50), f.P(44, 24), f.P(44, 76), f.tint);
}

using Painter = void (*)(Canvas2D&, const Frame&);

// One table entry. A sprite whose takesFrames is false is known only by its plain name, so
// "button_round_3" is unknown; besides the crosshairs, "icon_hand" also takes the suffix.
struct SpriteDef {
    Painter paint;
    bool takesFrames;  // crosshairs accept the "_0".."_9" spread suffix
};

// Built on the first call and constant from then on, so pointers to its entries stay valid while
// the program runs. The transparent std::less<> lets a string_view be looked up without making a
// std::string.
const std::map<std::string, SpriteDef, std::less<>>& Table() {
    static const std::map<std::string, SpriteDef, std::less<>> table = {
        {"crosshair_ring", {Ring, true}},        {"crosshair_dot", {Dot, true}},
        {"crosshair_cross", {Cross, true}},      {"crosshair_hit", {HitMarker, true}},
        {"crosshair_kill", {Skull, true}},       {"scope_overlay", {ScopeOverlay, false}},
        {"button_round", {ButtonRound, false}},  {"button_pill", {ButtonPill, false}},
        {"button_circle", {ButtonCircle, false}}, {"button_outline", {ButtonOutline, false}},
        {"panel", {Panel, false}},               {"icon_aim", {IconAim, false}},
        {"icon_fire", {IconFire, false}},        {"icon_scope", {IconScope, false}},
        {"icon_reload", {IconReload, false}},    {"icon_coin", {IconCoin, false}},
        {"icon_heart", {IconHeart, false}},      {"icon_pause", {IconPause, false}},
        {"icon_enemy", {IconEnemy, false}},      {"icon_boss", {IconBoss, false}},
        {"icon_play", {IconPlay, false}},        {"icon_close", {IconClose, false}},
        {"icon_back", {IconBack, false}},        {"icon_hand", {IconHand, true}},
    };
    return table;
}

/// The sprite a name picks and its spread frame (0..1); null for an unknown name.
const SpriteDef* Lookup(std::string_view name, float* spread) {
    *spread = 0;
    const auto& table = Table();
    // The exact name is tried first, and it leaves the spread at 0, the same as the "_0" frame.
    if (auto it = table.find(name); it != table.end()) return &it->second;
    // "<base>_<digit>": a frame of an animated crosshair.
    if (name.size() > 2 && name[name.size() - 2] == '_' && name.back() >= '0' && name.back() <= '9') {
        auto it = table.find(name.substr(0, name.size() - 2));
        if (it != table.end() && it->second.takesFrames) {
            *spread = static_cast<float>(name.back() - '0') / 9.0f;
            return &it->second;
        }
    }
    return nullptr;
}

}  // namespace

// Lists the plain names in the map's alphabetical order, copied once on the first call. Suffixed
// frame names are accepted by IsSpriteName and DrawSprite but do not appear here.
const std::vector<std::string>& SpriteNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& [name, def] : Table()) v.push_back(name);
        return v;
    }();
    return names;
}

bool IsSpriteName(std::string_view name) {
    float spread = 0;
    return Lookup(name, &spread) != nullptr;
}

// The result tells whether the name is known, not whether something was drawn.
bool DrawSprite(Canvas2D& canvas, std::string_view name, const Rect& r, Color tint) {
    float spread = 0;
    const SpriteDef* def = Lookup(name, &spread);
    if (!def) return false;
    // Comes after the lookup, so an unknown name is still reported for an empty rectangle or a
    // fully transparent tint. Painters can therefore rely on a positive square side.
    if (r.w <= 0 || r.h <= 0 || tint.a <= 0) return true;
    Frame f{r, r.center(), std::min(r.w, r.h), spread, tint};
    def->paint(canvas, f);
    return true;
}

}  // namespace engine
