#pragma once
// The damage record sent with the "OnHit" message lives in the character kit; the enemies use
// it under the game's names.
// `DeliverHit` is the one way enemies send a hit, so the trace records every delivery.
#include "kit/Hit.h"

namespace game {

using kit::Hit;
using kit::HitType;
using kit::DeliverHit;

}  // namespace game
