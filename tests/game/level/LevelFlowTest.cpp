// Scenario tests of the level flow: the game runs headless from scene 0 and the tests read the
// trace (design, metrica, pref, scene, log, sound records) and the live managers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "apps/host/Host.h"
#include "tests/game/menus/PlayFromMenu.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/render/Render.h"
#include "engine/storage/Storage.h"
#include "engine/ui/Ui.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"
#include "game/level/PathHolder.h"
#include "game/enemies/BossAI.h"
#include "game/enemies/Enemies.h"
#include "game/progression/StoredKeys.h"
#include "kit/BaseGun.h"
#include "kit/CharacterMotor.h"
#include "kit/Hit.h"
#include "kit/Projectile.h"
#include "monetization/RemoteConfigManager.h"
#include "monetization/RemoteData.h"
#include "tests/support/LevelScene.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceQueries.h"

namespace {

using engine::GameObject;
using engine::Json;
using engine::Ref;
using game::EnemyManager;
using game::GameManager;
using game::level::Shown;
namespace SK = game::StoredKeys;

// Owns the host of one run and gives the tests short ways to advance it, act in it and query its
// trace. em() and gm() go through the static Instance pointers at each call, so a test that
// reloads the scene calls them again instead of holding a reference across the load.
struct Game {
    std::unique_ptr<host::Host> host;
    engine::Engine& e() { return host->engine(); }
    // Real seconds at the host's 60 frames per second.
    void For(double seconds) {
        // Adding 0.5 rounds to the nearest frame: at 60 frames per second For(0.1) runs 6 frames,
        // even if the product lands just under 6.
        for (int i = 0; i < static_cast<int>(seconds * host->fps() + 0.5); ++i) host->Frame();
    }
    const std::vector<Json>& records() { return e().trace().Records(); }
    // Real time of the first record of `kind` whose name/text/key equals `name`; -1 if none.
    double TimeOf(const std::string& kind, const std::string& name, double after = -1) {
        return testsupport::TimeOf(records(), kind, name, after);
    }
    // Relies on -1 standing for "no record", so a record made at time 0 still counts as present.
    bool Has(const std::string& kind, const std::string& name) { return TimeOf(kind, name) >= 0; }
    int Count(const std::string& kind, const std::string& field, const std::string& value) {
        return testsupport::Count(records(), kind, field, value);
    }
    std::vector<Json> Prefs(const std::string& key) { return testsupport::PrefWrites(records(), key); }
    // Taps an interface button by object name, as the runner's `tap` step does.
    void Tap(const std::string& name) {
        // Click hands back a problem text when the tap fails. The failure is recorded but does not
        // stop the test, so later expectations still run.
        auto problem = e().Get<engine::UiSystem>()->Click(name);
        EXPECT_FALSE(problem) << name << ": " << problem.value_or("");
    }
    void Key(const std::string& name, bool down) { e().Get<engine::Input>()->InjectKey(name, down); }
    EnemyManager& em() { return *EnemyManager::Instance; }
    GameManager& gm() { return *GameManager::Instance; }
    // Kills live enemies of the current wave outright, as a lethal shot would.
    void Kill(int n) {
        // Picks a target afresh in each pass, because the previous kill changed who is alive. A
        // boss goes first and uses up one of the n kills.
        for (int i = 0; i < n; ++i) {
            // A wave's stand-alone boss counts among its enemies.
            if (game::BossAI* boss = FindBoss()) {
                boss->TakeDamage(100000);
                continue;
            }
            // A missing target has already been reported as a failure by FindEnemy, so leaving
            // early here does not hide it.
            game::BaseCustomAI* enemy = FindEnemy();
            if (!enemy) return;
            // Ordinary enemies are hit through the kit's hit delivery, with the player as
            // attacker, while the boss above takes its damage directly.
            kit::Hit hit;
            hit.Damage = 100000;
            hit.Position = enemy->transform().position() + engine::Vec3(0, 1.2f, 0);
            hit.Target = &enemy->gameObject();
            hit.Attacker = gm().Player;
            kit::DeliverHit(enemy->gameObject(), hit);
        }
    }
    // Null is a normal answer here, as a wave may have no boss; FindEnemy, in contrast, records a
    // test failure when it finds nobody.
    game::BossAI* FindBoss() {
        for (auto* b : e().FindObjectsOfType<game::BossAI>())
            if (b->State() != game::BossAI::AIState::Dead) return b;
        return nullptr;
    }
    // Skips enemies that are inactive in the hierarchy, so those of a wave that is not out yet are
    // not killed ahead of time.
    game::BaseCustomAI* FindEnemy() {
        for (auto* c : e().FindObjectsOfType<game::BaseCustomAI>())
            if (!c->isDead && c->gameObject().activeInHierarchy()) return c;
        ADD_FAILURE() << "no live enemy";
        return nullptr;
    }
};

// Starts at scene 0 (for the services it creates and keeps), then opens the level scene with
// the given prefs as they stand when the player presses Play, and the cut scene already seen.
Game Start(Json prefs = Json::object(), Json device = Json::object(), std::filesystem::path dataDir = {}) {
    // 6676 is the value the game itself stores once the cut scene is over or skipped. A test that
    // passes its own StartCutScene keeps it. A null prefs value, as from a call with {}, works
    // too: assigning by key turns it into an object.
    if (!prefs.contains("StartCutScene")) prefs["StartCutScene"] = 6676;
    Json sc = {{"prefs", prefs}, {"device", device}};
    std::string error;
    // Two runs given the same dataDir share their saved state, which is how a relaunch is played
    // out.
    Game run{testsupport::StartScenario(sc, "test.json", &error, {.autoplay = false, .dataDir = dataDir})};
    EXPECT_TRUE(run.host) << error;
    if (!run.host) return run;
    // Six more frames run after Play before the level's manager is looked for.
    menutest::PlayFromMenu(*run.host, prefs);
    run.For(0.1);
    EXPECT_NE(EnemyManager::Instance, nullptr);
    // The scene's load errors explain a missing manager.
    if (!EnemyManager::Instance)
        for (auto& r : run.records())
            if (r.value("kind", "") == "log" && r.value("level", "") == "error") ADD_FAILURE() << r.dump();
    return run;
}

// The levels whose objects exist (a load builds the level played only); and every enemy of the
// scene, inactive ones included, must belong to one of them.
std::vector<int> BuiltLevels(Game& run) {
    // Holds zero-based indexes in ascending order, so callers can compare it with a literal list
    // such as {0, 1}.
    std::vector<int> built;
    const auto& levels = run.em().Level;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i].levelObject) built.push_back(static_cast<int>(i));
    // Passing true brings in inactive enemies as well; otherwise a stray enemy in a hidden wave
    // would go unnoticed.
    for (auto* enemy : run.e().FindObjectsOfType<game::BaseCustomAI>(true)) {
        bool inBuilt = false;
        for (int i : built)
            inBuilt = inBuilt || enemy->transform().IsChildOf(levels[static_cast<std::size_t>(i)].levelObject->transform());
        EXPECT_TRUE(inBuilt) << enemy->gameObject().path() << " belongs to no level built";
    }
    return built;
}

// Index of the last level of the list, as the level scene holds it once loaded.
int LastLevel() {
    // The probe game runs once, on the first call, and later calls return the stored index. Tests
    // make that first call before starting their own game, so the probe's managers and theirs do
    // not exist side by side.
    static const int last = [] {
        Game probe = Start();
        return static_cast<int>(probe.em().Level.size()) - 1;
    }();
    return last;
}

// Clears every wave of the current level, waiting for each walk and follow-up.
void ClearLevel(Game& run) {
    // The level is looked up once, from the levelNumber at the time of the call, so the loop stays
    // on this level's waves whatever number the game moves to.
    auto& level = run.em().Level[static_cast<std::size_t>(run.em().levelNumber)];
    for (std::size_t w = 0; w < level.Waves.size(); ++w) {
        // Five seconds cover the walk to the first cover, or for later waves the follow-up of
        // about 2.67 s and the start of the next wave.
        run.For(5);
        run.Kill(level.Waves[w].noOfEnemies);
    }
    // Leaves time for what follows the last wave, so callers can check its saves and its
    // progression or complete event right after this returns.
    run.For(3);
}

// Lets the progression panel fill and, when its item unlocks, gives the item up once its buttons
// are out (about 6 s in all); the level-complete screen follows.
void PassProgression(Game& run) {
    run.For(6);
    // The button is looked for first because Tap reports a failure for a button it cannot click,
    // and not every level unlocks an item.
    if (run.e().Find("SkipButton")) run.Tap("SkipButton");
    run.For(0.1);
}

// Level 1 has waves of 2 and 3 enemies, hence "1/5" after one kill. The design events number
// levels and waves from 1, the metrica paths from 0, so the same moment reads Level1:Wave1 in one
// and Level0, Wave0 in the other.
TEST(LevelFlow, WaveIsClearedByItsLastKillAndTheNextWaveStartsAfterTheFollowUp) {
    Game run = Start();
    run.For(4);
    EXPECT_EQ(run.em().PathHolder->arrivals(), 1) << "the player walks to the first cover";
    run.Kill(1);
    EXPECT_EQ(run.em().txtTotalTarget->text, "1/5");
    EXPECT_FALSE(run.Has("design", "MainMenu:Play:Level1:Wave1:End"));
    run.Kill(1);
    double end = run.TimeOf("design", "MainMenu:Play:Level1:Wave1:End");
    ASSERT_GE(end, 0);
    EXPECT_EQ(run.Count("metrica", "value", "{\"Level0\":{\"Wave0\":\"End\"}}"), 1);
    // The zero-based wave number moves on with the last kill itself, before the follow-up has run.
    EXPECT_EQ(run.em().waveNumber, 1);
    run.For(4);
    double begin = run.TimeOf("design", "MainMenu:Play:Level1:Wave2:Begin");
    ASSERT_GT(begin, end);
    // 1.5 s of game time, the first 0.5 of it at 0.3 speed: about 2.67 s of real time.
    EXPECT_NEAR(begin - end, 0.5 / 0.3 + 1.0, 0.1);
    run.For(6);
    EXPECT_EQ(run.em().PathHolder->arrivals(), 2) << "the player walks on to the second wave's cover";
}

// A killing shot fired in the 0.3 s between reaching a cover and the controls coming back: the
// bullet camera hid them, and they stay hidden until its bullet lands.
TEST(LevelFlow, ABulletCameraJustAfterReachingACoverKeepsTheControlsHiddenUntilItsBulletLands) {
    Game run = Start({{"tutorialFirstStep", 1}});
    // Steps frame by frame, for 10 s at most, and stops on the very frame of arrival: a fixed wait
    // could overshoot the 0.3 s window this test needs.
    for (int i = 0; i < 10 * run.host->fps() && run.em().PathHolder->arrivals() == 0; ++i) run.host->Frame();
    ASSERT_EQ(run.em().PathHolder->arrivals(), 1) << "the player walks to the first cover";
    auto* motor = run.gm().Player->GetComponent<kit::CharacterMotor>();
    // A player without a motor also ends up as a null gun, so the one assertion below covers both
    // cases.
    auto* gun = motor ? dynamic_cast<kit::BaseGun*>(motor->ActiveGun()) : nullptr;
    ASSERT_TRUE(gun);
    // The bullet as the gun launches it: its own camera, 20 m to fly at 10 m a game second.
    GameObject* bullet = run.e().CreateObject("Bullet");
    run.e().CreateObject("BulletCamera", &bullet->transform())->AddComponent<engine::Camera>()->SetEnabled(false);
    auto* flight = bullet->AddComponent<kit::Projectile>();
    flight->Direction = engine::Vec3(0, 0, 1);
    flight->Distance = 20;
    gun->BulletSlowMo(*bullet, engine::Vec3(0, 0, 100));
    ASSERT_FALSE(Shown(run.gm().CF2));
    run.For(1.5);  // 0.6 s of real time at the bullet time's 0.5 is the walk's 0.3 s
    EXPECT_FALSE(Shown(run.gm().CF2)) << "the walk must not bring the controls back under the bullet camera";
    EXPECT_FALSE(Shown(run.gm().secondCanvas));
    // The flight lasts 20 / 10 = 2 s of game time, which is 4 s of real time at speed 0.5. The
    // bullet was therefore still in the air at 1.5 s and has landed by 4.5 s.
    run.For(3);
    EXPECT_TRUE(Shown(run.gm().CF2)) << "back once the bullet has landed";
    EXPECT_TRUE(Shown(run.gm().secondCanvas));
    // The bullet time must also give back normal speed, or the rest of the wave would play slowed
    // down.
    EXPECT_EQ(run.e().timeScale(), 1.0f);
}

TEST(LevelFlow, CoinCounterShowsTheStoredBalanceAfterARelaunch) {
    const auto dir = std::filesystem::temp_directory_path() / "qm-level-coins-relaunch";
    // Clears what an aborted earlier run may have left, as an old balance in the folder would
    // spoil the result.
    std::filesystem::remove_all(dir);
    {
        // The enclosing block destroys this game before the next one starts on the same folder, so
        // the second run has just the stored data to go by.
        Game run = Start(Json::object(), Json::object(), dir);
        run.gm().UpdateCoins(890);
        EXPECT_EQ(run.em().txtCoins->text, "890");
    }
    Game again = Start(Json::object(), Json::object(), dir);
    EXPECT_EQ(again.em().txtCoins->text, "890") << "the counter must not wait for the next reward";
    // Shuts the host down before its data folder is deleted.
    again.host.reset();
    std::filesystem::remove_all(dir);
}

TEST(LevelFlow, MeleeEnemiesOfTheFirstWaveReachThePlayerAndSwing) {
    // Their last route point lies about a metre from the player's cover point, where the crowd
    // holds them off the resting player short of the stopping distance.
    for (int level : {1, 2}) {
        // The stored level is zero-based: 1 and 2 start levels 2 and 3, which is why the message
        // adds one.
        Game run = Start({{"UnlockedLevels", level}});
        // Long enough for the enemy's walk and then two swings 5 s apart.
        run.For(20);
        int swings = 0;
        // A swing leaves no record of its own here; it is counted by the sound that this one enemy
        // plays.
        for (auto& r : run.records())
            if (r.value("kind", "") == "sound" && r.value("clip", "") == "batonHit" && r.value("source", "") == "Enemy1_2")
                ++swings;
        EXPECT_GE(swings, 2) << "level " << level + 1 << ": the melee enemy swings every 5 s once there";
    }
}

TEST(LevelFlow, LateKillCountsAgainstTheNewWave) {
    Game run = Start();
    run.For(4);
    run.Kill(2);
    run.For(0.5);  // inside the 1.5 s follow-up
    // Both enemies of wave 1 are dead and the wave number already points at wave 2, so this extra
    // kill is taken from wave 2's three enemies, leaving 2, and raises the level's total to 3.
    run.em().EnemyKilled();
    EXPECT_EQ(run.em().Level[0].Waves[1].noOfEnemies, 2);
    EXPECT_EQ(run.em().totalKills, 3);
}

TEST(LevelFlow, LastWaveSavesProgressOnlyForTheFurthestLevel) {
    {
        Game run = Start();
        ClearLevel(run);
        // Prefs returns each write of the key, so comparing with a one-element list also proves
        // that progress was saved just once. The value 1 is the index of the level unlocked next.
        EXPECT_EQ(run.Prefs("UnlockedLevels"), std::vector<Json>{1});
        EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level1:Progression"));
    }
    {
        Game run = Start();
        // The player already got further: replaying level 1 saves nothing.
        SK::Set(run.e(), SK::UnlockedLevels, 2);
        // Drops the record of the write made just above, so that the empty lists below speak for
        // the game's own writes alone.
        run.e().trace().ClearRecords();
        ClearLevel(run);
        EXPECT_TRUE(run.Prefs("UnlockedLevels").empty());
        EXPECT_TRUE(run.Prefs("CurrentChapter").empty());
    }
}

TEST(LevelFlow, ClearingTheLastLevelOfAChapterAdvancesTheChapterBeforeTheProgressBar) {
    // Index 1 is the second level, the last one of the first chapter.
    Game run = Start({{"UnlockedLevels", 1}});
    ASSERT_EQ(run.em().levelNumber, 1);
    ClearLevel(run);
    EXPECT_EQ(run.Prefs("UnlockedLevels"), std::vector<Json>{2});
    // Checked before PassProgression on purpose: the new chapter must already be stored when the
    // progress bar is drawn, as the bar and the boss picture are taken from it.
    EXPECT_EQ(run.Prefs("CurrentChapter"), std::vector<Json>{1});
    PassProgression(run);
    EXPECT_TRUE(Shown(run.em().levelComplete));
    // Chapter 2 holds one level; p = 0: segment 0 highlighted, none done.
    ASSERT_EQ(run.gm().chapterLevelBarObj.size(), 1u);
    // The picture is that of chapters[1], the chapter just entered, not of the one just finished.
    EXPECT_EQ(run.gm().bossImage->sprite, run.gm().chapters[1].bossImage);
}

// Leaving the level scene cuts the coin flight short; the reward it carried is stored first.
TEST(LevelFlow, NoThanksOnTheLastLevelStillPaysItsReward) {
    // With PlaythroughNumber 1 the progression panel is left out, so the level-complete screen
    // follows without a call to PassProgression.
    Game run = Start({{"UnlockedLevels", LastLevel()}, {"PlaythroughNumber", 1}, {"Coins", 100}});
    ASSERT_EQ(run.em().levelNumber, LastLevel());
    ClearLevel(run);
    // Next as soon as it shows, as a hurried player (or the bot) presses it.
    auto nextShown = [&] {
        GameObject* next = run.e().Find("NextButton");
        return next && next->activeInHierarchy();
    };
    // Polls in steps of 0.05 s, for 10 s at most, so that the tap comes right after the button
    // appears and before the coin flight pays out.
    for (int i = 0; i < 200 && !nextShown(); ++i) run.For(0.05);
    ASSERT_TRUE(nextShown());
    // Read before the tap, because the reward is set back to 0 once it has been credited.
    const int reward = run.em().reward;
    ASSERT_GT(reward, 0) << "the coin flight has not credited it yet";
    run.Tap("NextButton");
    run.For(2);
    EXPECT_EQ(SK::Get(run.e(), SK::Coins), 100 + reward);
}

TEST(LevelFlow, LevelCompleteLeadsToTheNextLevelInTheSameScene) {
    Game run = Start();
    ClearLevel(run);
    PassProgression(run);
    run.For(3);
    ASSERT_TRUE(run.Has("design", "MainMenu:Play:Level1:Complete"));
    // Taken before the tap, so that the later comparison shows whether going on to the next level
    // caused any scene load.
    int scenesBefore = run.Count("scene", "op", "load");
    EXPECT_EQ(BuiltLevels(run), std::vector<int>{0});
    run.Tap("NextButton");
    run.For(1);
    // The next level is built where it is written, its record filled and its enemies found.
    EXPECT_EQ(BuiltLevels(run), (std::vector<int>{0, 1}));
    EXPECT_EQ(game::DescribeLevelProblem(run.em().Level[1], 1), "");
    // The built levels must sit under Levels in the order of the list: child 0 is level 1 and
    // child 1 is level 2, although the second was created later.
    const GameObject* levels = &run.gm().Levels->transform().GetChild(0)->gameObject();
    EXPECT_EQ(levels, run.em().Level[0].levelObject.get());
    EXPECT_EQ(&run.gm().Levels->transform().GetChild(1)->gameObject(), run.em().Level[1].levelObject.get());
    // Of both levels now in the scene, the tag search must return enemies of the new level's first
    // wave alone: level 1 is hidden and the later waves are not out.
    const auto tagged = run.e().FindGameObjectsWithTag("Enemy");
    EXPECT_FALSE(tagged.empty());
    for (const GameObject* enemy : tagged)
        EXPECT_TRUE(enemy->transform().IsChildOf(run.em().Level[1].wavesObject[0]->transform())) << enemy->path();
    // A lookup by name must also reach the newly built object, the same one its record points to.
    EXPECT_EQ(run.e().Find(run.em().Level[1].levelObject->name), run.em().Level[1].levelObject.get());
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level1:Complete:NoThanks"));
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level1:Complete:Ad"));
    EXPECT_TRUE(run.Has("log", "Ads Manager: PlayInterstitialAd LevelComplete: no interstitial available"));
    EXPECT_EQ(run.Count("scene", "op", "load"), scenesBefore) << "no scene load";
    EXPECT_EQ(run.em().levelNumber, 1);
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level2:Wave1:Begin"));
    EXPECT_FALSE(Shown(run.em().Level[0].levelObject));
    EXPECT_TRUE(Shown(run.em().Level[1].levelObject));
    EXPECT_EQ(run.em().txtTotalTarget->text, "0/6");
    run.For(5);
    // Clears the second level this time, since ClearLevel reads levelNumber when it is called.
    ClearLevel(run);
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level2:Wave3:End"));
}

// Level 47 sends the player to the upgrade gate. A second "next" while the loading panel waits
// once ran the next-level sequence again: level 48 was skipped and, past the end of the list, a
// new playthrough wiped the progress.
TEST(LevelFlow, ASecondNextTapWhileTheLevelChangesSkipsNothing) {
    Game run = Start({{"UnlockedLevels", 46}});
    // Guards the premise: index 46 is level 47, and if its record no longer sent the player to the
    // menu, the test would pass without trying the case.
    ASSERT_TRUE(run.em().Level[46].forceGoToMenu);
    ClearLevel(run);
    PassProgression(run);
    run.For(3);
    ASSERT_TRUE(run.Has("design", "MainMenu:Play:Level47:Complete"));
    run.Tap("NextButton");
    // Short enough for the second tap to fall within the wait of the loading panel.
    run.For(0.2);
    run.Tap("NextButton");
    run.For(2);
    EXPECT_TRUE(run.Has("design", "LoadingScreen"));
    EXPECT_EQ(run.Count("design", "name", "MainMenu:Play:Level47:Complete:NoThanks"), 1);
    EXPECT_EQ(run.Count("design", "name", "MainMenu:Play:Level48:Complete:NoThanks"), 0);
    EXPECT_TRUE(run.Prefs("PlaythroughNumber").empty()) << "no new playthrough";
    // Progress went from 46 to 47, one step, so the next level played is level 48.
    EXPECT_EQ(SK::Get(run.e(), SK::UnlockedLevels), 47);
}

TEST(LevelFlow, DeathLeadsToTheFailScreenAndRetryReloadsTheScene) {
    Game run = Start();
    run.For(4);
    // As once the exposure rule lets hits through.
    run.em().characterHealth->IsTakingDamage = true;
    // Far more damage than the player can survive, so this single call is the death that starts
    // the wait for the fail screen.
    run.em().characterHealth->Deal(1e6f);
    // The two waits bracket the delay: nothing may show 2.0 s after the death, and the screen must
    // be there by 2.3 s.
    run.For(2.0);
    EXPECT_FALSE(run.Has("design", "MainMenu:Play:Level1:Fail"));
    run.For(0.3);
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level1:Fail"));
    EXPECT_TRUE(Shown(run.em().levelFail));
    EXPECT_EQ(run.Count("sound", "clip", "missionFail"), 1);
    run.Tap("RetryButton");
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level1:Fail:Retry"));
    EXPECT_EQ(run.Count("metrica", "value", "{\"Level0\":{\"Fail\":\"Retry\"}}"), 1);
    EXPECT_TRUE(run.Has("log", "Ads Manager: PlayInterstitialAd Retry: no interstitial available"));
    run.For(0.1);
    EXPECT_EQ(run.Count("scene", "name", "Level"), 4) << "load + loaded at start, load + loaded on retry";
    EXPECT_EQ(BuiltLevels(run), std::vector<int>{0}) << "the same level again";
    EXPECT_EQ(run.em().totalKills, 0);
    EXPECT_FALSE(Shown(run.em().levelFail));
}

TEST(LevelFlow, SettingsScreenFreezesTheSequencesUntilClosed) {
    Game run = Start();
    run.For(4);
    run.Kill(2);
    run.gm().SettingsScreen();
    EXPECT_FLOAT_EQ(run.e().timeScale(), 0.01f);
    // The event names wave 2 although it has not begun, because the wave number moved on with the
    // last kill.
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level1:Wave2:Settings"));
    // At a time scale of 0.01 these 10 s amount to 0.1 s of game time, far less than the 1.5 s
    // follow-up needs, so wave 2 must not begin.
    run.For(10);
    EXPECT_FALSE(run.Has("design", "MainMenu:Play:Level1:Wave2:Begin"));
    run.gm().CloseSettingsScreen();
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level1:Wave2:SettingsResume"));
    EXPECT_FLOAT_EQ(run.e().timeScale(), 1.0f);
    // About 1.4 s of the follow-up remain and now pass at normal speed, so 2 s are enough.
    run.For(2);
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level1:Wave2:Begin"));
}

TEST(LevelFlow, SmallMemoryDeviceSkipsTheCutSceneForGood) {
    struct Case {
        int ramMb;
        bool cutSceneShown;
    };
    // The two sizes lie on either side of the memory limit: 2048 MB skips the cut scene and 4096
    // MB shows it.
    for (Case c : {Case{2048, false}, Case{4096, true}}) {
        SCOPED_TRACE(c.ramMb);
        // StartCutScene is passed as 0 so that Start does not fill in the value that marks the cut
        // scene as seen.
        Game run = Start({{"StartCutScene", 0}}, {{"ram_mb", c.ramMb}});
        EXPECT_EQ(Shown(run.gm().CutScene), c.cutSceneShown);
        EXPECT_EQ(Shown(run.gm().Levels), !c.cutSceneShown);
        // When the cut scene is skipped its mark is saved straight away; when it is shown, nothing
        // may be saved until it has ended.
        EXPECT_EQ(!run.Prefs("StartCutScene").empty(), !c.cutSceneShown);
        run.For(3.5);  // the cut scene's timeline ends in StartGame
        // Both paths end with exactly one write of the mark, so the cut scene will not come back
        // at the next start.
        EXPECT_EQ(run.Prefs("StartCutScene"), std::vector<Json>{6676});
        EXPECT_TRUE(Shown(run.gm().Levels));
    }
}

TEST(LevelFlow, BackKeyOpensSettingsOnlyDuringPlay) {
    Game run = Start();
    run.For(4);
    // The key stays down for six frames, so a handler that reacted on each frame instead of on the
    // press would show up in the count below.
    auto press = [&] {
        run.Key("Escape", true);
        run.For(0.1);
        run.Key("Escape", false);
        run.For(0.1);
    };
    // The screens are switched on by hand, which tests the key against each one without having to
    // win or lose a level first.
    for (const Ref<GameObject>* screen : {&run.em().levelComplete, &run.em().levelFail}) {
        (*screen)->SetActive(true);
        press();
        EXPECT_FALSE(run.Has("design", "MainMenu:Play:Level1:Wave1:Settings")) << (*screen)->name;
        (*screen)->SetActive(false);
    }
    press();
    EXPECT_EQ(run.Count("design", "name", "MainMenu:Play:Level1:Wave1:Settings"), 1) << "once per press";
    EXPECT_TRUE(Shown(run.em().settingsScreen));
}

TEST(LevelFlow, EndOfTheLevelListStartsANewPlaythroughFromSceneZero) {
    Game run = Start({{"UnlockedLevels", LastLevel()}});
    ClearLevel(run);
    run.For(3);
    // Makes the writes of the new playthrough the first ones in the trace, as the order check
    // below needs.
    run.e().trace().ClearRecords();
    // Calls the button's handler directly, so the test need not wait for the level-complete
    // screen.
    run.gm().OnNextClick(false);
    run.For(0.1);
    std::vector<std::string> order;
    // Keeps the first three writes in the order they were made: the chapter and the level go back
    // to 0 before the playthrough number is raised. Later writes are ignored.
    for (auto& r : run.records())
        if (r.value("kind", "") == "pref" && order.size() < 3)
            order.push_back(r["key"].get<std::string>() + "=" + r["value"].dump());
    EXPECT_EQ(order, (std::vector<std::string>{"CurrentChapter=0", "UnlockedLevels=0", "PlaythroughNumber=1"}));
    EXPECT_EQ(run.Count("scene", "name", "MainMenu"), 2) << "scene 0 asked for and loaded";
}

TEST(LevelFlow, LaterPlaythroughsSkipTheProgressionPanel) {
    Game run = Start({{"PlaythroughNumber", 1}});
    ClearLevel(run);
    EXPECT_FALSE(run.Has("design", "MainMenu:Play:Level1:Progression"));
    // With no panel to pass, the complete event already comes within the last 3 s of ClearLevel.
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level1:Complete"));
}

TEST(LevelFlow, ThreeKeysShowTheKeyPanelBeforeTheLevelCompleteScreen) {
    // Three stored keys bring up the key panel, and PlaythroughNumber 1 keeps the progression
    // panel from coming in between.
    Game run = Start({{"PlaythroughNumber", 1}, {"TotalKeysCollectedString", 3}});
    ClearLevel(run);
    run.For(1.5);
    EXPECT_FALSE(run.Has("design", "MainMenu:Play:Level1:Complete")) << "the key panel waits for the player";
    EXPECT_FALSE(Shown(run.em().levelComplete));
    run.Tap("KeyPanelCloseButton");
    EXPECT_TRUE(run.Has("design", "MainMenu:Play:Level1:Complete"));
    EXPECT_TRUE(Shown(run.em().levelComplete));
}

// The count stops at the last multiple of ten, so 125 ends at "120". The sounds fit one at 0 and
// one at each fifty: 0, 50 and 100 make 3 for 125, a reward of 0 still gives 1, and 250 gives 6.
TEST(LevelFlow, RewardCountUpStepsByTenAndPausesEveryFifty) {
    struct Case {
        int reward;
        int coinSounds;
        std::string finalText;
    };
    for (Case c : {Case{125, 3, "120"}, Case{0, 1, "0"}, Case{250, 6, "250"}}) {
        SCOPED_TRACE(c.reward);
        // Haptics are off by default and have to be switched on here, or no pulse would be
        // recorded beside each sound.
        Game run = Start({{"HapticsStatus", 1}});
        run.For(4);
        // Sets the reward by hand and opens the screen directly, so the numbers do not depend on
        // what a real level pays.
        run.em().reward = c.reward;
        run.e().trace().ClearRecords();
        run.em().LevelCompleteAfterKeyPanel();
        run.For(1.5);
        EXPECT_EQ(run.Count("sound", "clip", "rewardCoins"), c.coinSounds);
        EXPECT_EQ(run.Count("haptic", "preset", "Selection"), c.coinSounds);
        EXPECT_EQ(run.em().rewardText->text, c.finalText);
        EXPECT_TRUE(Shown(run.em().continueButton));
        EXPECT_EQ(run.Count("sound", "clip", "missionComplete"), 1);
        run.For(4);  // the coin-fly sequence credits the reward
        EXPECT_EQ(run.em().reward, 0);
    }
}

TEST(LevelFlow, WaveAdPlacementNeedsTheInternet) {
    for (bool internet : {true, false}) {
        SCOPED_TRACE(internet);
        Game run = Start({}, {{"internet", internet}});
        run.For(4);
        run.Kill(2);  // wave 2 of level 1 has adTime 0
        // The follow-up takes about 2.67 s, so wave 2 has just begun when this wait ends.
        run.For(3);
        double begin = run.TimeOf("design", "MainMenu:Play:Level1:Wave2:Begin");
        ASSERT_GE(begin, 0);
        run.For(0.1);
        EXPECT_EQ(Shown(run.em().adPanel.AdPanel), internet);
        // Ends nearly 4 s after the wave began, past the 3 s at which the ad is due.
        run.For(3.5);
        double ad = run.TimeOf("log", "Ads Manager: PlayInterstitialAd WaveComplete: no interstitial available");
        if (internet) {
            EXPECT_NEAR(ad - begin, 3.0, 0.1);
        } else {
            // TimeOf gives -1 when there is no such record, so a negative time means that the ad
            // was never asked for.
            EXPECT_LT(ad, 0);
        }
        run.For(3);
        EXPECT_FALSE(Shown(run.em().adPanel.AdPanel));
    }
}

TEST(LevelFlow, SettingsScreenControlsWorkByTap) {
    Game run = Start();
    run.For(4);
    run.Tap("SettingsButton");
    EXPECT_TRUE(Shown(run.em().settingsScreen));
    EXPECT_FLOAT_EQ(run.e().timeScale(), 0.01f);
    // The sprites show which of the two buttons is chosen: the chosen one wears onBtn and the
    // other offBtn, whichever setting it stands for.
    EXPECT_EQ(run.gm().onBtnImg->sprite, run.gm().offBtn) << "haptics start off";

    run.Tap("HapticsOnButton");
    EXPECT_EQ(SK::Get(run.e(), SK::HapticsStatus), 1);
    EXPECT_EQ(run.gm().onBtnImg->sprite, run.gm().onBtn);
    EXPECT_EQ(run.gm().offBtnImg->sprite, run.gm().offBtn);
    run.Tap("QualityLowButton");
    EXPECT_EQ(run.e().Get<engine::DeviceServices>()->qualityLevel(), 1);
    // The two sliders are separate: this one is checked through the stored effects volume, the
    // next through the volume of the music source.
    run.gm().sfxSlider->SetValue(0.4f);
    run.gm().soundSlider->SetValue(0.7f);
    EXPECT_FLOAT_EQ(SK::Get(run.e(), SK::sfxVolume), 0.4f);
    EXPECT_FLOAT_EQ(run.gm().AudioSource->volume, 0.7f) << "the music follows its slider";

    // Closing must bring back the controls as well as the normal speed, since opening the screen
    // slowed the game to 0.01.
    run.Tap("CloseButton");
    EXPECT_FALSE(Shown(run.em().settingsScreen));
    EXPECT_TRUE(Shown(run.em().cf2Canvas));
    EXPECT_FLOAT_EQ(run.e().timeScale(), 1.0f);

    // One-shots play at the stored effects volume, and haptics now pulse.
    run.e().trace().ClearRecords();
    // Used as a handy source of sounds and pulses, since it plays coin sounds and a Success pulse
    // without a level being cleared.
    run.em().LevelCompleteAfterKeyPanel();
    run.For(0.5);
    ASSERT_GE(run.Count("sound", "clip", "rewardCoins"), 1);
    for (auto& r : run.records())
        if (r.value("kind", "") == "sound") {
            EXPECT_FLOAT_EQ(r["volume"].get<float>(), 0.4f) << r.dump();
        }
    EXPECT_EQ(run.Count("haptic", "preset", "Success"), 1);
}

TEST(LevelFlow, HapticsStaySilentWhileSwitchedOff) {
    Game run = Start({{"HapticsStatus", 0}});
    run.For(4);
    // Kills and the level-complete screen are both run, and counting by kind catches a pulse of
    // any preset.
    run.Kill(2);
    run.em().LevelCompleteAfterKeyPanel();
    run.For(2);
    EXPECT_EQ(run.Count("haptic", "kind", "haptic"), 0);
}

TEST(LevelFlow, AlertReachesEnemiesWithinTheRadiusOnly) {
    Game run = Start();
    auto alerted = [&] {
        int n = 0;
        // Counts over the active enemies of the scene, so a wave that is not out cannot add to the
        // number.
        for (auto* p : run.e().FindObjectsOfType<game::BaseCustomAI>()) n += p->isAlerted ? 1 : 0;
        return n;
    };
    // 21 m behind the spawn point, the first wave's bodies are just outside the 20 m radius.
    run.gm().Player->transform().SetPosition(engine::Vec3(0, 0, -1));
    run.em().AlertNearbyEnemies();
    EXPECT_EQ(alerted(), 0);
    run.For(4);  // at the first cover, about 11 m from them
    run.em().AlertNearbyEnemies();
    EXPECT_EQ(alerted(), 2) << "the second wave is not out yet, so it is not found";
}

TEST(LevelFlow, WaveEnemiesGetDistinctBodyTexturesOnTheirRenderers) {
    Game run = Start();
    run.For(4);
    run.Kill(2);
    run.For(3);  // the second wave is out
    // The pool the textures are dealt from; each enemy's texture must be found in it.
    const auto& textures = run.em().textures;
    std::set<std::string> dealt;
    auto& wave = *run.em().Level[0].wavesObject[1];
    auto enemies = wave.GetComponentsInChildren<game::BaseCustomAI>();
    ASSERT_EQ(enemies.size(), 3u);
    // Each body texture goes into a set, which drops repeats: three enemies give a set of three
    // only if no two share one.
    for (auto* enemy : enemies) {
        auto* r = enemy->forSkin.get();
        ASSERT_NE(r, nullptr) << enemy->gameObject().name << " has no body renderer";
        EXPECT_NE(std::find(textures.begin(), textures.end(), r->texture), textures.end()) << r->texture;
        dealt.insert(r->texture);
    }
    EXPECT_EQ(dealt.size(), 3u) << "no texture twice in one wave";
}

TEST(LevelFlow, WaveStartOpensItsDoor) {
    Game run = Start();
    // The door belongs to the second wave's record and is picked up before any kill, so the same
    // animator is read both before and after that wave starts.
    auto* door = run.em().Level[0].Waves[1].objsToEnable->GetComponent<engine::Animator>();
    ASSERT_NE(door, nullptr);
    run.For(4);
    EXPECT_EQ(door->currentStateName(), "Closed");
    run.Kill(2);
    run.For(3);
    EXPECT_EQ(door->currentStateName(), "Open") << "LevelAnim, then the Door trigger";
}

TEST(LevelFlow, RemoteSwitchesAreReadAgainWhenAFetchCompletes) {
    Game run = Start();
    EXPECT_TRUE(Shown(run.gm().medKitButton)) << "the scene default of MedKit is true";
    EXPECT_FALSE(run.em().mmEveryLevel);
    ASSERT_NE(RemoteData::Instance, nullptr);
    // The values go into the store first and the event is raised after, because the managers read
    // the store when it fires.
    RemoteData::Instance->AddOrUpdateValue("MedKit", std::make_shared<BooleanValue>(false));
    RemoteData::Instance->AddOrUpdateValue("MainMenuEveryLevel", std::make_shared<BooleanValue>(true));
    QuillmoorMonetization::AdsManagement::RemoteConfigManager::onRemoteFetchComplete.Raise();
    EXPECT_FALSE(Shown(run.gm().medKitButton));
    EXPECT_TRUE(run.em().mmEveryLevel);
}

}  // namespace

namespace {

// A save left by a kill between finishing the last level and the new playthrough (or holding a
// value no version writes) plays again: the level list starts over with one warning.
TEST(LevelFlow, AStoredLevelOutsideTheListStillPlays) {
    // One step past the end, the largest int and a negative number: three ways for the stored
    // index to miss the list.
    for (int stored : {LastLevel() + 1, 2147483647, -5}) {
        SCOPED_TRACE(stored);
        Game run = Start({{"UnlockedLevels", stored}});
        EXPECT_EQ(run.em().levelNumber, 0);
        EXPECT_EQ(BuiltLevels(run), std::vector<int>{0}) << "built for the repaired level";
        EXPECT_EQ(SK::Get(run.e(), SK::UnlockedLevels), 0);
        // A value past the end counts as a finished playthrough and raises the number to 1, while
        // a negative one restarts the list and leaves it at 0.
        EXPECT_EQ(SK::Get(run.e(), SK::PlaythroughNumber), stored > 0 ? 1 : 0);
        EXPECT_EQ(run.Count("log", "level", "warning") >= 1, true);
        int repairs = 0;
        // Searching backwards from position 0 can match at the start alone, so this is a test for
        // the prefix "Stored level".
        for (auto& r : run.records())
            if (r.value("kind", "") == "log" && r.value("text", "").rfind("Stored level", 0) == 0) ++repairs;
        EXPECT_EQ(repairs, 1);
        ClearLevel(run);
        EXPECT_EQ(SK::Get(run.e(), SK::UnlockedLevels), 1) << "the repaired save completes levels again";
    }
}

// Pairs stored prefs with the zero-based level that must be built. The last case differs from the
// outside-the-list test above in that the playthrough number has already been raised.
TEST(LevelFlow, ALevelLoadBuildsTheLevelTheStoredProgressPicks) {
    struct Case {
        const char* what;
        Json prefs;
        int level;
    } cases[] = {
        {"a fresh install", Json::object(), 0},
        {"a later level", {{"UnlockedLevels", 5}}, 5},
        {"the second playthrough", {{"UnlockedLevels", 20}, {"PlaythroughNumber", 1}}, 20},
        {"the end of the list passed", {{"UnlockedLevels", LastLevel() + 1}, {"PlaythroughNumber", 1}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Game run = Start(c.prefs);
        EXPECT_EQ(run.em().levelNumber, c.level);
        EXPECT_EQ(BuiltLevels(run), std::vector<int>{c.level});
        // The first wave must also be shown, not just built, or the level would open without
        // enemies.
        EXPECT_TRUE(Shown(run.em().Level[static_cast<std::size_t>(c.level)].wavesObject[0]));
        EXPECT_EQ(run.Count("log", "level", "error"), 0);
    }
}

TEST(LevelFlow, ATestLevelIsBuiltWhateverTheStoredProgress) {
    testsupport::TempDir dir("qm-testlevel");
    // Works on a copy of the content, so that editing the level scene leaves the real files
    // untouched.
    std::filesystem::copy(host::DefaultContentDir(), dir.Path(), std::filesystem::copy_options::recursive);
    const auto scene = dir.Path() / "scenes" / "Level.json";
    Json level = testsupport::ReadJsonFile(scene);
    // Searches the object tree depth first, as the manager may sit at any depth, and stops at the
    // first match. It is a std::function because the lambda has to call itself by name.
    std::function<bool(Json&)> mark = [&](Json& objects) {
        for (auto& o : objects) {
            for (auto& c : o.value("components", Json::array()))
                if (c.value("type", "") == "EnemyManager") {
                    // value() above returned a copy of the components, and a change to that copy
                    // would be lost. The list is therefore walked again by reference to write the
                    // two fields.
                    for (auto& comp : o["components"])
                        if (comp.value("type", "") == "EnemyManager") {
                            comp["isTestLevel"] = true;
                            // Counted from 1: test level 7 is index 6, as checked below, while the
                            // stored progress says 2.
                            comp["testLevelNumber"] = 7;
                        }
                    return true;
                }
            if (o.contains("children") && mark(o["children"])) return true;
        }
        return false;
    };
    // Fails here if no EnemyManager was found, instead of starting an unmarked scene.
    ASSERT_TRUE(mark(level["objects"]));
    testsupport::WriteJsonFile(scene, level);
    std::string error;
    auto host = testsupport::StartLevelScene({{"UnlockedLevels", 2}}, dir.Path(), &error);
    ASSERT_TRUE(host) << error;
    host->Frame();
    Game run{std::move(host)};
    EXPECT_EQ(run.em().levelNumber, 6);
    EXPECT_EQ(BuiltLevels(run), std::vector<int>{6});
}

TEST(LevelFlow, TheCoinBalanceSaturatesInsteadOfWrapping) {
    // Starts 47 below the largest int, so a level reward above 47 would overflow a plain sum.
    Game run = Start({{"Coins", 2147483600}});
    ClearLevel(run);
    PassProgression(run);
    run.For(8);  // the reward counts up and lands in the balance
    EXPECT_EQ(SK::Get(run.e(), SK::Coins), 2147483647);
    // From 2147483647 the first call leads to 0, the second to -2147483647, and the third would
    // pass the lower limit and has to stop there.
    for (int i = 0; i < 3; ++i) run.gm().UpdateCoins(-2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so a plain literal for the
    // lowest value would have a wider type.
    EXPECT_EQ(SK::Get(run.e(), SK::Coins), -2147483647 - 1);
}

}  // namespace
