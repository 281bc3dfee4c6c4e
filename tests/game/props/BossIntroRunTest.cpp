// The boss introduction of level index 13 played through the host with the bot: the player
// walks into it, the black bars, the boss title and the introduction's own camera come and go on
// its 10 s of game time, the escort it holds back is released, and the level is still cleared.
#include <gtest/gtest.h>

#include <algorithm>

#include "apps/host/Host.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "game/enemies/BaseCustomAI.h"
#include "game/level/EnemyManager.h"
#include "game/props/Props.h"
#include "tests/support/ScenarioHost.h"

namespace {

using engine::Json;

// Both tests start from this same scenario and differ only in the level index, which goes into the
// UnlockedLevels pref. The seed is fixed, so neither run picks its own. Callers check the returned
// pointer first and print `error` when it is null.
std::unique_ptr<host::Host> StartAt(int index, std::string* error) {
    Json sc = {{"seed", 5},
               {"start_scene", "Level"},
               {"autoplay", true},
               {"prefs", {{"StartCutScene", 6676}, {"tutorialFirstStep", 1}, {"UnlockedLevels", index}}}};
    return testsupport::StartScenario(sc, "boss-intro.json", error);
}

/// Real time of the first "ui" record for `object` with `op` at or after `after`; -1 when none.
double UiTime(const std::vector<Json>& records, const std::string& object, const std::string& op, double after = 0) {
    // The first match in trace order wins. The bound is inclusive, so passing an earlier event's
    // time finds what happened in that same instant or later.
    for (auto& r : records)
        if (r.value("kind", "") == "ui" && r.value("object", "") == object && r.value("op", "") == op &&
            r.value("t", 0.0) >= after)
            return r["t"].get<double>();
    // Times searched for start at 0 by default, so a negative result can't be mistaken for a real
    // one; callers test the sign before using it.
    return -1;
}

/// Game seconds between two real times, from the trace's time-scale changes.
double GameSeconds(const std::vector<Json>& records, double from, double to) {
    // Sums real time piece by piece, each piece weighted by the scale in force. From 10 to 14 with
    // a change from 1 to 0.5 at 12, that is 2 * 1 + 2 * 0.5 = 3 game seconds.
    double scale = 1, total = 0, cursor = from;
    for (auto& r : records) {
        if (r.value("kind", "") != "timescale") continue;
        const double t = r["t"].get<double>();
        // Stopping here relies on the records being in time order.
        if (t >= to) break;
        // A change at or before `from` adds no time but still sets the scale the span begins with.
        if (t > from) {
            total += (t - cursor) * scale;
            cursor = t;
        }
        // Updated only after the elapsed piece is added, because that piece ran at the old scale.
        scale = r["value"].get<double>();
    }
    return total + (to - cursor) * scale;
}

bool HasDesign(const std::vector<Json>& records, const std::string& name) {
    for (auto& r : records)
        if (r.value("kind", "") == "design" && r.value("name", "") == name) return true;
    return false;
}

TEST(BossIntroRun, OnLevelIndexThirteenTheIntroductionPlaysItsTenSecondsAndTheLevelIsCleared) {
    std::string error;
    auto run = StartAt(13, &error);
    ASSERT_TRUE(run) << error;
    engine::Engine& e = run->engine();
    ASSERT_TRUE(game::EnemyManager::Instance);
    // The index counts from zero, so 14 entries are needed; the design names below count from one,
    // hence Level14.
    ASSERT_GT(game::EnemyManager::Instance->Level.size(), 13u) << "the campaign reaches level index 13";
    const auto& records = e.trace().Records();
    const std::string complete = "MainMenu:Play:Level14:Complete";

    game::BossCutScene* intro = nullptr;
    bool sawIntroCamera = false, escortHiddenAtStart = false, escortReleased = false;
    // Ends at the completion record or after 300 s worth of frames, so the result has to be
    // checked again afterwards.
    for (int i = 0; i < 300 * run->fps() && !HasDesign(records, complete); ++i) {
        run->Frame();
        if (!intro)
            for (auto* s : e.FindObjectsOfType<game::BossCutScene>()) {
                intro = s;
                // Sampled once, when the introduction is first found, before it can release
                // anyone. Starting from "not empty" keeps an empty escort from passing.
                escortHiddenAtStart = !s->enemiesToEnable.empty();
                for (auto& ref : s->enemiesToEnable) escortHiddenAtStart = escortHiddenAtStart && ref && !ref->activeSelf();
            }
        if (intro && intro->started() && intro->animationCamera && intro->animationCamera->activeSelf()) {
            auto* cam = engine::FindActiveCamera(e);
            sawIntroCamera = sawIntroCamera || (cam && &cam->gameObject() == intro->animationCamera.get());
        }
        // Latched, so an escort that is later switched off or destroyed still counts as released.
        if (intro && !intro->enemiesToEnable.empty() && intro->enemiesToEnable[0])
            escortReleased = escortReleased || intro->enemiesToEnable[0]->activeSelf();
    }
    ASSERT_TRUE(intro) << "level index 13 has a boss introduction";
    // As the level file places it: the volume's size, and its escort listed for alerting too.
    auto* volume = intro->GetComponent<engine::BoxCollider>();
    ASSERT_TRUE(volume);
    EXPECT_NEAR(volume->size.x, 8, 1e-4f);
    EXPECT_NEAR(volume->size.z, 3, 1e-4f);
    auto* alerts = intro->GetComponent<game::EnemiesToEnable>();
    ASSERT_TRUE(alerts);
    EXPECT_EQ(alerts->enemiesToAlert.size(), intro->enemiesToEnable.size());
    EXPECT_TRUE(intro->started()) << "the player walked into it";
    EXPECT_TRUE(escortHiddenAtStart);
    EXPECT_TRUE(escortReleased);
    EXPECT_TRUE(sawIntroCamera) << "its own camera has the view";

    const double barsOn = UiTime(records, "BarTop", "show");
    ASSERT_GE(barsOn, 0) << "black bars";
    const double title = UiTime(records, "BossTitle", "show", barsOn);
    const double barsOff = UiTime(records, "BarTop", "hide", barsOn);
    ASSERT_GE(title, 0);
    ASSERT_GE(barsOff, 0);
    EXPECT_NEAR(GameSeconds(records, barsOn, title), 4.0, 0.1) << "2.75 + 1.25 s";
    EXPECT_NEAR(GameSeconds(records, barsOn, barsOff), 6.0, 0.1) << "then 2 s more";
    // Searched from the bars' end, so an earlier hide of the title is not taken for the final one.
    const double gone = UiTime(records, "BossTitle", "hide", barsOff);
    ASSERT_GE(gone, 0) << "the introduction ends and takes its title with it";
    EXPECT_NEAR(GameSeconds(records, barsOn, gone), 10.0, 0.1) << "3 s and 1 s more: 10 s in all";

    EXPECT_TRUE(HasDesign(records, complete)) << "the bot clears the level with its introduction";
    EXPECT_FALSE(HasDesign(records, "MainMenu:Play:Level14:Fail"));
}

TEST(BossIntroRun, TheLevelBeforeHasNoIntroduction) {
    std::string error;
    auto run = StartAt(12, &error);
    ASSERT_TRUE(run) << error;
    for (int i = 0; i < 20 * run->fps(); ++i) run->Frame();
    // UiTime gives -1 when the bars were never shown in those 20 s.
    EXPECT_LT(UiTime(run->engine().trace().Records(), "BarTop", "show"), 0);
}

}  // namespace

