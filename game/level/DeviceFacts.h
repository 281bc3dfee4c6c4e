#pragma once
// Device facts and held keys the level reads, kept as an engine service until the device and
// input facilities carry them. The host fills it from the scenario's `device` block.
#include <set>
#include <string>

#include "engine/core/Engine.h"

namespace game {

class DeviceFacts : public engine::Subsystem {
public:
    double ramGb = 4.0;
    bool internet = true;
    int qualityLevel = 2;
    std::set<std::string> keysHeld;

    /// Reads `ram_mb` and `internet` from a scenario's device object (other keys are ignored).
    void Apply(const engine::Json& device);
};

}  // namespace game
