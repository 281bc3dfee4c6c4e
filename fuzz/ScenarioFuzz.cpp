// Scenario files as the runner reads them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "apps/host/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto scenario = host::ParseScenario(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json", &error);
    // A refused scenario must explain itself in a non-empty error of a single line; an accepted
    // one is not examined further.
    if (!scenario && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
    return 0;
}
