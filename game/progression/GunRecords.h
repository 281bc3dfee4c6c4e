#pragma once
// The saved record of the shop item a gun is, as the values the gun takes from it.
#include <optional>

#include "kit/BaseGun.h"

namespace game {

/// The record of `gun`'s shop item (by its itemName) at its upgrade level; nullopt when the gun
/// names no item, there is no store or no record. An unreadable record is logged with its file
/// and the gun keeps its scene values.
std::optional<kit::GunRecordValues> GunRecordOf(const kit::BaseGun& gun);

}  // namespace game
