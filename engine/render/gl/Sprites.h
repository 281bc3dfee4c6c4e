#pragma once
// Interface sprites drawn from shapes, chosen by an Image's sprite name, so content can show
// crosshairs, buttons and icons without image files. Each sprite fills the rect it is given
// (round shapes use the largest centred square) and multiplies its shades by the Image's colour,
// so a white Image shows the sprite's own look and a coloured one tints it.
//
// Names content can use:
//
//   crosshairs (centred, sized by the rect's shorter side)
//     crosshair_ring     a thin ring with four gaps and a centre dot
//     crosshair_dot      a dot with a dark outline
//     crosshair_cross    four arms around a gap, with a centre dot
//     crosshair_hit      four diagonal ticks: the hit marker
//     crosshair_kill     a skull: the kill mark
//     scope_overlay      a sniper scope: dark outside a round lens, fine cross lines and range
//                        ticks inside (give it a full-screen rect)
//   Crosshair names take an optional spread frame, "_0" (tight) to "_9" (open), for animated
//   states: "crosshair_cross_4" draws the arms further apart than "crosshair_cross_0". A name
//   without the suffix is frame 0.
//
//   buttons
//     button_round       a filled rectangle with rounded corners
//     button_pill        rounded to half its height at both ends
//     button_circle      a filled circle
//     button_outline     a rounded rectangle's outline on a faint fill
//     panel              a dark, rounded, lightly bordered panel (tinting darkens or colours it)
//
//   icons (the touch controls' and the shop's)
//     icon_aim           a crosshair in a circle
//     icon_fire          a bullet
//     icon_scope         a rifle scope seen from the side
//     icon_reload        a circular arrow
//     icon_coin          a gold coin
//     icon_heart         a red heart
//     icon_enemy         a soldier's bust in a red target ring (the kill-target counter)
//     icon_boss          the same bust crowned (a mini-boss target)
//     icon_pause, icon_play, icon_close, icon_back
//     icon_hand          a pointing hand (the tutorial's); takes the "_0".."_9" frames as the
//                        press: "_0" hovers, "_9" touches with a ring around the fingertip
//
// A sprite name that is none of these (and not a texture name, see Textures.h) draws the Image's
// plain colour.
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/gl/Canvas2D.h"

namespace engine {

/// Every base sprite name above (without frame suffixes).
const std::vector<std::string>& SpriteNames();
/// True when `name` is a sprite (with or without a valid frame suffix).
bool IsSpriteName(std::string_view name);
/// Draws the sprite over `r` tinted by `tint`. False, drawing nothing, for an unknown name.
bool DrawSprite(Canvas2D& canvas, std::string_view name, const Rect& r, Color tint);

}  // namespace engine
