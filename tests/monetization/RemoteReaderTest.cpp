// The one remote-value rule: every key with a scene default answers the same before and after
// seeding, a fetched value replaces it, and without a store the caller's value stays.
#include <gtest/gtest.h>

#include <variant>

#include "monetization/RemoteReader.h"
#include "tests/monetization/Fixture.h"

namespace {

using QuillmoorMonetization::RemoteReader;
using QuillmoorMonetization::AdsManagement::AdsSetting;
using QuillmoorMonetization::AdsManagement::RemoteConfigManager;

// Scene defaults unlike the records' own zeros and falses, so a reader that skipped the scene
// would show. 0.1 is not a float, so the single-precision rounding of seeding shows too.
ConfigData Scene() {
    ConfigData c;
    DoubleData& d = c.doubleData;
    d.AlertTimer = 4.1;
    d.PlayerHealth = 900.1;
    d.EnemyHealthMelee = 31.1;
    d.EnemyHealthArmed = 32.1;
    d.EnemyHealthSniper = 151.1;
    d.EnemyHealthBoss = 1501.1;
    d.KillRewardMelee = 51.1;
    d.KillRewardArmed = 52.1;
    d.KillRewardSniper = 76.1;
    d.KillRewardBoss = 501.1;
    BooleanData& b = c.booleanData;
    b.Tutorial = b.CutScene = b.MedKit = b.ShowMREC_SettingsPlace = b.ResetAlertTimeAfterExposed = true;
    b.ShowSloMoAfterEveryKill = b.ShowSloMoAfterEveryWave = b.ShowSloMoAfterEveryLevel = true;
    b.MainMenuEveryLevel = b.DirectInGameOnFirstOpen = true;
    return c;
}

// The states a read can meet. NotSeeded has a store holding the scene's data but no seeding run;
// Fetched and OtherKind are seeded first and then have the key's value overwritten, with the right
// type or the wrong one.
enum class Store { Absent, NotSeeded, Seeded, Fetched, OtherKind };

struct Answer {
    bool read = false;
    double value = 0;  // bools as 0/1
};

// Folds both kinds of key into one number so that the test can compare them alike. The double
// starts at -1, so an untouched target shows as -1. A bool has no spare value for that, so a
// failed bool read is turned into -1 from its result.
Answer ReadKey(const RemoteConfigManager::RemoteKey& key) {
    Answer a;
    if (key.kind == RemoteConfigManager::Kind::Bool) {
        bool v = false;
        a.read = RemoteReader::ReadBool(key.key, v);
        a.value = a.read ? v : -1;
    } else {
        double v = -1;
        a.read = RemoteReader::ReadDouble(key.key, v);
        a.value = v;
    }
    return a;
}

class RemoteReaderTest : public monetizationtest::LibraryTest {};

TEST_F(RemoteReaderTest, EveryKeyAnswersBySceneDefaultStoreOrNothing) {
    const ConfigData scene = Scene();
    int keys = 0;
    for (const auto& key : RemoteConfigManager::Keys()) {
        auto local = RemoteConfigManager::SceneDefault(key.key, scene);
        if (!local) continue;  // the ads settings' gaps and the ads manager's flag
        ++keys;
        const bool isBool = key.kind == RemoteConfigManager::Kind::Bool;
        // The expected figure comes from SceneDefault rather than straight from the scene, so its
        // rounding is part of what the stores must match. std::get throws if the key's kind and
        // the type held in the variant disagree.
        const double sceneValue = isBool ? (std::get<bool>(*local) ? 1 : 0) : std::get<double>(*local);
        // Both figures differ from every scene default (the flags are all true, no number is 7.5),
        // so an answer left over from the scene cannot pass as fetched. 7.5 is exact in single
        // precision too.
        const double fetched = isBool ? 0 : 7.5;
        for (Store state : {Store::Absent, Store::NotSeeded, Store::Seeded, Store::Fetched, Store::OtherKind}) {
            // Each key and state gets its own launch, paired with the ResetLibrary at the end of
            // the loop body, so a value written for one state cannot answer for the next.
            Launch();
            if (state != Store::Absent) {
                auto* store = e->CreateObject("RemoteData")->AddComponent<RemoteData>();
                store->ConfigData = scene;
                if (state != Store::NotSeeded) RemoteConfigManager::InitRemoteDefaultValues(AdsSetting{}, false);
                if (state == Store::Fetched) {
                    if (isBool) store->AddOrUpdateValue(key.key, std::make_shared<BooleanValue>(false));
                    else store->AddOrUpdateValue(key.key, std::make_shared<DoubleValue>(fetched));
                }
                if (state == Store::OtherKind) {
                    if (isBool) store->AddOrUpdateValue(key.key, std::make_shared<DoubleValue>(1));
                    else store->AddOrUpdateValue(key.key, std::make_shared<BooleanValue>(true));
                }
            }
            const Answer a = ReadKey(key);
            // The state is printed as its position in the enum: "EnemyHealthArmed state 3" is the
            // Fetched case.
            const std::string what = std::string(key.key) + " state " + std::to_string(static_cast<int>(state));
            switch (state) {
                case Store::Absent:
                case Store::OtherKind:
                    EXPECT_FALSE(a.read) << what;
                    EXPECT_EQ(a.value, -1) << what << ": the caller's value stays";
                    break;
                case Store::NotSeeded:
                case Store::Seeded:
                    EXPECT_TRUE(a.read) << what;
                    // The comparison is exact on purpose: 32.1 kept as a double on one side and
                    // rounded to a float on the other would fail here.
                    EXPECT_EQ(a.value, sceneValue) << what << ": the same answer before and after seeding";
                    break;
                case Store::Fetched:
                    EXPECT_TRUE(a.read) << what;
                    EXPECT_EQ(a.value, fetched) << what;
                    break;
            }
            ResetLibrary();
        }
    }
    // Every ConfigData field but AppOpenPlace, whose default is the ads manager's flag.
    EXPECT_EQ(keys, 20);
}

TEST_F(RemoteReaderTest, ATruncatedReadKeepsTheTargetWhenNothingAnswers) {
    Launch();
    // 9 is neither zero nor the scene's figure, so a read that cleared or filled the target
    // without a store would show.
    int gap = 9;
    EXPECT_FALSE(RemoteReader::ReadInt("EnemyHealthArmed", gap));
    EXPECT_EQ(gap, 9);
    auto* store = e->CreateObject("RemoteData")->AddComponent<RemoteData>();
    store->ConfigData = Scene();
    EXPECT_TRUE(RemoteReader::ReadInt("EnemyHealthArmed", gap));
    // 32.1 is cut to 32. The store was never seeded, so the answer comes from its scene data.
    EXPECT_EQ(gap, 32);
}

}  // namespace
