// Settings files: the ads settings asset and device facts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "monetization/AdsSetting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The comma expression silences the console on the first input only.
    static bool quiet = (engine::Log::SetConsole(false), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    // Both readers get the same bytes and no result is checked, so a finding here is a crash or a
    // sanitizer report. Device facts are tried only when the text parses as JSON.
    QuillmoorMonetization::AdsManagement::AdsSetting::FromJsonText(text, "settings/AdsSetting.json", &errors);
    if (auto json = engine::ParseJson(text, "device", nullptr)) {
        engine::DeviceInfo device;
        std::string error;
        device.FromJson(*json, &error);
    }
    return 0;
}
