/*
 * Drives a level from scene start to its outcome through coroutines that share two indices,
 * levelNumber and waveNumber. Awake picks the level and Start builds it and shows its first wave.
 * Each kill then runs KillSequence, which lowers the current wave's count, moves waveNumber on
 * when the wave is empty, and starts either NextWaveDelayed or the closing screens. NextLevel
 * hands over to NextLevelDelayed, which leaves the scene or builds the following level in place
 * and re-enters NextWaveDelayed for its first wave. Both indices count from zero: on-screen text
 * and Analytics names add one, while Metrica events carry the raw values.
 */
#include "game/level/EnemyManager.h"

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "game/level/Analytics.h"
#include "game/level/GameManager.h"
#include "game/enemies/Enemies.h"
#include "game/level/LevelPorts.h"
#include "game/level/LevelSupport.h"
#include "game/level/PathHolder.h"
#include "game/progression/GlobalValue.h"
#include "game/progression/GunRecords.h"
#include "game/progression/StoredKeys.h"
#include "kit/CharacterMotor.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/QM_Extensions.h"

namespace game {

namespace SK = StoredKeys;
using engine::HapticPreset;
using level::Show;
using level::Shown;
constexpr auto Metrica = level::ReportGameData;
using QuillmoorMonetization::QM_Extensions;
using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::EventsTracking::AdCallLocation;

EnemyManager* EnemyManager::Instance = nullptr;

namespace {

std::string N(int v) { return std::to_string(v); }


// Without an ads manager this only logs, so the wave and retry flows that call it carry on in the
// same way.
void Interstitial(AdCallLocation where) {
    if (AdsManager::Instance) AdsManager::Instance->PlayInterstitialAd(where);
    else engine::Log::Info("No AdsManager: interstitial " + std::string(engine::EnumName(where)) + " skipped");
}

// The player's animator, when it has the cover flag.
void SetInCover(const Ref<GameObject>& player, bool inCover) {
    GameObject* go = player.get();
    auto* animator = go ? go->GetComponentInChildren<engine::Animator>() : nullptr;
    if (animator && animator->HasParameter("IsInCover")) animator->SetBool("IsInCover", inCover);
}

// Looks only on the object itself, whereas SetInCover also searches the children. An empty
// reference gives null, so callers can pass optional wave objects unchecked.
engine::Animator* AnimatorOf(const Ref<GameObject>& object) {
    GameObject* go = object.get();
    return go ? go->GetComponent<engine::Animator>() : nullptr;
}

// An empty state name means the wave has no animation for this object, so nothing is played.
void PlayState(const Ref<GameObject>& object, const std::string& state) {
    if (state.empty()) return;
    if (auto* a = AnimatorOf(object)) a->Play(state);
}

}  // namespace

// The sign is tested before the cast, because a negative index would turn into a huge unsigned
// one. The result can be null even after normal play: NextLevelDelayed leaves levelNumber equal to
// Level.size() once the last level is done.
game::Level* EnemyManager::CurrentLevel() {
    if (levelNumber < 0 || levelNumber >= static_cast<int>(Level.size())) return nullptr;
    return &Level[static_cast<std::size_t>(levelNumber)];
}

// ---- creation and scene start ----

void EnemyManager::RemoteFetchData() { QuillmoorMonetization::RemoteReader::ReadBool("MainMenuEveryLevel", mmEveryLevel); }

// Only the first manager becomes Instance and provides the ports. A second one still chooses a
// level and a holster for itself, but does not take over the ports.
void EnemyManager::Awake() {
    if (!Instance) {
        Instance = this;
        engine().Provide<kit::LevelPort>(this);
        engine().Provide<EnemyReportPort>(this);
    }
    RemoteFetchData();
    // The level scene was built for the same choice (CampaignSource::BuildPart).
    if (isTestLevel) SK::Set(engine(), SK::UnlockedLevels, testLevelNumber - 1);
    else game::RepairStoredLevel(engine(), static_cast<int>(Level.size()));
    // Runs after the stored progress has been set or repaired just above. The test number counts
    // from one and the stored value from zero, so testLevelNumber 5 stores 4.
    levelNumber = LevelToPlay(engine(), isTestLevel, testLevelNumber, static_cast<int>(Level.size()));
    // The holstered sniper: the selected sniper's back model, unless the level brings its own weapon.
    GameManager* gm = GameManager::Instance;
    auto* motor = gm && gm->Player ? gm->Player->GetComponent<kit::CharacterMotor>() : nullptr;
    if (motor) {
        // The index is range-checked because KillSequence stores unlocked + 1 for the last level
        // too, which equals Level.size() and is one past the end.
        int stored = SK::Get(engine(), SK::UnlockedLevels);
        bool special = stored >= 0 && stored < static_cast<int>(Level.size()) &&
                       Level[static_cast<std::size_t>(stored)].specialWeaponLevel;
        for (std::size_t i = 0; i < motor->snipers.size(); ++i) {
            GameObject* gunObject = motor->snipers[i].item.get();
            // The selected sniper by its record; the first one when the gun has none.
            auto* gun = gunObject ? gunObject->GetComponent<kit::BaseGun>() : nullptr;
            // A slot without a gun component gets no record either, and then counts as selected
            // only if it is slot 0.
            auto record = gun ? GunRecordOf(*gun) : std::nullopt;
            bool selected = gunObject && (record ? record->isSelected : i == 0);
            // Holsters are matched to snipers by index, so the two lists must keep the same order;
            // a sniper beyond the end of the holster list has no back model. The loop does not
            // stop at a match, so the last selected one wins. On a special-weapon level
            // playerSniper keeps the value it had.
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
            // The listener captures this, and the health component belongs to the player rather
            // than to the manager. The handle is kept so that OnDestroy can remove the listener
            // before the captured pointer dangles.
            deathListener_ = h->onDeath.Add([this] { LevelFail(); });
        }
    }
    // Must come before the steps below, since building fills the references in the level record,
    // such as the spawn point and wave roots, that they read. An index outside the list builds
    // nothing and is reported by the null check that follows.
    BuildLevel(levelNumber);
    game::Level* level = CurrentLevel();
    if (!level) {
        engine::Log::Error("EnemyManager: level " + N(levelNumber + 1) + " is not in the level list (" +
                           N(static_cast<int>(Level.size())) + " levels)");
        return;
    }
    SetSpawnPoints();
    Show(level->levelObject, true);
    if (!level->wavesObject.empty()) {  // loaded levels always have waves; built ones may not
        Show(level->wavesObject[0], true);
        if (auto* root = level->wavesObject[0].get()) AssignUniqueTextures(*root);
    }
    // Has to run before the first kill: KillSequence lowers noOfEnemies in the records themselves,
    // so a later sum would give only the enemies left.
    GetTotalTarget();
    if (GameObject* holster = playerSniper.get()) {
        // Only its drawing follows the level; the object stays where the kit keeps it.
        if (auto* mesh = holster->GetComponentInChildren<engine::MeshRenderer>(true)) {
            // The object has to be active for the renderer's own flag to decide whether the
            // holster is drawn. Without a renderer, the branch below switches the whole object
            // instead.
            holster->SetActive(true);
            mesh->SetEnabled(level->showSniperHolster);
        } else {
            holster->SetActive(level->showSniperHolster);
        }
    }
    level::SetSprite(targetImage, level->showMiniBossTarget ? miniBossImage : enemyImage);
    EnableObjectsInWave(0);
    UpdateKeyUIMenu();
    Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Wave" + N(waveNumber + 1) + ":Begin");
    Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Begin");
    Metrica({"Level" + N(levelNumber), "Wave" + N(waveNumber), "Begin"});
    userLevelEvents = SK::Get(engine(), SK::UnlockedLevels);
    UserCashEvents = SK::Get(engine(), SK::Coins);
}

void EnemyManager::OnEnable() { remote_.Enable(); }
void EnemyManager::OnDisable() { remote_.Disable(); }

void EnemyManager::OnDestroy() {
    // The health component may already be gone when the scene is torn down, hence the check
    // through the reference.
    if (auto* h = characterHealth.get()) h->onDeath.Remove(deathListener_);
    // The engine withdraws the ports with this component.
    if (Instance == this) Instance = nullptr;
}

// Used at scene start and again when the next level begins in the same scene, so it also clears
// what the last level may have left behind, such as the player still being in cover. A level
// without a spawn point leaves the player where they stand but still resets the rest.
void EnemyManager::SetSpawnPoints() {
    game::Level* level = CurrentLevel();
    GameManager* gm = GameManager::Instance;
    if (!level || !gm || !gm->Player) return;
    GameObject* player = gm->Player.get();
    if (auto* spawn = level->PlayerSpawnPoint.get()) {
        player->transform().SetPosition(spawn->transform().position());
        player->transform().SetRotation(spawn->transform().rotation());
        // The navigation agent is moved along with the transform, so that both agree on where the
        // player is.
        if (auto* agent = player->GetComponent<engine::NavMeshAgent>()) agent->Warp(spawn->transform().position());
    }
    if (auto* ph = PathHolder.get()) ph->StartVisiting = true;
    // Cover is held in two places, the motor and the animator flag, and both must be cleared
    // together or the pose and the movement would disagree.
    if (auto* motor = player->GetComponent<kit::CharacterMotor>()) motor->LeaveCover();
    SetInCover(gm->Player, false);
}

// Sums the enemies of all waves and restarts the kill counter: waves of 3, 4 and 5 give a total of
// 12 and the text "0/12". Without a level text it returns at once and both counters keep their old
// values.
void EnemyManager::GetTotalTarget() {
    if (!txtLevelNo) return;
    currentKill = 0;
    totalTarget = 0;
    level::SetText(txtLevelNo, "Level " + N(levelNumber + 1));
    if (game::Level* level = CurrentLevel())
        for (auto& w : level->Waves) totalTarget += w.noOfEnemies;
    UpdateTarget(0);
}

// Takes the number of kills to add, not a new total. Passing 0, as GetTotalTarget does, only
// redraws the text.
void EnemyManager::UpdateTarget(int enemyKill) {
    currentKill += enemyKill;
    if (txtTotalTarget) level::SetText(txtTotalTarget, N(currentKill) + "/" + N(totalTarget));
}

// Hides every icon first and then shows the first n, so it can be called again after the key count
// has gone down. With 5 keys stored and 3 icons, just the 3 are shown.
void EnemyManager::UpdateKeyUIMenu() {
    for (auto& k : keys) Show(k, false);
    int n = GlobalValue::TotalKeysCollected(engine());
    for (int i = 0; i < n && i < static_cast<int>(keys.size()); ++i) Show(keys[static_cast<std::size_t>(i)], true);
}

// Deals textures at random to the enemies under one wave root, in the order the search returns
// them. The size check counts every enemy found, including those the loop would stop at, so 10
// enemies with 8 textures get none at all.
void EnemyManager::AssignUniqueTextures(GameObject& waveRoot) {
    std::vector<BaseCustomAI*> enemies = waveRoot.GetComponentsInChildren<BaseCustomAI>(true);
    if (textures.size() < enemies.size()) {
        engine::Log::Error("Not enough textures for all characters!");
        return;
    }
    // Dealing from a copy keeps the full list for the next wave, while removing each pick from the
    // copy means no entry is dealt twice within this one.
    std::vector<std::string> working = textures;
    for (BaseCustomAI* enemy : enemies) {
        // Snipers, bosses, national guards and shotgun enemies end the dealing.
        if (enemy->isSniper || enemy->isBoss || enemy->isNationalGuard || enemy->isShotgunEnemy) break;
        if (working.empty()) break;
        int k = engine().random().Range(0, static_cast<int>(working.size()));
        const std::string& tex = working[static_cast<std::size_t>(k)];
        if (auto* skin = enemy->forSkin.get()) skin->SetTexture(tex);
        // One texture per renderer here: the face renderer shows the face texture.
        if (auto* face = enemy->forFace.get(); face && k < static_cast<int>(textureForFace.size()))
            face->SetTexture(textureForFace[static_cast<std::size_t>(k)]);
        // Must stay the last step of the pass, because tex refers into this vector and would no
        // longer name the chosen texture after the erase.
        working.erase(working.begin() + k);
    }
}

// The lock is remembered per level and wave, under a key made from the current indices. A value of
// 1 means it was saved by SaveLockData.
int EnemyManager::GetLockData() { return SK::GetInt(engine(), SK::LockKey(levelNumber, waveNumber)); }
void EnemyManager::SaveLockData() { SK::SetInt(engine(), SK::LockKey(levelNumber, waveNumber), 1); }

// Starts the wave's animations, its explosion and its lock. An index outside the wave list is
// ignored, so callers need not check it.
void EnemyManager::EnableObjectsInWave(int w) {
    game::Level* level = CurrentLevel();
    if (!level || w < 0 || w >= static_cast<int>(level->Waves.size())) return;
    Wave& wave = level->Waves[static_cast<std::size_t>(w)];
    PlayState(wave.objsToEnable, wave.animationToPlay);
    PlayState(wave.objsToEnableTwo, wave.animationToPlayTwo);
    if (auto* barrel = wave.barrelToExplode.get()) {
        if (auto* props = engine().Port<PropPort>()) props->Detonate(*barrel);
        else engine::Log::Info("EnemyManager: no prop behaviour to detonate \"" + barrel->name + "\"");
    }
    if (wave.breakableLock) {
        // GetLockData builds its key from waveNumber, not from w, so the caller must pass the
        // current wave. Start does so with wave 0 and NextWaveDelayed with waveNumber.
        if (GetLockData() == 1) {
            AlertNearbyEnemies();
            Show(wave.breakableLock, false);
        } else {
            // With the lock still in place, enemies are alerted at once only from the second
            // playthrough on, when the stored number is above 0. In the first one they are left
            // alone here.
            if (SK::Get(engine(), SK::PlaythroughNumber) > 0) AlertNearbyEnemies();
            Show(wave.breakableLock, true);
        }
    }
}

// Alerts what lies within alertRadius of the player, not of this manager, and does nothing without
// a player.
void EnemyManager::AlertNearbyEnemies() {
    GameManager* gm = GameManager::Instance;
    if (!gm || !gm->Player) return;
    const engine::Vec3 centre = gm->Player->transform().position();
    const std::uint32_t characters = engine::Physics::LayerMask(engine(), {"Character"}, "EnemyManager alerts");
    int alerted = 0;
    for (engine::Collider* collider : engine::Physics::OverlapSphere(engine(), centre, alertRadius, characters)) {
        GameObject& go = collider->gameObject();
        // The Character layer alone does not make an object an enemy, so the tag decides as well.
        // Inactive objects, such as enemies of a wave not yet shown, are passed over.
        if (&go == &gameObject() || !go.activeInHierarchy() || go.tag != "Enemy") continue;
        if (AlertEnemyOf(go)) ++alerted;
    }
    engine::Log::Info("EnemyManager: AlertNearbyEnemies alerted " + N(alerted) + " enemies");
}

// ---- kills and waves ----

void EnemyManager::EnemyKilled() { EnemyKilledCall(); }

// Every kill gets a coroutine of its own, so one that is waiting after the end of a wave can
// overlap with those of later kills.
void EnemyManager::EnemyKilledCall() { StartCoroutine(KillSequence()); }

// Handles one kill. With 2 enemies left, the first kill lowers the count to 1 and only updates the
// counter; the second brings it to 0, which ends the wave. totalKills goes up before any check, so
// it also includes kills that no wave can take.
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
        // Reported before waveNumber moves on, so that both events name the wave that has just
        // ended.
        Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Wave" + N(waveNumber + 1) + ":End");
        Metrica({"Level" + N(levelNumber), "Wave" + N(waveNumber), "End"});
        // From here on a further kill counts against the next wave, even though that wave is not
        // shown until the wait below is over.
        ++waveNumber;
        SlowMoFeature(0.3f);
        Show(cf2Canvas, false);
        // Settled before the wait, because waveNumber is shared and may have changed by the time
        // this coroutine resumes.
        const bool lastWave = waveNumber == waveCount;
        if (lastWave) {
            int unlocked = SK::Get(engine(), SK::UnlockedLevels);
            // Progress moves only when the furthest unlocked level is finished. With 4 stored,
            // finishing index 4 stores 5, while replaying index 2 changes nothing.
            if (levelNumber >= unlocked && unlocked < static_cast<int>(Level.size())) {
                userLevelEvents = unlocked + 1;
                // The level and its chapter land together, or a crash could leave them apart.
                SK::Together(engine(), [&] {
                    SK::Set(engine(), SK::UnlockedLevels, unlocked + 1);
                    GameManager* gm = GameManager::Instance;
                    if (gm && !gm->chapters.empty()) {
                        int c = GlobalValue::CurrentChapter(engine());
                        int count = static_cast<int>(gm->chapters.size());
                        if (c < count - 1) {
                            int start = gm->chapters[static_cast<std::size_t>(c + 1)].startingIndexForLevel;
                            // The next chapter opens when the level after this one is its first:
                            // finishing index 9 opens a chapter that starts at 10. A start of 0 is
                            // treated as not set.
                            if (start != 0 && start == levelNumber + 1) GlobalValue::SetCurrentChapter(engine(), c + 1);
                        }
                        // The step above never goes beyond count - 1, so this catches a stored
                        // chapter that already stood one past the end and sends it back to the
                        // first.
                        if (GlobalValue::CurrentChapter(engine()) == count) GlobalValue::SetCurrentChapter(engine(), 0);
                    }
                });
            }
        }
        co_await engine::WaitForSeconds(1.5);
        if (lastWave) {
            // Later playthroughs go straight to the completion screen. The first one shows the
            // progression panel instead and stops there; LevelComplete then has to be called from
            // outside this coroutine, and is registered as an operation in Describe.
            if (SK::Get(engine(), SK::PlaythroughNumber) != 0) {
                LevelComplete();
            } else {
                if (GameManager* gm = GameManager::Instance) {
                    Show(gm->secondCanvas, false);
                    Show(gm->CF2, false);
                }
                Show(progressionPanel, true);
                Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Progression");
            }
        } else {
            StartCoroutine(NextWaveDelayed());
        }
    }
    // Reached by kills that do not end a wave as well. For one that does, this comes only after
    // the 1.5 second wait.
    level::Haptic(engine(), HapticPreset::LightImpact);
    co_await engine::NextFrame();
}

void EnemyManager::SlowMoFeature(float slomoFactor) {
    engine().SetTimeScale(slomoFactor);
    // The method is named by a string, so renaming ResetTime means changing this text too;
    // otherwise the time scale would stay lowered.
    Invoke("ResetTime", 0.5f);
}

void EnemyManager::ResetTime() { engine().SetTimeScale(1); }

// Brings in the wave at waveNumber, both within a level and as the first wave of a level that
// NextLevelDelayed has just built.
engine::Task EnemyManager::NextWaveDelayed() {
    game::Level* level = CurrentLevel();
    if (!level) co_return;
    Show(level->levelObject, true);
    co_await engine::NextFrame();
    // Looked up again because levelNumber may have changed while the coroutine was suspended.
    level = CurrentLevel();
    if (!level) co_return;
    Show(cf2Canvas, false);
    Show(continueButton, false);
    Show(levelComplete, false);
    Show(uiElements, true);
    const int count = static_cast<int>(level->Waves.size());
    if (waveNumber < count) {
        auto w = static_cast<std::size_t>(waveNumber);
        // The bound comes from Waves but the index goes into wavesObject, so a level needs one
        // wave object for each wave record.
        Show(level->wavesObject[w], true);
        EnableObjectsInWave(waveNumber);
        if (auto* root = level->wavesObject[w].get()) AssignUniqueTextures(*root);
        if (auto* ph = PathHolder.get()) ph->StartVisiting = true;
        if (GameManager* gm = GameManager::Instance) {
            if (gm->Player) {
                if (auto* motor = gm->Player->GetComponent<kit::CharacterMotor>()) motor->LeaveCover();
            }
            SetInCover(gm->Player, false);
        }
    }
    for (auto& l : Level)
        for (auto& w : l.Waves)
            if (w.objsToDisable) Show(w.objsToDisable, true);
    if (waveNumber < count) {
        Wave& wave = level->Waves[static_cast<std::size_t>(waveNumber)];
        if (wave.objsToEnable) {
            Show(wave.objsToEnable, true);
            if (auto* animator = AnimatorOf(wave.objsToEnable)) {
                animator->Play("LevelAnim");
                animator->SetTrigger("Door");
            }
            if (auto* source = wave.objsToEnable->GetComponent<engine::AudioSource>()) source->Play();
        }
        // The second object is only triggered; unlike the first, it is not made visible by this
        // step.
        if (auto* animator = AnimatorOf(wave.objsToEnableTwo)) animator->SetTrigger("Door");
        if (auto* barrel = wave.barrelToExplode.get())
            if (auto* props = engine().Port<PropPort>()) props->Detonate(*barrel);
    }
    Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Wave" + N(waveNumber + 1) + ":Begin");
    // Offline the sequence ends here, so neither the ad message nor the ad appears.
    if (!QM_Extensions::InternetAvailable(engine())) co_return;
    // A negative adTime means no ad for this wave, and 0 shows the message at once. With 10, the
    // message appears after 10 seconds, the ad is requested at 13 and the message is hidden at 16.
    int adTime = waveNumber < count ? level->Waves[static_cast<std::size_t>(waveNumber)].adTime : -1;
    if (adTime >= 0) {
        co_await engine::WaitForSeconds(adTime);
        Show(adPanel.AdPanel, true);
        co_await engine::WaitForSeconds(3);
        Interstitial(AdCallLocation::WaveComplete);
        co_await engine::WaitForSeconds(3);
        Show(adPanel.AdPanel, false);
    } else {
        co_await engine::WaitForSeconds(3);
        Show(adPanel.AdPanel, false);
    }
}

// ---- level outcome ----

void EnemyManager::LevelComplete() {
    // With exactly 3 keys and a panel template, the key panel comes before the completion screen.
    // This method then returns, and LevelCompleteAfterKeyPanel must be called later to finish the
    // level.
    if (GlobalValue::TotalKeysCollected(engine()) == 3 && keyPanel) {
        // The template waits hidden in the scene; its copy is the panel on screen.
        if (GameObject* panel = engine().Instantiate(*keyPanel.get(), keyPanel->transform().parent()))
            panel->SetActive(true);
        engine::Log::Info("EnemyManager: key panel shown");
        return;
    }
    LevelCompleteAfterKeyPanel();
}

void EnemyManager::LevelCompleteAfterKeyPanel() {
    GameManager* gm = GameManager::Instance;
    if (gm) gm->SpawnLevelProgress();
    level::Haptic(engine(), HapticPreset::Success);
    level::SetText(txtCoins, N(SK::Get(engine(), SK::Coins)));
    if (gm) {
        Show(gm->secondCanvas, true);
        Show(gm->CF2, true);
    }
    Show(levelComplete, true);
    Show(progressionPanel, false);
    Show(uiElements, false);
    Show(cf2Canvas, false);
    // Cleared because LevelCompleteContinued, started below, writes the reward into it step by
    // step.
    level::SetText(rewardText, "");
    level::SetText(killsText, N(totalKills));
    level::SetText(headShotsText, N(totalHeadshots));
    StartCoroutine(LevelCompleteContinued());
    if (gm) gm->StartCoinsAnim();
    Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Complete");
    Metrica({"Level" + N(levelNumber), "Completed"});
}

// Counts the reward up in tens and pauses only at multiples of 50: for 120 the text runs 0, 10 and
// so on to 120, with pauses at 0, 50 and 100. The count ends exactly on the reward only when that
// is a multiple of ten. The member is read again on each pass, so changing it during a pause moves
// the end. The continue button appears after the count.
engine::Task EnemyManager::LevelCompleteContinued() {
    co_await engine::WaitForSeconds(0.25);
    for (int i = 0; i <= reward; i += 10) {
        if (i % 50 == 0) {
            co_await engine::WaitForSeconds(0.01);
            level::Haptic(engine(), HapticPreset::Selection);
            if (GameManager* gm = GameManager::Instance)
                level::PlayOneShot(gm->AudioSource, gm->rewardCoinsClip);
        }
        level::SetText(rewardText, N(i));
    }
    Show(continueButton, true);
    if (GameManager* gm = GameManager::Instance) level::PlayOneShot(gm->AudioSource, gm->MissionCompleteClip);
}

void EnemyManager::NextLevel(bool isButtonCall) {
    if (nextLevelPending_) return;
    // Cleared again only when NextLevelDelayed has built the next level in this scene. On the
    // paths that leave the scene it stays set, so further taps are ignored until the scene goes.
    nextLevelPending_ = true;
    if (isButtonCall) {
        Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Complete:NoThanks");
        Metrica({"Level" + N(levelNumber), "NoThanks"});
        if (AdsManager::Instance) AdsManager::Instance->PlayInterstitialAd(AdCallLocation::LevelComplete);
        Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Complete:Ad");
    }
    // The same player object goes on into the next level when the scene is kept, so health is
    // restored here rather than by a reload.
    if (auto* h = characterHealth.get()) h->Heal(500);
    DisableAllWaves();
    StartCoroutine(NextLevelDelayed());
}

void EnemyManager::LeaveForMainMenu() {
    // The coin flight of the level just completed dies with the scene: its reward lands first.
    if (GameManager* gm = GameManager::Instance) gm->CreditPendingReward();
    engine().LoadScene(0, true);
}

void EnemyManager::BuildLevel(int index) {
    if (index < 0 || index >= static_cast<int>(Level.size())) return;
    const std::string part = LevelPart(static_cast<std::size_t>(index));
    // A part that is already built is left alone, which lets Start call this for a level the scene
    // load has built.
    if (!engine().PartUnbuilt(part)) return;
    engine().BuildPart(part);
    // Checked after the build, since the record's references are not filled before it. A problem
    // is only logged and play goes on.
    const std::string problem = DescribeLevelProblem(Level[static_cast<std::size_t>(index)], static_cast<std::size_t>(index));
    if (!problem.empty()) engine::Log::Error("EnemyManager: " + problem);
}

void EnemyManager::DisableAllWaves() {
    for (auto& l : Level) {
        Show(l.levelObject, false);
        for (auto& w : l.wavesObject) Show(w, false);
    }
}

// Moves on to the next level and resets the per-level counts before its first wait. The ways out
// are tried in order: end of the list, main menu after every level, shop, home after a
// special-weapon level, and last the next level in the same scene.
engine::Task EnemyManager::NextLevelDelayed() {
    totalKills = 0;
    totalHeadshots = 0;
    levelNumber += 1;
    waveNumber = 0;
    if (levelNumber >= static_cast<int>(Level.size())) {
        // The whole list is done: a new playthrough starts from the main menu.
        StartNewPlaythrough(engine());
        userLevelEvents = 0;
        LeaveForMainMenu();
        co_return;
    }
    co_await engine::NextFrame();
    if (mmEveryLevel) {
        Show(loadingPanel, true);
        Analytics::Design(engine(), "LoadingScreen");
        co_await engine::WaitForSeconds(1);
        LeaveForMainMenu();
        co_return;
    }
    // levelNumber already names the next level, so this restarts the counter for it, using only
    // the enemy counts in its record.
    GetTotalTarget();
    // The flags tested below belong to the level just finished, which is one behind now that
    // levelNumber has moved on.
    const game::Level& done = Level[static_cast<std::size_t>(levelNumber - 1)];
    // The forced trip to the shop applies only while no visit to it is stored; afterwards the same
    // level simply leads on.
    if (done.forceGoToMenu && SK::Get(engine(), SK::BeenToShop) == 0) {
        Show(loadingPanel, true);
        Analytics::Design(engine(), "LoadingScreen");
        co_await engine::WaitForSeconds(0.7);
        if (GameManager* gm = GameManager::Instance) gm->GoToShop("");
        co_return;
    }
    if (done.specialWeaponLevel) {
        Show(loadingPanel, true);
        Analytics::Design(engine(), "LoadingScreen");
        co_await engine::WaitForSeconds(0.7);
        if (GameManager* gm = GameManager::Instance) gm->GoHome("Complete");
        co_return;
    }
    DisableAllWaves();
    // The scene was built for the level it started with: the next one is built now.
    BuildLevel(levelNumber);
    // Looked up after the build, and within range because the end of the list was handled above.
    game::Level* level = CurrentLevel();
    Show(level->levelObject, true);
    // Index 8 is the level shown to the player as Level 9.
    if (levelNumber == 8) {
        if (GameManager* gm = GameManager::Instance) Show(gm->tutorialObj, true);
        if (auto* tutorial = engine().Port<TutorialPort>()) tutorial->StartTutorialTwo();
        else engine::Log::Info("EnemyManager: no tutorial to start its second part");
    }
    // The next level starts at its own spawn point.
    SetSpawnPoints();
    nextLevelPending_ = false;
    // waveNumber was set to 0 above, so this shows the new level's first wave; the spawn point
    // must already be applied by then.
    StartCoroutine(NextWaveDelayed());
}

// Several death reports lead to one fail screen. The flag is not reset in this component; Retry
// loads the scene again instead.
void EnemyManager::LevelFail() {
    if (failed_) return;
    failed_ = true;
    StartCoroutine(LevelFailDelayed());
}

engine::Task EnemyManager::LevelFailDelayed() {
    co_await engine::WaitForSeconds(2.1);
    Show(uiElements, false);
    Show(cf2Canvas, false);
    Show(levelFail, true);
    if (GameManager* gm = GameManager::Instance) level::PlayOneShot(gm->AudioSource, gm->MissionFailClip);
    Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Fail");
    Metrica({"Level" + N(levelNumber), "Fail"});
}

// The steps after the load call still read levelNumber, so they depend on this component outliving
// the call.
void EnemyManager::Retry() {
    engine().LoadScene(engine().activeSceneName());
    Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Fail:Retry");
    Metrica({"Level" + N(levelNumber), "Fail", "Retry"});
    Interstitial(AdCallLocation::Retry);
}

void EnemyManager::SettingsScreen() {
    engine().SetTimeScale(0);
    Show(settingsScreen, true);
    Show(cf2Canvas, false);
    Show(levelComplete, false);
    Show(levelFail, false);
    Metrica({"Level" + N(levelNumber), "Wave" + N(waveNumber), "Settings"});
}

// Puts back neither the time scale nor the panels itself, but leaves resuming to GameManager.
void EnemyManager::SettingsScreenOff() {
    Analytics::Design(engine(), "MainMenu:Play:Level" + N(levelNumber + 1) + ":Wave" + N(waveNumber + 1) + ":SettingsResume");
    if (GameManager* gm = GameManager::Instance) gm->ResumeGame();
    Metrica({"Level" + N(levelNumber), "Wave" + N(waveNumber), "Settings", "Resume"});
}

// Counts from one, like the Analytics event names: levelNumber 0 gives 1.
int EnemyManager::GetLevelNumberGA() { return levelNumber + 1; }
int EnemyManager::GetWaveNumberGA() { return waveNumber + 1; }

// Registers members under text names that do not follow a rename in the C++ code, so a changed
// name must be matched wherever the old one is used. The private guards failed_ and
// nextLevelPending_ are left out and always start from their defaults.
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
