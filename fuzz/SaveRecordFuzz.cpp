// Item save records as a launch reads them back from the data directory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/progression/ProgressionItems.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    game::ProgressionItems item;
    item.isGun = true;
    item.gunName = "Glock";
    item.gunLevels = {0, 0, 0};
    item.magazineSize = item.accuracyAndZoom = item.gunDamage = item.costToUpgrade = {1, 2, 3};
    std::string problem;
    const game::ProgressionItems before = item;
    if (!game::ProgressionItems::ApplySaveRecord(std::string(reinterpret_cast<const char*>(data), size), item,
                                                 &problem)) {
        // A refused record changes nothing.
        if (item.SaveRecord() != before.SaveRecord() || problem.empty()) __builtin_trap();
    } else {
        item.SaveRecord().dump();
    }
    return 0;
}
