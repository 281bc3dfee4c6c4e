// Every reader of outside data follows the same number rules: an int field takes only whole
// numbers in int range, a float field only numbers in float range, and neither takes text or a
// boolean. Each refusal is one line naming the field.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apps/host/Scenario.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Reflection.h"
#include "engine/device/Device.h"
#include "game/progression/ProgressionItems.h"
#include "monetization/AdsSetting.h"

namespace {

using engine::Json;

// A reader given a value for one field: the error, or "" when read.
struct Reader {
    const char* name;
    const char* field;  // what the error must name
    bool isInt;
    std::function<std::string(const Json&)> read;
};

// ReadValue is given an int or a float destination, so the flag picks which number rules apply.
// The last part of each path, count or speed, has to match the field named in the reader table,
// because the test looks for it in the error.
std::string Scene(const Json& v, bool isInt) {
    engine::LoadContext ctx;
    ctx.file = "scenes/s.json";
    int i = 0;
    float f = 0;
    if (isInt) engine::ReadValue(v, i, ctx, "objects[0].components[0].count");
    else engine::ReadValue(v, f, ctx, "objects[0].components[0].speed");
    return ctx.ok() ? "" : ctx.errors().front();
}

// ParseScenario takes text, so the value is dumped into a one-member object first. The result
// decides between read and refused; the error text is used only on refusal.
std::string Scenario(const Json& v) {
    std::string error;
    return host::ParseScenario(Json{{"fps", v}}.dump(), "s.json", &error) ? "" : error;
}

// Starts from a complete record the item wrote itself and replaces one member, so a refusal can
// only come from that value and not from a missing field.
std::string SaveRecord(const char* member, const Json& v) {
    game::ProgressionItems item;
    item.isGun = false;
    Json record = Json::parse(item.SaveRecord().dump());
    record[member] = v;
    std::string problem;
    return game::ProgressionItems::ApplySaveRecord(record.dump(), item, &problem) ? "" : problem;
}

std::string Device(const char* key, const Json& v) {
    engine::DeviceInfo device;
    std::string error;
    return device.FromJson(Json{{key, v}}, &error) ? "" : error;
}

// Errors arrive as a list here. Its front is taken only on refusal, which relies on every refusal
// adding at least one message.
std::string Ads(const Json& v) {
    std::vector<std::string> errors;
    return QuillmoorMonetization::AdsManagement::AdsSetting::FromJsonText(Json{{"interstitialGap", v}}.dump(),
                                                                          "settings/AdsSetting.json", &errors)
               ? ""
               : errors.front();
}

// Runs 8 readers against 6 values, 48 pairs. A new reader needs one table row whose function
// returns an empty string on success.
TEST(ReaderParity, NumbersTextAndBooleansAreReadAlikeEverywhere) {
    const std::vector<Reader> readers = {
        {"scene int", "count", true, [](const Json& v) { return Scene(v, true); }},
        {"scene float", "speed", false, [](const Json& v) { return Scene(v, false); }},
        {"scenario int", "fps", true, Scenario},
        {"save record int", "gunUpgradedLevel", true, [](const Json& v) { return SaveRecord("gunUpgradedLevel", v); }},
        {"save record float", "gunPriceToUnlock", false, [](const Json& v) { return SaveRecord("gunPriceToUnlock", v); }},
        {"device int", "cores", true, [](const Json& v) { return Device("cores", v); }},
        {"device float", "dpi", false, [](const Json& v) { return Device("dpi", v); }},
        {"ads settings int", "interstitialGap", true, Ads},
    };
    struct Value {
        const char* name;
        Json json;
        // Expected outcome by field type. 1e39 is beyond the float maximum of about 3.4e38 and
        // beyond int too. 2^31 is 2147483648, one more than the largest int, yet a float holds it
        // exactly. 1.5 fails only as an int.
        bool intReads, floatReads;
    } values[] = {
        {"1e39", 1e39, false, false},
        {"2^31", 2147483648LL, false, true},
        {"1.5", 1.5, false, true},
        {"\"1\"", "1", false, false},
        {"true", true, false, false},
        {"7 (fits both)", 7, true, true},
    };
    for (const auto& value : values) {
        for (const auto& reader : readers) {
            // Names the pair in any failure below, since all pairs share the same checks.
            SCOPED_TRACE(std::string(reader.name) + " <- " + value.name);
            const std::string error = reader.read(value.json);
            const bool reads = reader.isInt ? value.intReads : value.floatReads;
            if (reads) {
                EXPECT_EQ(error, "");
            } else {
                EXPECT_NE(error, "");
                EXPECT_NE(error.find(reader.field), std::string::npos) << error;
                // A refusal has to stay on a single line, so a line break anywhere in the message
                // fails the pair.
                EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            }
        }
    }
}

}  // namespace
