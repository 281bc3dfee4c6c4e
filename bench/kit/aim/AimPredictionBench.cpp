// The aim camera's per-frame work while the player aims: the aim prediction alone (a ray into a
// level-sized scene and the flags of what it rests on), and the whole camera step (framing,
// placement, zoom and prediction).
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "kit/BodyPartHealth.h"
#include "kit/CharacterHealth.h"
#include "kit/CharacterMotor.h"
#include "kit/ThirdPersonCamera.h"

namespace {

enum class Aim { Enemy, Wall, Open };

// A level's worth of colliders: 60 cover and wall boxes, a floor, and 12 enemies of three body
// parts each, with the player aiming from its cover.
struct Scene {
    engine::Engine e{{.contentDir = QM_CONTENT_DIR}};
    kit::ThirdPersonCamera* cam = nullptr;

    explicit Scene(Aim aim) {
        engine::Log::SetConsole(false);
        e.AddSubsystem<engine::PhysicsSystem>(e);
        auto* floor = e.CreateObject("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<engine::BoxCollider>()->size = {200, 1, 200};
        for (int i = 0; i < 60; ++i) {
            auto* box = e.CreateObject("Cover");
            box->transform().SetPosition({-30.0f + (i % 12) * 5.0f, 0.5f, 8.0f + (i / 12) * 7.0f});
            box->AddComponent<engine::BoxCollider>()->size = {1.5f, 1, 0.5f};
        }
        for (int i = 0; i < 12; ++i) {
            auto* enemy = e.CreateObject("Enemy");
            enemy->tag = "Enemy";
            enemy->transform().SetPosition({-22.0f + i * 4.0f, 0, 20});
            enemy->AddComponent<kit::CharacterHealth>();
            const float heights[] = {0.5f, 1.2f, 1.7f};
            for (float h : heights) {
                auto* part = e.CreateObject("Part", &enemy->transform());
                part->tag = "Enemy";
                part->transform().SetLocalPosition({0, h, 0});
                part->AddComponent<engine::BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
                part->AddComponent<kit::BodyPartHealth>()->DamageScale = h > 1.5f ? 3 : 1;
            }
        }
        auto* player = e.CreateObject("Player");
        player->tag = "Player";
        auto* gunObject = e.CreateObject("Gun", &player->transform());
        auto* gun = gunObject->AddComponent<kit::Gun>();
        auto* motor = player->AddComponent<kit::CharacterMotor>();
        motor->pistols = {kit::WeaponDescription{gunObject, gun}};
        cam = e.CreateObject("AimCamera")->AddComponent<kit::ThirdPersonCamera>();
        cam->Target = player;
        e.Tick(1.0 / 60);
        e.Tick(1.0 / 60);
        motor->SetAiming(true);
        // Enemy: the chest of the enemy straight ahead; wall: a cover box low ahead; open: the sky.
        switch (aim) {
            case Aim::Enemy: player->transform().SetPosition({2.0f - 0.5f, -0.4f, 0}); break;
            case Aim::Wall: player->transform().SetPosition({-0.5f, -1.0f, 0}); break;
            case Aim::Open: cam->Vertical = -45; break;
        }
        cam->UpdatePosition();
        cam->PredictAim();
    }
};

void BM_AimPrediction(benchmark::State& state) {
    Scene s(static_cast<Aim>(state.range(0)));
    for (auto _ : state) {
        s.cam->PredictAim();
        benchmark::DoNotOptimize(s.cam->isKillable);
    }
    state.SetLabel(state.range(0) == 0 ? (s.cam->isGotEnemy ? "on an enemy" : "MISSED the enemy")
                   : state.range(0) == 1 ? (s.cam->isGotEnemy ? "UNEXPECTED enemy" : "on a wall")
                                         : "into the open");
}
BENCHMARK(BM_AimPrediction)->Arg(0)->Arg(1)->Arg(2);

// The camera's whole step for one frame while aiming at an enemy.
void BM_AimCameraStep(benchmark::State& state) {
    Scene s(Aim::Enemy);
    for (auto _ : state) {
        s.cam->LateUpdate();
        benchmark::DoNotOptimize(s.cam->isGotEnemy);
    }
}
BENCHMARK(BM_AimCameraStep);

}  // namespace

BENCHMARK_MAIN();
