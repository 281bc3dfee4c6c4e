// EnemyManager's answers to the kit (kit::LevelPort) and to the enemies (EnemyReportPort).
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/PathHolder.h"
#include "game/progression/StoredKeys.h"

namespace game {

const game::Level* EnemyManager::CurrentLevel() const {
    if (levelNumber < 0 || levelNumber >= static_cast<int>(Level.size())) return nullptr;
    return &Level[static_cast<std::size_t>(levelNumber)];
}

const game::Wave* EnemyManager::CurrentWave() const {
    const game::Level* level = CurrentLevel();
    if (!level || waveNumber < 0 || waveNumber >= static_cast<int>(level->Waves.size())) return nullptr;
    return &level->Waves[static_cast<std::size_t>(waveNumber)];
}

int EnemyManager::EnemiesLeftInWave() const {
    const game::Wave* wave = CurrentWave();
    return wave ? wave->noOfEnemies : -1;
}

bool EnemyManager::IsLastWave() const {
    const game::Level* level = CurrentLevel();
    return level && waveNumber == static_cast<int>(level->Waves.size()) - 1;
}

bool EnemyManager::IsSpecialWeaponLevel() const {
    // By the stored level, which is the one being played except in a test level.
    const int stored = StoredKeys::Get(engine(), StoredKeys::UnlockedLevels);
    return stored >= 0 && stored < static_cast<int>(Level.size()) &&
           Level[static_cast<std::size_t>(stored)].specialWeaponLevel;
}

void EnemyManager::CountKillingHeadshot() { ++totalHeadshots; }

bool EnemyManager::IsWalking() const {
    // The player's own path mover; the manager's (set at Start from the player) otherwise.
    const game::PathHolder* holder = nullptr;
    if (GameManager* gm = GameManager::Instance; gm && gm->Player) holder = gm->Player->GetComponent<game::PathHolder>();
    if (!holder) holder = PathHolder.get();
    return holder && holder->StartVisiting;
}

std::optional<kit::WaveFraming> EnemyManager::CurrentWaveFraming() const {
    const game::Wave* w = CurrentWave();
    if (!w) return std::nullopt;
    return kit::WaveFraming{w->minCameraAngle, w->maxCameraAngle, static_cast<float>(w->CameraAngle),
                            w->verticalCameraAngle};
}

void EnemyManager::AddReward(int coins) { reward += coins; }

}  // namespace game
