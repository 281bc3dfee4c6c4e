// The kit pieces the level relies on: health and death, the cover pose, the input controller's
// reset, the hand-over of the AI pieces, and a walk over the navigation mesh that another
// character stands in the way of.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/navigation/Navigation.h"
#include "engine/core/Log.h"
#include "kit/AI.h"
#include "kit/CharacterHealth.h"
#include "kit/CharacterMotor.h"
#include "kit/Kit.h"
#include "kit/ThirdPersonInput.h"

namespace {

struct Character {
    engine::Engine e{{}};
    engine::GameObject* go = e.CreateObject("Player");
    engine::GameObject* body = e.CreateObject("Body", &go->transform());
    kit::CharacterMotor* motor = go->AddComponent<kit::CharacterMotor>();
    kit::CharacterHealth* health = go->AddComponent<kit::CharacterHealth>();
    kit::ThirdPersonInput* input = go->AddComponent<kit::ThirdPersonInput>();
    Character() {
        engine::Log::SetConsole(false);
        motor->body = body;
    }
};

TEST(Kit, HealthDiesOnceAtZeroAndHealingIsClamped) {
    Character c;
    int deaths = 0;
    c.health->onDeath.Add([&] { ++deaths; });
    c.health->Deal(30);
    c.health->Heal(500);
    EXPECT_FLOAT_EQ(c.health->Health, 100);
    c.health->Deal(-5);
    EXPECT_FLOAT_EQ(c.health->Health, 100);
    c.health->Deal(150);
    c.health->Deal(10);
    c.health->Heal(50);
    EXPECT_EQ(deaths, 1);
    EXPECT_FLOAT_EQ(c.health->Health, 0);
    EXPECT_FALSE(c.motor->isAlive) << "death goes through the motor's Die";
}

TEST(Kit, CoverPoseCrouchesAndAimingRises) {
    Character c;
    c.motor->TakeCover();
    EXPECT_FLOAT_EQ(c.body->transform().localScale().y, c.motor->coverHeight);
    c.motor->SetAiming(true);
    EXPECT_FLOAT_EQ(c.body->transform().localScale().y, 1);
    c.input->ResetPlayerToCover();
    EXPECT_FALSE(c.motor->IsAiming);
    EXPECT_TRUE(c.motor->isInCover);
    EXPECT_FLOAT_EQ(c.body->transform().localScale().y, c.motor->coverHeight);
}

TEST(Kit, WaypointFollowerWalksItsPathAndReportsTheEndOnce) {
    Character c;
    auto* move = c.go->AddComponent<kit::AIMovement>();
    auto* follower = c.go->AddComponent<kit::AIWaypoints>();
    move->speed = 5;
    int ends = 0, reached = 0;
    follower->onPathEnd.Add([&] { ++ends; });
    follower->onWaypointReached.Add([&](int) { ++reached; });
    follower->SetPath({{0, 0, 2}, {2, 0, 2}});
    for (int i = 0; i < 120; ++i) c.e.Tick(1.0 / 60);
    EXPECT_EQ(reached, 2);
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(glm::length(c.go->transform().position() - engine::Vec3(2, 0, 2)), 0, 0.15);
    EXPECT_FALSE(c.motor->IsMoving());
}

TEST(Kit, ActiveWeaponFollowsTheSelectedSet) {
    Character c;
    auto* pistolObj = c.e.CreateObject("Pistol", &c.body->transform());
    auto* sniperObj = c.e.CreateObject("Sniper", &c.body->transform());
    auto* pistol = pistolObj->AddComponent<kit::Gun>();
    auto* sniper = sniperObj->AddComponent<kit::Gun>();
    sniper->Type = kit::GunType::Sniper;
    c.motor->pistols = {{pistolObj, pistol}};
    c.motor->snipers = {{sniperObj, sniper}};
    c.motor->SelectWeaponSet(kit::WeaponSet::Sniper);
    EXPECT_EQ(c.motor->ActiveGun(), sniper);
    EXPECT_FALSE(pistolObj->activeSelf());
    c.motor->SetAiming(true);
    c.motor->InputFire();
    EXPECT_EQ(sniper->shotsFired, 1);
    c.motor->SelectWeaponSet(kit::WeaponSet::Special);
    EXPECT_EQ(c.motor->ActiveGun(), nullptr);
}

// The rifle taken in hand leaves the back: its holstered copy hides while it is held and is back
// when the pistol is taken again. A holster the level keeps hidden stays hidden.
TEST(Kit, TheSniperInHandIsNotAlsoShownOnTheBack) {
    Character c;
    auto* pistolObj = c.e.CreateObject("Pistol", &c.body->transform());
    auto* pistol = pistolObj->AddComponent<kit::Gun>();
    std::vector<engine::GameObject*> holsters;
    for (const char* name : {"Scout", "Barrett"}) {
        auto* gunObj = c.e.CreateObject(name, &c.body->transform());
        auto* gun = gunObj->AddComponent<kit::Gun>();
        gun->Type = kit::GunType::Sniper;
        c.motor->snipers.push_back({gunObj, gun});
        holsters.push_back(c.e.CreateObject(std::string(name) + "Holster", &c.body->transform()));
        c.motor->holsters.push_back(holsters.back());
    }
    c.motor->pistols = {{pistolObj, pistol}};
    holsters[1]->SetActive(false);  // not the selected rifle: the level shows no copy of it

    c.motor->SelectWeaponSet(kit::WeaponSet::Sniper, 0);
    EXPECT_FALSE(holsters[0]->activeSelf()) << "in hand, so not on the back";
    c.motor->SelectWeaponSet(kit::WeaponSet::Sniper, 1);
    EXPECT_TRUE(holsters[0]->activeSelf()) << "put away";
    EXPECT_FALSE(holsters[1]->activeSelf());
    c.motor->SelectWeaponSet(kit::WeaponSet::Pistol);
    EXPECT_TRUE(holsters[0]->activeSelf());
    EXPECT_FALSE(holsters[1]->activeSelf()) << "a copy the level hid is not brought out";
    c.motor->SelectWeaponSet(kit::WeaponSet::Sniper, 0);
    c.motor->SelectWeaponSet(kit::WeaponSet::Special);
    EXPECT_TRUE(holsters[0]->activeSelf());
}

// A character stands just beyond the walker's next point (an enemy that came up to the cover):
// the crowd keeps the two apart, so the walker stops short of the point, out of arrival reach.
// The walk still goes on to its end instead of waiting there for good.
TEST(Kit, AWalkWhosePointAnotherCharacterStandsOnStillEnds) {
    engine::Log::SetConsole(false);
    engine::RegisterNavigationTypes();
    kit::RegisterKitTypes();
    const auto content = std::filesystem::temp_directory_path() / ("qm-kit-walk-" + std::to_string(::getpid()));
    std::filesystem::create_directories(content / "scenes");
    std::ofstream(content / "scenes" / "walk.json") << R"({"objects": [
      {"name": "Floor", "position": [0, -0.1, 0], "components": [{"type": "NavMeshBox", "size": [20, 0.2, 20]}]},
      {"name": "Walker", "position": [0, 0, -4], "components": [
        {"type": "NavMeshAgent", "speed": 3.5, "acceleration": 12, "radius": 0.4},
        {"type": "AIMovement", "arriveDistance": 0.3}, {"type": "AIWaypoints"}]},
      {"name": "Blocker", "position": [0, 0, 0.5], "components": [{"type": "NavMeshAgent", "radius": 0.5}]}]})";
    {
        engine::Engine e{engine::EngineOptions{content}};
        auto& nav = e.AddSubsystem<engine::NavigationSystem>(e);
        e.SetBuildList({{"walk", "scenes/walk.json"}});
        const auto problems = e.LoadSceneNow(0);
        ASSERT_TRUE(problems.empty()) << problems.front();
        ASSERT_NE(nav.mesh(), nullptr) << nav.lastError();
        auto* follower = e.Find("Walker")->GetComponent<kit::AIWaypoints>();
        int ends = 0;
        follower->onPathEnd.Add([&] { ++ends; });
        follower->SetPath({{0, 0, 0}, {3, 0, 3}});
        for (int i = 0; i < 60 * 8 && ends == 0; ++i) e.Tick(1.0 / 60);
        EXPECT_EQ(ends, 1) << "held off the first point for good";
        EXPECT_LT(glm::length(e.Find("Walker")->transform().position() - engine::Vec3(3, 0, 3)), 0.5f)
            << "and on to the last one";
    }
    std::filesystem::remove_all(content);
}

}  // namespace
