// Set pieces written in the short level files: what they become in the running level (barrels
// that list each other, the wave's barrel and the car it sets off, costumes by level), and the
// mistakes in them that are refused at the start, naming the file and the place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "apps/host/Host.h"
#include "engine/core/Log.h"
#include "game/level/EnemyManager.h"
#include "engine/audio/Audio.h"
#include "engine/render/Render.h"
#include "game/bullettime/BulletTime.h"
#include "game/props/Props.h"
#include "tests/support/LevelScene.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Json;

// Starts the game with the stored UnlockedLevels value set to index, which counts from zero: 3
// opens campaign level 4. The content folder is a parameter so that the refusal test can pass an
// edited copy. A refused start gives a null host and leaves the reason in error.
std::unique_ptr<host::Host> StartLevel(int index, const fs::path& content, std::string* error) {
    return testsupport::StartLevelScene({{"UnlockedLevels", index}}, content, error);
}

// Steps the host by whole frames at its own rate. The cast drops a partial frame, so checks close
// to a time limit need some slack on both sides.
void Frames(host::Host& h, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * h.fps()); ++i) h.Frame();
}

// Looks the object up below the level's root rather than in the whole scene. The name may be a
// path relative to that root, and a missing root or child gives null, which the callers assert on
// before use.
GameObject* Named(engine::Engine& e, const std::string& levelRoot, const std::string& name) {
    GameObject* root = e.Find(levelRoot);
    if (!root) return nullptr;
    engine::Transform* t = root->transform().Find(name);
    return t ? &t->gameObject() : nullptr;
}

// Level 4 (index 3) of the shipped campaign: two barrels listing each other beside a car, the
// first set off when the second wave starts.
TEST(SetPieces, TheSecondWavesBarrelSetsOffItsPartnerAndTheCarAlarmOnce) {
    std::string error;
    auto run = StartLevel(3, host::DefaultContentDir(), &error);
    ASSERT_TRUE(run) << error;
    Frames(*run, 1);
    engine::Engine& e = run->engine();
    auto* em = game::EnemyManager::Instance;
    ASSERT_TRUE(em);
    const game::Level& level = em->Level[3];
    ASSERT_EQ(level.Waves.size(), 2u);
    GameObject* b1 = level.Waves[1].barrelToExplode.get();
    ASSERT_TRUE(b1);
    EXPECT_EQ(level.Waves[0].barrelToExplode.get(), nullptr);
    auto* p1 = b1->GetComponent<game::InteractableProps>();
    ASSERT_TRUE(p1);
    // The link is followed in both directions. Since each barrel lists the other, the chain ends
    // only because a barrel that has gone off does not go off again.
    ASSERT_EQ(p1->surroundingBarrels.size(), 1u);
    auto* p2 = p1->surroundingBarrels[0].get();
    ASSERT_TRUE(p2);
    ASSERT_EQ(p2->surroundingBarrels.size(), 1u);
    EXPECT_EQ(p2->surroundingBarrels[0].get(), p1);

    GameObject* car = Named(e, "Yard", "Car");
    ASSERT_TRUE(car);
    auto* alarm = car->GetComponent<game::CarAlarm>();
    ASSERT_TRUE(alarm && alarm->carLights);
    EXPECT_FALSE(alarm->carLights->activeSelf());

    // Puts the manager into the second wave by hand (index 1), so the test need not clear the
    // first wave's enemies.
    em->waveNumber = 1;
    em->EnableObjectsInWave(1);
    // No frame runs between the wave start and these checks, so the first barrel, its partner and
    // the car alarm must all have reacted within that one call.
    EXPECT_TRUE(p1->detonated());
    EXPECT_TRUE(p2->detonated());
    EXPECT_TRUE(alarm->carLights->activeSelf()) << "both blasts reach the car; it sounds once";
    // The wave start sets the barrel off a second time: it has gone off already.
    em->EnableObjectsInWave(1);
    // Long enough for the alarm to run out. Lights still on here would mean the alarm had been
    // started over, or had never ended.
    Frames(*run, 3.5);
    EXPECT_FALSE(alarm->carLights->activeSelf());
    EXPECT_EQ(car->tag, "Untagged");
}

// Level 5 (index 4): the second wave's riflemen wear a helmet only and a vest only; from level 12
// on both are worn. A taken-off cap is hidden.
TEST(SetPieces, CostumesOnEnemiesFollowTheirFlagsBelowLevelTwelve) {
    std::string error;
    auto run = StartLevel(4, host::DefaultContentDir(), &error);
    ASSERT_TRUE(run) << error;
    Frames(*run, 1);
    engine::Engine& e = run->engine();
    GameObject* wave = Named(e, "Depot", "Wave2");
    ASSERT_TRUE(wave);
    // Switching the wave's root on by hand replaces clearing the first wave. The costume flags
    // must have taken effect by the time this call returns, as no frame runs before the checks.
    wave->SetActive(true);
    GameObject* first = &wave->transform().Find("Enemy2_1")->gameObject();
    GameObject* second = &wave->transform().Find("Enemy2_2")->gameObject();
    EXPECT_TRUE(first->transform().Find("Helmet")->gameObject().activeSelf());
    EXPECT_FALSE(first->transform().Find("Vest")->gameObject().activeSelf());
    EXPECT_FALSE(second->transform().Find("Helmet")->gameObject().activeSelf());
    EXPECT_TRUE(second->transform().Find("Vest")->gameObject().activeSelf());
    EXPECT_FALSE(second->transform().Find("Hat")->gameObject().activeSelf());
    GameObject* capped = Named(e, "Depot", "Wave1");
    ASSERT_TRUE(capped);
    // The counterpart to the hidden hat above: this enemy keeps its own, so a hat is not simply
    // hidden on every rifleman of the level.
    EXPECT_TRUE(capped->transform().Find("Enemy1_1/Hat")->gameObject().activeSelf());
}

// Level 8 (index 7) carries the scene bullet launcher: its bullet flies with its own camera to
// where the player aims, and 3 s later all sound pauses.
TEST(SetPieces, TheLaunchersBulletTakesTheViewAndSoundPausesThreeSecondsLater) {
    std::string error;
    auto run = StartLevel(7, host::DefaultContentDir(), &error);
    ASSERT_TRUE(run) << error;
    Frames(*run, 1);
    engine::Engine& e = run->engine();
    auto* launcher = game::BulletSlowMo::Instance;
    ASSERT_TRUE(launcher) << "level 8 has a launcher";
    // Launches directly, without a shot from the player. The flight is then recognised by its
    // AS_Rotation component, of which there must be exactly one.
    launcher->Bullet_Spawn();
    auto flights = e.FindObjectsOfType<game::AS_Rotation>();
    ASSERT_EQ(flights.size(), 1u);
    engine::Camera* view = engine::FindActiveCamera(e);
    ASSERT_TRUE(view);
    // Compares the camera the engine would really render from, not just the bullet's own camera,
    // so a launch that left the player's view active would fail.
    EXPECT_TRUE(view->transform().IsChildOf(flights[0]->transform())) << "the camera inside the bullet";
    auto* audio = e.Get<engine::AudioSystem>();
    // The two checks stand at about 2.9 s and 3.1 s after the launch and so bracket the 3 s mark:
    // a pause that comes too early fails the first, one that comes too late the second.
    Frames(*run, 2.9);
    EXPECT_FALSE(audio->paused());
    Frames(*run, 0.2);
    EXPECT_TRUE(audio->paused());
}

// One mistake and the message it must cause. The edit changes the parsed level in place. The
// expected text is matched as a part of the whole error, so a case may give the file and place or
// only the place.
struct Broken {
    const char* name;
    std::function<void(Json&)> edit;  // on level 4's file
    std::string expected;
};

TEST(SetPieces, MistakesInThemAreRefusedNamingFileAndPlace) {
    // The edits address waves and props by position, counted from zero, in the shipped level 4.
    // Reordering or renaming props there means updating these cases as well.
    const std::vector<Broken> cases = {
        {"a wave's barrel that does not exist", [](Json& j) { j["waves"][1]["barrelToExplode"] = "B9"; },
         "campaign/04-yard.json: waves[1].barrelToExplode: no barrel named \"B9\" in this level (named: B1, B2)"},
        {"a wave's barrel that is a camera", [](Json& j) { j["waves"][1]["barrelToExplode"] = "Cam"; },
         "waves[1].barrelToExplode: no barrel named \"Cam\""},
        {"a chain to a barrel that does not exist", [](Json& j) { j["props"][3]["chain"] = {"B3"}; },
         "campaign/04-yard.json: props[3].chain[0]: no barrel named \"B3\""},
        {"objsToDisable naming nothing", [](Json& j) { j["waves"][0]["objsToDisable"] = "Gate"; },
         "waves[0].objsToDisable: no prop named \"Gate\""},
        {"two props of one name", [](Json& j) { j["props"][4]["name"] = "B1"; },
         "campaign/04-yard.json: props[4].name: \"B1\" names two props of this level"},
        {"a field the prop does not have", [](Json& j) { j["props"][2]["set"] = {{"carLightz", "x"}}; },
         "campaign/04-yard.json: props[2]"},
        {"a key the kind does not take", [](Json& j) { j["props"][2]["chain"] = {"B1"}; },
         "campaign/04-yard.json: props[2].chain: unknown key \"chain\""},
        {"a boss introduction without a boss", [](Json& j) {
             // The new entry is reported as props[6] because the shipped file holds six props, 0
             // to 5; adding a prop to the level shifts this number. The boss place is invalid
             // since the level has only two waves, so waves[5] does not exist.
             j["props"].push_back({{"kind", "bossIntro"}, {"at", {0, 22}}, {"boss", "waves[5].enemies[0]"}});
         },
         "props[6].boss: expected the place of an enemy of this level"},
        {"a hat neither worn nor removed", [](Json& j) { j["waves"][0]["enemies"][0]["hat"] = "maybe"; },
         "campaign/04-yard.json: waves[0].enemies[0].hat: expected \"wear\" or \"remove\""},
        {"a costume key misspelt",
         [](Json& j) { j["waves"][0]["enemies"][0]["costume"] = {{"helmett", true}}; },
         "waves[0].enemies[0].costume.helmett: unknown key \"helmett\""},
        {"a cover pair of one point",
         [](Json& j) { j["waves"][0]["enemies"][0]["coverPair"] = Json::array({Json::array({1, 2})}); },
         "waves[0].enemies[0].coverPair: expected two points"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so one mistake cannot carry over into the next case and
        // the shipped content is never written to.
        testsupport::TempDir dir("qm-setpieces");
        fs::copy(host::DefaultContentDir(), dir.Path(), fs::copy_options::recursive);
        const fs::path file = dir.Path() / "campaign" / "04-yard.json";
        Json j;
        {
            // The inner block closes the input stream before the same file is opened again for
            // writing.
            std::ifstream in(file);
            j = Json::parse(in);
        }
        c.edit(j);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the level start reads it.
        std::ofstream(file) << j.dump(1);
        std::string error;
        // Starts level 1 although the mistake is in level 4: the start must refuse a broken
        // campaign file even when another level is the one to be played.
        auto run = StartLevel(0, dir.Path(), &error);
        EXPECT_FALSE(run);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

}  // namespace
