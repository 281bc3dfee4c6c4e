// The kit pieces the level relies on: health and death, the cover pose, the input controller's
// reset and the hand-over of the AI pieces.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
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
    EXPECT_FLOAT_EQ(c.body->transform().localScale.y, c.motor->coverHeight);
    c.motor->SetAiming(true);
    EXPECT_FLOAT_EQ(c.body->transform().localScale.y, 1);
    c.input->ResetPlayerToCover();
    EXPECT_FALSE(c.motor->IsAiming);
    EXPECT_TRUE(c.motor->isInCover);
    EXPECT_FLOAT_EQ(c.body->transform().localScale.y, c.motor->coverHeight);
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

}  // namespace
