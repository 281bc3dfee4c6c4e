#include "game/level/EnemyManager.h"

#include "engine/core/Log.h"
#include "game/level/Analytics.h"
#include "game/level/GameManager.h"
#include "game/level/LevelFacilities.h"
#include "game/level/LevelHooks.h"
#include "engine/navigation/Navigation.h"
#include "game/level/PathHolder.h"
#include "game/level/RemoteValues.h"
#include "kit/CharacterMotor.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/EventsTracking/AppMetricaAnalytics.h"

namespace game {

namespace fx = facilities;
using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::EventsTracking::AdCallLocation;
using QuillmoorMonetization::EventsTracking::AnalyticsType;
using QuillmoorMonetization::EventsTracking::AppMetricaAnalytics;

EnemyManager* EnemyManager::Instance = nullptr;

namespace {

std::string N(int v) { return std::to_string(v); }

void Metrica(const std::vector<std::string>& path) { AppMetricaAnalytics::ReportMetricaEvent(AnalyticsType::GameData, path); }

void Interstitial(AdCallLocation where) {
    if (AdsManager::Instance) AdsManager::Instance->PlayInterstitialAd(where);
    else engine::Log::Info("No AdsManager: interstitial " + std::string(engine::EnumName(where)) + " skipped");
}

void HapticIfOn(const char* preset) {
    if (fx::GetInt("HapticsStatus", 0) == 1) fx::Haptic(preset);
}

// The keys count and chapter until the stored-keys accessors are shared.
int CurrentChapter() { return fx::GetInt("CurrentChapter", 0); }
void SetCurrentChapter(int c) { fx::SetInt("CurrentChapter", c); }
int TotalKeysCollected() { return fx::GetInt("TotalKeysCollectedString", 0); }

}  // namespace

LevelHooks& LevelHooks::Get() {
    static LevelHooks hooks;
    return hooks;
}

game::Level* EnemyManager::CurrentLevel() {
    if (levelNumber < 0 || levelNumber >= static_cast<int>(Level.size())) return nullptr;
    return &Level[static_cast<std::size_t>(levelNumber)];
}

// ---- creation and scene start ----

void EnemyManager::RemoteFetchData() { mmEveryLevel = RemoteValues::GetBool("MainMenuEveryLevel"); }

void EnemyManager::Awake() {
    if (!Instance) Instance = this;
    RemoteFetchData();
    fetchListener_ = RemoteValues::OnFetchComplete().Add([this] { RemoteFetchData(); });
    if (isTestLevel) {
        levelNumber = testLevelNumber - 1;
        fx::SetInt(LevelString, testLevelNumber - 1);
    } else {
        levelNumber = fx::GetInt(LevelString, 0);
    }
    // The holstered sniper: the selected sniper's back model, unless the level brings its own weapon.
    GameManager* gm = GameManager::Instance;
    auto* motor = gm && gm->Player ? gm->Player->GetComponent<kit::CharacterMotor>() : nullptr;
    if (motor) {
        int stored = fx::GetInt(LevelString, 0);
        bool special = stored >= 0 && stored < static_cast<int>(Level.size()) &&
                       Level[static_cast<std::size_t>(stored)].specialWeaponLevel;
        auto& isSelected = LevelHooks::Get().isSelectedSniper;
        for (std::size_t i = 0; i < motor->snipers.size(); ++i) {
            GameObject* gunObject = motor->snipers[i].item.get();
            bool selected = gunObject && (isSelected ? isSelected(*gunObject, static_cast<int>(i)) : i == 0);
            if (selected && !special && i < motor->holsters.size()) playerSniper = motor->holsters[i];
        }
    }
}

void EnemyManager::Start() {
    GameManager* gm = GameManager::Instance;
    if (gm && gm->Player) {
        if (auto* ph = gm->Player->GetComponent<game::PathHolder>()) PathHolder = ph;
        if (auto* h = gm->Player->GetComponent<kit::CharacterHealth>()) {
            characterHealth = h;
            deathListener_ = h->onDeath.Add([this] { LevelFail(); });
        }
    }
    game::Level* level = CurrentLevel();
    if (!level) {
        engine::Log::Error("EnemyManager: level " + N(levelNumber + 1) + " is not in the level list (" +
                           N(static_cast<int>(Level.size())) + " levels)");
        return;
    }
    SetSpawnPoints();
    fx::SetActive(level->levelObject, true);
    fx::SetActive(level->wavesObject[0], true);
    if (auto* root = level->wavesObject[0].get()) AssignUniqueTextures(*root);
    GetTotalTarget();
    if (playerSniper) playerSniper->SetActive(level->showSniperHolster);
    fx::SetSprite(targetImage, level->showMiniBossTarget ? miniBossImage : enemyImage);
    EnableObjectsInWave(0);
    UpdateKeyUIMenu();
    Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Wave" + N(waveNumber + 1) + ":Begin");
    Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Begin");
    Metrica({"Level" + N(levelNumber), "Wave" + N(waveNumber), "Begin"});
    userLevelEvents = fx::GetInt(LevelString, 0);
    UserCashEvents = fx::GetInt("Coins", 0);
}

void EnemyManager::OnDestroy() {
    RemoteValues::OnFetchComplete().Remove(fetchListener_);
    if (auto* h = characterHealth.get()) h->onDeath.Remove(deathListener_);
    if (Instance == this) Instance = nullptr;
}

void EnemyManager::SetSpawnPoints() {
    game::Level* level = CurrentLevel();
    GameManager* gm = GameManager::Instance;
    if (!level || !gm || !gm->Player) return;
    GameObject* player = gm->Player.get();
    if (auto* spawn = level->PlayerSpawnPoint.get()) {
        player->transform().SetPosition(spawn->transform().position());
        player->transform().SetRotation(spawn->transform().rotation());
        if (auto* agent = player->GetComponent<engine::NavMeshAgent>()) agent->Warp(spawn->transform().position());
    }
    if (auto* ph = PathHolder.get()) ph->StartVisiting = true;
    if (auto* motor = player->GetComponent<kit::CharacterMotor>()) motor->LeaveCover();
    fx::SetAnimatorBool(gm->Player, "IsInCover", false);
}

void EnemyManager::GetTotalTarget() {
    if (!txtLevelNo) return;
    currentKill = 0;
    totalTarget = 0;
    fx::SetText(txtLevelNo, "Level " + N(levelNumber + 1));
    if (game::Level* level = CurrentLevel())
        for (auto& w : level->Waves) totalTarget += w.noOfEnemies;
    UpdateTarget(0);
}

void EnemyManager::UpdateTarget(int enemyKill) {
    currentKill += enemyKill;
    if (txtTotalTarget) fx::SetText(txtTotalTarget, N(currentKill) + "/" + N(totalTarget));
}

void EnemyManager::UpdateKeyUIMenu() {
    for (auto& k : keys) fx::SetActive(k, false);
    int n = TotalKeysCollected();
    for (int i = 0; i < n && i < static_cast<int>(keys.size()); ++i) fx::SetActive(keys[static_cast<std::size_t>(i)], true);
}

void EnemyManager::AssignUniqueTextures(GameObject& waveRoot) {
    auto& enemiesUnder = LevelHooks::Get().enemiesUnder;
    if (!enemiesUnder) return;
    std::vector<EnemyBody> enemies = enemiesUnder(waveRoot);
    if (textures.size() < enemies.size()) {
        engine::Log::Error("Not enough textures for all characters!");
        return;
    }
    std::vector<std::string> working = textures;
    for (auto& enemy : enemies) {
        if (enemy.special) break;
        if (working.empty()) break;
        int k = engine().random().Range(0, static_cast<int>(working.size()));
        const std::string& tex = working[static_cast<std::size_t>(k)];
        if (enemy.setSkinTexture) enemy.setSkinTexture(tex);
        if (enemy.setFaceTextures && k < static_cast<int>(textureForFace.size()))
            enemy.setFaceTextures(tex, textureForFace[static_cast<std::size_t>(k)]);
        working.erase(working.begin() + k);
    }
}

int EnemyManager::GetLockData() { return fx::GetInt("Lock_L" + N(levelNumber) + "_W" + N(waveNumber), 0); }
void EnemyManager::SaveLockData() { fx::SetInt("Lock_L" + N(levelNumber) + "_W" + N(waveNumber), 1); }

void EnemyManager::EnableObjectsInWave(int w) {
    game::Level* level = CurrentLevel();
    if (!level || w < 0 || w >= static_cast<int>(level->Waves.size())) return;
    Wave& wave = level->Waves[static_cast<std::size_t>(w)];
    if (wave.objsToEnable) fx::PlayAnimation(wave.objsToEnable, wave.animationToPlay);
    if (wave.objsToEnableTwo) fx::PlayAnimation(wave.objsToEnableTwo, wave.animationToPlayTwo);
    if (auto* barrel = wave.barrelToExplode.get()) {
        if (auto& detonate = LevelHooks::Get().detonateProp) detonate(*barrel);
        else engine::Log::Info("EnemyManager: no prop behaviour to detonate \"" + barrel->name + "\"");
    }
    if (wave.breakableLock) {
        if (GetLockData() == 1) {
            AlertNearbyEnemies();
            fx::SetActive(wave.breakableLock, false);
        } else {
            if (fx::GetInt("PlaythroughNumber", 0) > 0) AlertNearbyEnemies();
            fx::SetActive(wave.breakableLock, true);
        }
    }
}

// Enemies are found by distance on the character layer until physics overlaps are shared here.
void EnemyManager::AlertNearbyEnemies() {
    GameManager* gm = GameManager::Instance;
    if (!gm || !gm->Player) return;
    engine::Vec3 centre = gm->Player->transform().position();
    int layer = engine().NameToLayer("Character");
    auto& hooks = LevelHooks::Get();
    int alerted = 0;
    for (GameObject* go : engine().FindGameObjectsWithTag("Enemy")) {
        if (go == &gameObject() || !go->activeInHierarchy() || go->layer != layer) continue;
        if (glm::length(go->transform().position() - centre) > alertRadius) continue;
        bool done = hooks.alertRifleEnemy && hooks.alertRifleEnemy(*go);
        if (!done && hooks.alertMeleeEnemy) done = hooks.alertMeleeEnemy(*go);
        if (done) ++alerted;
    }
    engine::Log::Info("EnemyManager: AlertNearbyEnemies alerted " + N(alerted) + " enemies");
}

// ---- kills and waves ----

void EnemyManager::EnemyKilled() { EnemyKilledCall(); }

void EnemyManager::EnemyKilledCall() { StartCoroutine(KillSequence()); }

engine::Task EnemyManager::KillSequence() {
    ++totalKills;
    game::Level* level = CurrentLevel();
    if (!level) co_return;
    waveCount = static_cast<int>(level->Waves.size());
    // A kill after the last wave fell only counts in the statistics.
    if (waveNumber >= waveCount) co_return;
    Wave& wave = level->Waves[static_cast<std::size_t>(waveNumber)];
    wave.noOfEnemies -= 1;
    UpdateTarget(1);
    if (wave.noOfEnemies < 1) {
        Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Wave" + N(waveNumber + 1) + ":End");
        Metrica({"Level" + N(levelNumber), "Wave" + N(waveNumber), "End"});
        ++waveNumber;
        SlowMoFeature(0.3f);
        fx::SetActive(cf2Canvas, false);
        const bool lastWave = waveNumber == waveCount;
        if (lastWave) {
            int unlocked = fx::GetInt(LevelString, 0);
            if (levelNumber >= unlocked && unlocked < static_cast<int>(Level.size())) {
                fx::SetInt(LevelString, unlocked + 1);
                userLevelEvents = unlocked + 1;
                GameManager* gm = GameManager::Instance;
                if (gm && !gm->chapters.empty()) {
                    int c = CurrentChapter();
                    int count = static_cast<int>(gm->chapters.size());
                    if (c < count - 1) {
                        int start = gm->chapters[static_cast<std::size_t>(c + 1)].startingIndexForLevel;
                        if (start != 0 && start == levelNumber + 1) SetCurrentChapter(c + 1);
                    }
                    if (CurrentChapter() == count) SetCurrentChapter(0);
                }
            }
        }
        co_await engine::WaitForSeconds(1.5);
        if (lastWave) {
            if (fx::GetInt("PlaythroughNumber", 0) != 0) {
                LevelComplete();
            } else {
                if (GameManager* gm = GameManager::Instance) {
                    fx::SetActive(gm->secondCanvas, false);
                    fx::SetActive(gm->CF2, false);
                }
                fx::SetActive(progressionPanel, true);
                Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Progression");
            }
        } else {
            StartCoroutine(NextWaveDelayed());
        }
    }
    HapticIfOn("LightImpact");
    co_await engine::NextFrame();
}

void EnemyManager::SlowMoFeature(float slomoFactor) {
    engine().SetTimeScale(slomoFactor);
    Invoke("ResetTime", 0.5f);
}

void EnemyManager::ResetTime() { engine().SetTimeScale(1); }

engine::Task EnemyManager::NextWaveDelayed() {
    game::Level* level = CurrentLevel();
    if (!level) co_return;
    fx::SetActive(level->levelObject, true);
    co_await engine::NextFrame();
    level = CurrentLevel();
    if (!level) co_return;
    fx::SetActive(cf2Canvas, false);
    fx::SetActive(continueButton, false);
    fx::SetActive(levelComplete, false);
    fx::SetActive(uiElements, true);
    const int count = static_cast<int>(level->Waves.size());
    if (waveNumber < count) {
        auto w = static_cast<std::size_t>(waveNumber);
        fx::SetActive(level->wavesObject[w], true);
        EnableObjectsInWave(waveNumber);
        if (auto* root = level->wavesObject[w].get()) AssignUniqueTextures(*root);
        if (auto* ph = PathHolder.get()) ph->StartVisiting = true;
        if (GameManager* gm = GameManager::Instance) {
            if (gm->Player) {
                if (auto* motor = gm->Player->GetComponent<kit::CharacterMotor>()) motor->LeaveCover();
            }
            fx::SetAnimatorBool(gm->Player, "IsInCover", false);
        }
    }
    for (auto& l : Level)
        for (auto& w : l.Waves)
            if (w.objsToDisable) fx::SetActive(w.objsToDisable, true);
    if (waveNumber < count) {
        Wave& wave = level->Waves[static_cast<std::size_t>(waveNumber)];
        if (wave.objsToEnable) {
            fx::SetActive(wave.objsToEnable, true);
            if (fx::HasAnimator(wave.objsToEnable)) {
                fx::PlayAnimation(wave.objsToEnable, "LevelAnim");
                fx::SetAnimatorTrigger(wave.objsToEnable, "Door");
            }
            if (fx::HasAudioSource(wave.objsToEnable)) fx::PlayAudioSource(wave.objsToEnable);
        }
        if (wave.objsToEnableTwo && fx::HasAnimator(wave.objsToEnableTwo))
            fx::SetAnimatorTrigger(wave.objsToEnableTwo, "Door");
        if (auto* barrel = wave.barrelToExplode.get()) {
            if (auto& detonate = LevelHooks::Get().detonateProp) detonate(*barrel);
        }
    }
    Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Wave" + N(waveNumber + 1) + ":Begin");
    if (!fx::InternetAvailable()) co_return;
    int adTime = waveNumber < count ? level->Waves[static_cast<std::size_t>(waveNumber)].adTime : -1;
    if (adTime >= 0) {
        co_await engine::WaitForSeconds(adTime);
        fx::SetActive(adPanel.AdPanel, true);
        co_await engine::WaitForSeconds(3);
        Interstitial(AdCallLocation::WaveComplete);
        co_await engine::WaitForSeconds(3);
        fx::SetActive(adPanel.AdPanel, false);
    } else {
        co_await engine::WaitForSeconds(3);
        fx::SetActive(adPanel.AdPanel, false);
    }
}

// ---- level outcome ----

void EnemyManager::LevelComplete() {
    if (TotalKeysCollected() == 3 && keyPanel) {
        engine().Instantiate(*keyPanel.get(), keyPanel->transform().parent());
        engine::Log::Info("EnemyManager: key panel shown");
        return;
    }
    LevelCompleteAfterKeyPanel();
}

void EnemyManager::LevelCompleteAfterKeyPanel() {
    GameManager* gm = GameManager::Instance;
    if (gm) gm->SpawnLevelProgress();
    HapticIfOn("Success");
    fx::SetText(txtCoins, N(fx::GetInt("Coins", 0)));
    if (gm) {
        fx::SetActive(gm->secondCanvas, true);
        fx::SetActive(gm->CF2, true);
    }
    fx::SetActive(levelComplete, true);
    fx::SetActive(progressionPanel, false);
    fx::SetActive(uiElements, false);
    fx::SetActive(cf2Canvas, false);
    fx::SetText(rewardText, "");
    fx::SetText(killsText, N(totalKills));
    fx::SetText(headShotsText, N(totalHeadshots));
    StartCoroutine(LevelCompleteContinued());
    if (gm) gm->StartCoinsAnim();
    Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Complete");
    Metrica({"Level" + N(levelNumber), "Completed"});
}

engine::Task EnemyManager::LevelCompleteContinued() {
    co_await engine::WaitForSeconds(0.25);
    for (int i = 0; i <= reward; i += 10) {
        if (i % 50 == 0) {
            co_await engine::WaitForSeconds(0.01);
            HapticIfOn("Selection");
            if (GameManager* gm = GameManager::Instance)
                fx::PlayOneShot(gm->rewardCoinsClip, fx::GetFloat("sfxVolume", 1));
        }
        fx::SetText(rewardText, N(i));
    }
    fx::SetActive(continueButton, true);
    if (GameManager* gm = GameManager::Instance) fx::PlayOneShot(gm->MissionCompleteClip, fx::GetFloat("sfxVolume", 1));
}

void EnemyManager::NextLevel(bool isButtonCall) {
    if (isButtonCall) {
        Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Complete:NoThanks");
        Metrica({"Level" + N(levelNumber), "NoThanks"});
        if (AdsManager::Instance) AdsManager::Instance->PlayInterstitialAd(AdCallLocation::LevelComplete);
        Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Complete:Ad");
    }
    if (auto* h = characterHealth.get()) h->Heal(500);
    DisableAllWaves();
    StartCoroutine(NextLevelDelayed());
}

void EnemyManager::DisableAllWaves() {
    for (auto& l : Level) {
        fx::SetActive(l.levelObject, false);
        for (auto& w : l.wavesObject) fx::SetActive(w, false);
    }
}

engine::Task EnemyManager::NextLevelDelayed() {
    totalKills = 0;
    totalHeadshots = 0;
    levelNumber += 1;
    waveNumber = 0;
    if (levelNumber >= static_cast<int>(Level.size())) {
        // The whole list is done: a new playthrough starts from the main menu.
        SetCurrentChapter(0);
        fx::SetInt(LevelString, 0);
        fx::SetInt("PlaythroughNumber", fx::GetInt("PlaythroughNumber", 0) + 1);
        userLevelEvents = 0;
        engine().LoadScene(0, true);
        co_return;
    }
    co_await engine::NextFrame();
    if (mmEveryLevel) {
        fx::SetActive(loadingPanel, true);
        Analytics::Design("LoadingScreen");
        co_await engine::WaitForSeconds(1);
        engine().LoadScene(0, true);
        co_return;
    }
    GetTotalTarget();
    const game::Level& done = Level[static_cast<std::size_t>(levelNumber - 1)];
    if (done.forceGoToMenu && fx::GetInt("BeenToShop", 0) == 0) {
        fx::SetActive(loadingPanel, true);
        Analytics::Design("LoadingScreen");
        co_await engine::WaitForSeconds(0.7);
        if (GameManager* gm = GameManager::Instance) gm->GoToShop("");
        co_return;
    }
    if (done.specialWeaponLevel) {
        fx::SetActive(loadingPanel, true);
        Analytics::Design("LoadingScreen");
        co_await engine::WaitForSeconds(0.7);
        if (GameManager* gm = GameManager::Instance) gm->GoHome("Complete");
        co_return;
    }
    DisableAllWaves();
    game::Level* level = CurrentLevel();
    fx::SetActive(level->levelObject, true);
    if (levelNumber == 8) {
        if (GameManager* gm = GameManager::Instance) fx::SetActive(gm->tutorialObj, true);
        if (auto& two = LevelHooks::Get().startTutorialTwo) two();
        else engine::Log::Info("EnemyManager: no tutorial to start its second part");
    }
    // The next level starts at its own spawn point.
    SetSpawnPoints();
    StartCoroutine(NextWaveDelayed());
}

void EnemyManager::LevelFail() {
    if (failed_) return;
    failed_ = true;
    StartCoroutine(LevelFailDelayed());
}

engine::Task EnemyManager::LevelFailDelayed() {
    co_await engine::WaitForSeconds(2.1);
    fx::SetActive(uiElements, false);
    fx::SetActive(cf2Canvas, false);
    fx::SetActive(levelFail, true);
    if (GameManager* gm = GameManager::Instance) fx::PlayOneShot(gm->MissionFailClip, fx::GetFloat("sfxVolume", 1));
    Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Fail");
    Metrica({"Level" + N(levelNumber), "Fail"});
}

void EnemyManager::Retry() {
    engine().LoadScene(engine().activeSceneName());
    Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Fail:Retry");
    Metrica({"Level" + N(levelNumber), "Fail", "Retry"});
    Interstitial(AdCallLocation::Retry);
}

void EnemyManager::SettingsScreen() {
    engine().SetTimeScale(0);
    fx::SetActive(settingsScreen, true);
    fx::SetActive(cf2Canvas, false);
    fx::SetActive(levelComplete, false);
    fx::SetActive(levelFail, false);
    Metrica({"Level" + N(levelNumber), "Wave" + N(waveNumber), "Settings"});
}

void EnemyManager::SettingsScreenOff() {
    Analytics::Design("MainMenu:Play:Level" + N(levelNumber + 1) + ":Wave" + N(waveNumber + 1) + ":SettingsResume");
    if (GameManager* gm = GameManager::Instance) gm->ResumeGame();
    Metrica({"Level" + N(levelNumber), "Wave" + N(waveNumber), "Settings", "Resume"});
}

int EnemyManager::GetLevelNumberGA() { return levelNumber + 1; }
int EnemyManager::GetWaveNumberGA() { return waveNumber + 1; }

void Describe(engine::TypeBuilder<EnemyManager>& b) {
    b.Field("adPanel", &EnemyManager::adPanel);
    b.Field("characterHealth", &EnemyManager::characterHealth);
    b.Field("PathHolder", &EnemyManager::PathHolder);
    b.Field("levelNumber", &EnemyManager::levelNumber);
    b.Field("waveNumber", &EnemyManager::waveNumber);
    b.Field("waveCount", &EnemyManager::waveCount);
    b.Field("Level", &EnemyManager::Level);
    b.Field("keyPanel", &EnemyManager::keyPanel);
    b.Field("keyHolderImage", &EnemyManager::keyHolderImage);
    b.Field("keys", &EnemyManager::keys);
    b.Field("alertRadius", &EnemyManager::alertRadius);
    b.Field("textures", &EnemyManager::textures);
    b.Field("textureForFace", &EnemyManager::textureForFace);
    b.Field("txtCoins", &EnemyManager::txtCoins);
    b.Field("txtTotalTarget", &EnemyManager::txtTotalTarget);
    b.Field("txtLevelNo", &EnemyManager::txtLevelNo);
    b.Field("targetImage", &EnemyManager::targetImage);
    b.Field("enemyImage", &EnemyManager::enemyImage);
    b.Field("miniBossImage", &EnemyManager::miniBossImage);
    b.Field("currentKill", &EnemyManager::currentKill);
    b.Field("totalTarget", &EnemyManager::totalTarget);
    b.Field("levelFail", &EnemyManager::levelFail);
    b.Field("levelComplete", &EnemyManager::levelComplete);
    b.Field("cf2Canvas", &EnemyManager::cf2Canvas);
    b.Field("uiElements", &EnemyManager::uiElements);
    b.Field("settingsScreen", &EnemyManager::settingsScreen);
    b.Field("progressionPanel", &EnemyManager::progressionPanel);
    b.Field("loadingPanel", &EnemyManager::loadingPanel);
    b.Field("isTestLevel", &EnemyManager::isTestLevel);
    b.Field("testLevelNumber", &EnemyManager::testLevelNumber);
    b.Field("totalKills", &EnemyManager::totalKills);
    b.Field("totalHeadshots", &EnemyManager::totalHeadshots);
    b.Field("reward", &EnemyManager::reward);
    b.Field("killsText", &EnemyManager::killsText);
    b.Field("headShotsText", &EnemyManager::headShotsText);
    b.Field("rewardText", &EnemyManager::rewardText);
    b.Field("DoorOpening", &EnemyManager::DoorOpening);
    b.Field("samePlaceWait", &EnemyManager::samePlaceWait);
    b.Field("playerSniper", &EnemyManager::playerSniper);
    b.Field("continueButton", &EnemyManager::continueButton);
    b.Field("mmEveryLevel", &EnemyManager::mmEveryLevel);
    b.Field("userLevelEvents", &EnemyManager::userLevelEvents);
    b.Field("UserCashEvents", &EnemyManager::UserCashEvents);
    b.Op("EnemyKilled", &EnemyManager::EnemyKilled);
    b.Op("EnemyKilledCall", &EnemyManager::EnemyKilledCall);
    b.Op("AlertNearbyEnemies", &EnemyManager::AlertNearbyEnemies);
    b.Op("SaveLockData", &EnemyManager::SaveLockData);
    b.Op("LevelComplete", &EnemyManager::LevelComplete);
    b.Op("LevelCompleteAfterKeyPanel", &EnemyManager::LevelCompleteAfterKeyPanel);
    b.Op("NextLevel", &EnemyManager::NextLevel);
    b.Op("LevelFail", &EnemyManager::LevelFail);
    b.Op("Retry", &EnemyManager::Retry);
    b.Op("SettingsScreen", &EnemyManager::SettingsScreen);
    b.Op("SettingsScreenOff", &EnemyManager::SettingsScreenOff);
    b.Op("SlowMoFeature", &EnemyManager::SlowMoFeature);
    b.Op("ResetTime", &EnemyManager::ResetTime);
    b.Op("UpdateTarget", &EnemyManager::UpdateTarget);
    b.Op("GetTotalTarget", &EnemyManager::GetTotalTarget);
    b.Op("UpdateKeyUIMenu", &EnemyManager::UpdateKeyUIMenu);
    b.Op("EnableObjectsInWave", &EnemyManager::EnableObjectsInWave);
    b.Op("SetSpawnPoints", &EnemyManager::SetSpawnPoints);
    b.Op("DisableAllWaves", &EnemyManager::DisableAllWaves);
    b.Op("RemoteFetchData", &EnemyManager::RemoteFetchData);
}

}  // namespace game
