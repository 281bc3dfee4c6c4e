// The effect pool recycles the oldest copy, hides copies on their own timers (including timers
// that outlive a reuse), and keeps a single manager across scene loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "game/pool/PoolManager.h"

namespace fs = std::filesystem;
using engine::Vec3;

namespace {

// Gives each test a temporary data directory and an engine with scene A loaded. Its pool holds two
// "Spark" copies, few enough for a third spawn to need recycling.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scene file names its component by the string "PoolManager", so the type is
        // registered before a scene is loaded.
        game::RegisterPoolTypes();
        std::string tmpl = (fs::temp_directory_path() / "qm-pool-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, hence the writable string buffer instead
        // of a literal.
        dir = mkdtemp(tmpl.data());
        fs::create_directories(dir / "prefabs");
        fs::create_directories(dir / "scenes");
        std::ofstream(dir / "prefabs" / "spark.json") << R"({"name": "Spark"})";
        std::ofstream(dir / "scenes" / "build.json")
            << R"({"scenes": [{"name": "A", "file": "scenes/a.json"}, {"name": "B", "file": "scenes/b.json"}]})";
        // Both scenes get this same text, so loading B brings in a second manager while the first,
        // marked DontDestroy, is still alive.
        const char* scene = R"({"objects": [{"name": "Pool", "components": [
            {"type": "PoolManager", "DontDestroy": true,
             "pools": [{"tag": "Spark", "prefab": "prefabs/spark.json", "size": 2}]}]}]})";
        std::ofstream(dir / "scenes" / "a.json") << scene;
        std::ofstream(dir / "scenes" / "b.json") << scene;
        e = std::make_unique<engine::Engine>(engine::EngineOptions{dir});
        e->trace().KeepInMemory(true);
        std::string error;
        ASSERT_TRUE(e->LoadBuildList(&error)) << error;
        ASSERT_TRUE(e->LoadSceneNow(0).empty());
        e->Tick(1.0 / 60);  // Start builds the pools
        ASSERT_NE(game::PoolManager::Instance, nullptr);
    }
    void TearDown() override {
        // The engine goes first, while the directory it was opened on still exists.
        e.reset();
        fs::remove_all(dir);
    }
    void RunSeconds(double s) {
        // Adding 0.5 rounds to the nearest frame, so a product just under a whole number does not
        // lose a tick; 0.5 s gives 30 ticks.
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) e->Tick(1.0 / 60);
    }
    game::PoolManager& pool() { return *game::PoolManager::Instance; }

    fs::path dir;
    std::unique_ptr<engine::Engine> e;
};

TEST_F(PoolTest, BuildsHiddenCopiesUnderATagHolder) {
    ASSERT_EQ(pool().poolDictionary["Spark"].size(), 2u);
    for (auto& copy : pool().poolDictionary["Spark"]) {
        EXPECT_FALSE(copy->activeSelf());
        EXPECT_EQ(copy->transform().parent()->gameObject().name, "Spark");
        EXPECT_EQ(copy->transform().parent()->parent(), &pool().transform());
    }
}

TEST_F(PoolTest, UnknownTagWarnsEveryCallAndReturnsNothing) {
    EXPECT_EQ(pool().Spawn("Smoke", Vec3(0), 1), nullptr);
    EXPECT_EQ(pool().Spawn("Smoke", Vec3(0), 1), nullptr);
    int warnings = 0;
    for (auto& r : e->trace().Records())
        if (r["kind"] == "log" && r["text"] == "Pool with tag Smoke doesn't exist.") ++warnings;
    EXPECT_EQ(warnings, 2);
}

TEST_F(PoolTest, ThirdSpawnOfTwoReusesTheFirstCopy) {
    auto* first = pool().Spawn("Spark", Vec3(1, 0, 0), 5);
    auto* second = pool().Spawn("Spark", Vec3(2, 0, 0), 5);
    auto* third = pool().Spawn("Spark", Vec3(3, 0, 0), 5);
    EXPECT_NE(first, second);
    // Neither 5 s timer has run out, so the pool takes back a copy still in use, and the oldest
    // one at that.
    EXPECT_EQ(third, first);
    EXPECT_TRUE(third->activeSelf());
    EXPECT_FLOAT_EQ(third->transform().position().x, 3);
}

TEST_F(PoolTest, OlderTimerStillHidesAReusedCopy) {
    auto* a = pool().Spawn("Spark", Vec3(0), 1.0f);
    // Takes the other copy, so that the next spawn comes round to `a` again.
    pool().Spawn("Spark", Vec3(0), 10.0f);
    RunSeconds(0.5);
    auto* reused = pool().Spawn("Spark", Vec3(0), 2.0f);  // same copy as `a`, new 2 s timer
    ASSERT_EQ(reused, a);
    // Now at 1.1 s. The reuse at 0.5 s set a timer ending at 2.5 s, so `a` is still visible at 2.1
    // s and hidden at 2.6 s.
    RunSeconds(0.6);  // the first 1 s timer fires
    EXPECT_FALSE(a->activeSelf());
    a->SetActive(true);  // shown again by hand: only the newer timer is left
    RunSeconds(1.0);
    EXPECT_TRUE(a->activeSelf());
    RunSeconds(0.5);
    EXPECT_FALSE(a->activeSelf());
}

TEST_F(PoolTest, TimersRunInGameTime) {
    auto* a = pool().Spawn("Spark", Vec3(0), 1.0f);
    e->SetTimeScale(0.5f);
    // At half speed 1.5 s of ticks is 0.75 s of game time, short of the timer; the 0.6 s below
    // brings it to 1.05 s.
    RunSeconds(1.5);
    EXPECT_TRUE(a->activeSelf());
    RunSeconds(0.6);
    EXPECT_FALSE(a->activeSelf());
}

TEST_F(PoolTest, SecondManagerInALaterSceneDestroysItself) {
    game::PoolManager* first = &pool();
    ASSERT_TRUE(e->LoadScene(1));
    e->Tick(1.0 / 60);  // the load takes effect after this frame
    e->Tick(1.0 / 60);
    EXPECT_EQ(game::PoolManager::Instance, first);
    EXPECT_EQ(e->FindObjectsOfType<game::PoolManager>().size(), 1u);
    // The surviving manager must still have its pools, not merely still exist.
    EXPECT_NE(pool().Spawn("Spark", Vec3(0), 1), nullptr);
}

}  // namespace
