// Interface sprites drawn from shapes: every documented name draws inside its rect, names that
// are not sprites draw nothing, crosshair frames open wider, and the tint reaches the vertices.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/gl/Sprites.h"

namespace {

using namespace engine;

// The box around everything a sprite put on its canvas. The tests draw into a Canvas2D and read
// its vertices back, so the checks on size, place and colour need no GPU. It starts inside out so
// that the first vertex sets all four sides; with no vertices it stays that way, and width() is
// then negative.
struct Bounds {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    float width() const { return x1 - x0; }
};

Bounds BoundsOf(const Canvas2D& c) {
    Bounds b;
    for (const auto& v : c.vertices()) {
        b.x0 = std::min(b.x0, v.x);
        b.y0 = std::min(b.y0, v.y);
        b.x1 = std::max(b.x1, v.x);
        b.y1 = std::max(b.y1, v.y);
    }
    return b;
}

TEST(Sprites, EveryNameDrawsInsideItsRect) {
    // The loops below prove nothing about an empty or shrunken list.
    ASSERT_GE(SpriteNames().size(), 20u);
    // An offset square, a wide strip and a tiny one at the origin: they show up a sprite that
    // ignores the position, sizes itself by the width alone, or has parts too big for a small
    // rect.
    for (const Rect r : {Rect{100, 50, 80, 80}, Rect{10, 10, 300, 60}, Rect{0, 0, 12, 12}}) {
        for (const std::string& name : SpriteNames()) {
            // A new canvas per sprite, or the bounds would include the ones drawn before.
            Canvas2D c;
            ASSERT_TRUE(DrawSprite(c, name, r, {1, 1, 1, 1})) << name;
            ASSERT_FALSE(c.vertices().empty()) << name << " drew nothing";
            Bounds b = BoundsOf(c);
            // Outlines may reach a pixel or two past the shape; nothing lands far outside.
            const float slack = 3;
            EXPECT_GE(b.x0, r.x - slack) << name;
            EXPECT_GE(b.y0, r.y - slack) << name;
            EXPECT_LE(b.x1, r.x + r.w + slack) << name;
            EXPECT_LE(b.y1, r.y + r.h + slack) << name;
            EXPECT_TRUE(IsSpriteName(name));
        }
    }
}

TEST(Sprites, OnlyKnownNamesAndCrosshairFramesAreSprites) {
    struct Case {
        const char* name;
        bool sprite;
    } cases[] = {
        {"crosshair_cross", true}, {"crosshair_cross_0", true}, {"crosshair_ring_9", true},
        {"crosshair_kill_5", true}, {"icon_fire_3", false},      {"crosshair_cross_10", false},
        {"crosshair_cross_", false}, {"crosshair_cross_x", false}, {"Crosshair_Cross", false},
        {"camo", false},            {"", false},                {"button_round", true},
    };
    // IsSpriteName and DrawSprite must give the same answer. A frame is one digit after a
    // crosshair name, so _9 passes while _10, a bare underscore and a frame on an icon do not.
    for (const Case& k : cases) {
        EXPECT_EQ(IsSpriteName(k.name), k.sprite) << k.name;
        Canvas2D c;
        EXPECT_EQ(DrawSprite(c, k.name, {0, 0, 64, 64}, {1, 1, 1, 1}), k.sprite) << k.name;
        if (!k.sprite) {
            EXPECT_TRUE(c.vertices().empty()) << k.name;
        }
    }
}

TEST(Sprites, SpreadFramesOpenTheCrosshairWider) {
    for (const char* base : {"crosshair_cross", "crosshair_ring", "crosshair_hit"}) {
        Canvas2D tight, open;
        DrawSprite(tight, std::string(base) + "_0", {0, 0, 200, 200}, {1, 1, 1, 1});
        DrawSprite(open, std::string(base) + "_9", {0, 0, 200, 200}, {1, 1, 1, 1});
        // Ten pixels out of 200 ask for a visible opening, not a rounding difference.
        EXPECT_GT(BoundsOf(open).width(), BoundsOf(tight).width() + 10) << base;
        Canvas2D plain;
        DrawSprite(plain, base, {0, 0, 200, 200}, {1, 1, 1, 1});
        EXPECT_EQ(plain.vertices().size(), tight.vertices().size()) << base << ": no suffix is frame 0";
    }
}

TEST(Sprites, TintColoursTheShapeAndZeroAlphaDrawsNothing) {
    Canvas2D c;
    DrawSprite(c, "button_circle", {0, 0, 50, 50}, {0, 1, 0, 1});
    // One opaque, pure green vertex is enough, since others in the shape may have a different
    // alpha. A tint of 1 becomes the byte 255.
    bool green = std::any_of(c.vertices().begin(), c.vertices().end(),
                             [](const Canvas2D::Vertex& v) { return v.rgba[1] == 255 && v.rgba[0] == 0 && v.rgba[3] == 255; });
    EXPECT_TRUE(green);
    Canvas2D hidden;
    // The result says that the name is known, not that something was drawn, so it stays true for
    // an invisible tint.
    EXPECT_TRUE(DrawSprite(hidden, "icon_heart", {0, 0, 50, 50}, {1, 1, 1, 0}));
    EXPECT_TRUE(hidden.vertices().empty());
}

}  // namespace
