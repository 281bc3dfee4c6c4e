/*
 * Reads a gun's saved shop record and turns its per-level tables into the plain values the gun
 * uses. The item is rebuilt from the gun's name alone, filled by
 * ProgressionItems::ApplySaveRecord, then read at its upgrade level; nothing is written back.
 */
#include "game/progression/GunRecords.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "game/progression/ProgressionItems.h"

namespace game {

namespace {
// ApplySaveRecord checks table lengths just for records marked isGun, so a short table can still
// arrive here; its missing entry counts as 0.
float At(const std::vector<float>& table, std::size_t i) { return i < table.size() ? table[i] : 0.0f; }
}  // namespace

std::optional<kit::GunRecordValues> GunRecordOf(const kit::BaseGun& gun) {
    if (gun.itemName.empty()) return std::nullopt;
    auto* storage = gun.engine().Get<engine::Storage>();
    if (!storage) return std::nullopt;
    ProgressionItems item;
    // FileName builds the path from these two fields, so they are set before the read.
    item.isGun = true;
    item.gunName = gun.itemName;
    std::string problem;
    auto text = storage->files().ReadText(item.FileName(), &problem);
    if (!text && problem.empty()) return std::nullopt;  // no record yet; a directory there is an error
    if (!text || !ProgressionItems::ApplySaveRecord(*text, item, &problem)) {
        engine::Log::Error("Gun \"" + gun.gameObject().name + "\": its record " + item.FileName() +
                           " cannot be used (" + problem + "); the gun keeps its scene values");
        return std::nullopt;
    }
    // The shop's current values: the tables at the upgrade level.
    const auto level = static_cast<std::size_t>(std::max(0, item.gunUpgradedLevel));
    kit::GunRecordValues r;
    r.isPistol = gun.Type == kit::WeaponType::Pistol;
    r.isSniper = gun.Type == kit::WeaponType::Sniper;
    r.isSelected = item.isSelected;
    r.currentMagazineSize = At(item.magazineSize, level);
    r.currentAccuracyAndZoom = At(item.accuracyAndZoom, level);
    r.currentGunDamage = At(item.gunDamage, level);
    // Entry 1 is the second upgrade level whatever the current one is; a table of one entry gives
    // 0.
    r.magazineSizeSecond = At(item.magazineSize, 1);
    r.gunDamageSecond = At(item.gunDamage, 1);
    return r;
}

}  // namespace game
