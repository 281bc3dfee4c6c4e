#include "engine/core/Reflection.h"
#include "game/aiming/Aiming.h"
#include "game/aiming/CameraController.h"
#include "game/aiming/CrosshairController.h"
#include "game/aiming/GunRotateWithFinger.h"
#include "game/aiming/ShotFeedback.h"
#include "game/level/EnemyManager.h"
#include "game/level/PathHolder.h"
#include "kit/ThirdPersonCamera.h"

namespace game {

namespace {

PathHolder* PlayerPathHolder(const kit::ThirdPersonCamera& cam) {
    if (auto* target = cam.Target.get())
        if (auto* holder = target->GetComponent<PathHolder>()) return holder;
    if (auto* em = EnemyManager::Instance) return em->PathHolder.get();
    return nullptr;
}

std::optional<kit::WaveFraming> CurrentWave(const kit::ThirdPersonCamera&) {
    auto* em = EnemyManager::Instance;
    if (!em || em->levelNumber < 0 || em->levelNumber >= static_cast<int>(em->Level.size())) return std::nullopt;
    const Level& level = em->Level[static_cast<std::size_t>(em->levelNumber)];
    if (em->waveNumber < 0 || em->waveNumber >= static_cast<int>(level.Waves.size())) return std::nullopt;
    const Wave& w = level.Waves[static_cast<std::size_t>(em->waveNumber)];
    return kit::WaveFraming{w.minCameraAngle, w.maxCameraAngle, static_cast<float>(w.CameraAngle),
                            w.verticalCameraAngle};
}

}  // namespace

void RegisterAimingTypes() {
    engine::RegisterComponent<CrosshairController>("CrosshairController");
    engine::RegisterComponent<GunRotateWithFinger>("GunRotateWithFinger");
    engine::RegisterComponent<CameraController>("CameraController");
    kit::ShotFeedback::Set(&OnPlayerShot);
    auto& hooks = kit::AimCameraHooks::Get();
    hooks.isWalking = [](const kit::ThirdPersonCamera& cam) {
        PathHolder* holder = PlayerPathHolder(cam);
        return holder && holder->StartVisiting;
    };
    hooks.currentWave = &CurrentWave;
}

}  // namespace game
