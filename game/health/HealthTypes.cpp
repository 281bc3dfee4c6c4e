#include "game/health/HealthTypes.h"

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "game/enemies/BaseCustomAI.h"
#include "game/enemies/EnemyLinks.h"
#include "game/health/PlayerHealth.h"
#include "game/health/PowerUps.h"
#include "game/health/WorldSpaceHealth.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/LevelHooks.h"
#include "game/level/LevelSupport.h"
#include "game/pool/PoolManager.h"
#include "game/progression/ProgressionItems.h"
#include "game/progression/StoredKeys.h"
#include "kit/BaseGun.h"
#include "kit/Kit.h"
#include "monetization/RemoteConfigManager.h"
#include "monetization/RemoteReader.h"

namespace game {

namespace {

using level::Show;
using QuillmoorMonetization::RemoteReader;
using QuillmoorMonetization::AdsManagement::RemoteConfigManager;

Wave* CurrentWave() {
    Level* level = PlayedLevel();
    if (!level) return nullptr;
    const int w = EnemyManager::Instance->waveNumber;
    if (w < 0 || w >= static_cast<int>(level->Waves.size())) return nullptr;
    return &level->Waves[static_cast<std::size_t>(w)];
}

// A killing headshot: the game's clip and feedback object, then the counts. An answer already
// plugged in by the enemies counts on the enemy and the level; without one both are counted here.
struct HeadshotFeedback {
    std::function<void(engine::Component*)> counts;
    void operator()(engine::Component* behaviour) const {
        if (GameManager* gm = GameManager::Instance) {
            level::PlayOneShot(gm->AudioSource, gm->HeadShotClip);
            Show(gm->headshotFeedback, true);
        }
        if (counts) {
            counts(behaviour);
            return;
        }
        if (auto* ai = dynamic_cast<BaseCustomAI*>(behaviour)) ++ai->headshots;
        if (EnemyManager::Instance) ++EnemyManager::Instance->totalHeadshots;
    }
};

float At(const std::vector<float>& table, std::size_t i) { return i < table.size() ? table[i] : 0.0f; }

}  // namespace

Level* PlayedLevel() {
    EnemyManager* em = EnemyManager::Instance;
    if (!em || em->levelNumber < 0 || em->levelNumber >= static_cast<int>(em->Level.size())) return nullptr;
    return &em->Level[static_cast<std::size_t>(em->levelNumber)];
}

std::optional<kit::GunRecordValues> GunRecordOf(const kit::BaseGun& gun) {
    if (gun.itemName.empty()) return std::nullopt;
    auto* storage = gun.engine().Get<engine::Storage>();
    if (!storage) return std::nullopt;
    ProgressionItems item;
    item.isGun = true;
    item.gunName = gun.itemName;
    if (!storage->files().Exists(item.FileName())) return std::nullopt;
    std::string problem;
    auto text = storage->files().ReadText(item.FileName(), &problem);
    if (!text || !ProgressionItems::ApplySaveRecord(*text, item, &problem)) {
        engine::Log::Error("Gun \"" + gun.gameObject().name + "\": its record " + item.FileName() +
                           " cannot be used (" + problem + "); the gun keeps its scene values");
        return std::nullopt;
    }
    // The shop's current values: the tables at the upgrade level.
    const auto level = static_cast<std::size_t>(std::max(0, item.gunUpgradedLevel));
    kit::GunRecordValues r;
    r.isPistol = gun.Type == kit::WeaponType::Pistol;
    r.isSniper = gun.Type == kit::WeaponType::Sniper;
    r.isSelected = item.isSelected;
    r.currentMagazineSize = At(item.magazineSize, level);
    r.currentAccuracyAndZoom = At(item.accuracyAndZoom, level);
    r.currentGunDamage = At(item.gunDamage, level);
    r.magazineSizeSecond = At(item.magazineSize, 1);
    r.gunDamageSecond = At(item.gunDamage, 1);
    return r;
}

void ConnectKitToGame() {
    kit::KitLinks& links = kit::KitLinks::Get();

    links.remoteBool = [](const std::string& key) -> std::optional<bool> {
        bool value = false;
        if (RemoteReader::ReadBool(key, value)) return value;
        return std::nullopt;
    };
    links.subscribeFetch = [](std::function<void()> listener) {
        return RemoteConfigManager::onRemoteFetchComplete.Add(std::move(listener));
    };
    links.unsubscribeFetch = [](int id) { RemoteConfigManager::onRemoteFetchComplete.Remove(id); };

    links.enemiesLeftInWave = [] {
        Wave* wave = CurrentWave();
        return wave ? wave->noOfEnemies : -1;
    };
    links.isLastWave = [] {
        Level* level = PlayedLevel();
        return level && EnemyManager::Instance->waveNumber == static_cast<int>(level->Waves.size()) - 1;
    };
    links.isSpecialWeaponLevel = [] {
        EnemyManager* em = EnemyManager::Instance;
        if (!em) return false;
        const int stored = StoredKeys::Get(StoredKeys::UnlockedLevels);
        return stored >= 0 && stored < static_cast<int>(em->Level.size()) &&
               em->Level[static_cast<std::size_t>(stored)].specialWeaponLevel;
    };
    links.enemyKilled = [] {
        if (EnemyManager::Instance) EnemyManager::Instance->EnemyKilled();
    };
    links.showControls = [](bool shown) {
        if (GameManager* gm = GameManager::Instance) {
            Show(gm->CF2, shown);
            Show(gm->secondCanvas, shown);
        }
    };

    // The enemies plug in their own answers (the enemy behaviour, the rocket-launcher test,
    // the enemy's headshot count) first, so the headshot feedback below wraps their count
    // whichever library registers first; these fill in only what is still empty.
    ConnectEnemiesToKit();
    if (!links.enemyBehaviourOf)
        links.enemyBehaviourOf = [](engine::GameObject& owner) -> engine::Component* {
            return owner.GetComponent<BaseCustomAI>();
        };
    if (links.killingHeadshot.target_type() != typeid(HeadshotFeedback))
        links.killingHeadshot = HeadshotFeedback{links.killingHeadshot};

    links.spawnEffect = [](const std::string& tag, const engine::Vec3& position, float seconds) {
        if (PoolManager::Instance) PoolManager::Instance->Spawn(tag, position, seconds);
    };
    links.playConcussion = [] {
        if (GameManager* gm = GameManager::Instance) level::PlayOneShot(gm->AudioSource, gm->concussionSound);
    };

    links.gunRecord = [](const kit::BaseGun& gun) { return GunRecordOf(gun); };

    // The level carries the selected sniper's holster model.
    LevelHooks::Get().isSelectedSniper = [](engine::GameObject& gunObject, int index) {
        auto* gun = gunObject.GetComponent<kit::BaseGun>();
        auto record = gun ? GunRecordOf(*gun) : std::nullopt;
        return record ? record->isSelected : index == 0;
    };
}

void RegisterHealthTypes() {
    kit::RegisterKitTypes();
    engine::RegisterComponent<PlayerHealth>("PlayerHealth");
    engine::RegisterComponent<WorldSpaceHealth>("WorldSpaceHealth");
    engine::RegisterComponent<PowerUps>("PowerUps");
    ConnectKitToGame();
}

}  // namespace game
