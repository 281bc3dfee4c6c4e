/*
 * Runs the level scene around the fighting: it picks the player character, shows either the cut
 * scene or the level, and handles settings, coins, rewarded ads and the exits to scene 0. Awake
 * chooses the player and reads the remote flags, which Start then combines with stored keys to
 * decide what is visible. Settings and the coin balance live in StoredKeys, while
 * EnemyManager::Instance supplies the level, the wave and the earned reward and is tested for null
 * before use. A level's reward waits in the EnemyManager's reward field until the coin flight, a
 * doubled-reward claim or an exit adds it to the balance through UpdateCoins. StartCoinsAnim
 * resets the claim state, so it has to run before a new reward can be doubled.
 */
#include "game/level/GameManager.h"

#include <algorithm>
#include <limits>

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/storage/Storage.h"
#include "engine/tween/Tween.h"
#include "game/level/Analytics.h"
#include "game/level/EnemyManager.h"
#include "game/level/LevelSupport.h"
#include "game/progression/GlobalValue.h"
#include "game/progression/StoredKeys.h"
#include "kit/CharacterHealth.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/QM_Extensions.h"

namespace game {

namespace SK = StoredKeys;
using level::Show;
using level::Shown;
constexpr auto Metrica = level::ReportGameData;
using QuillmoorMonetization::QM_Extensions;
using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::EventsTracking::AdCallLocation;

GameManager* GameManager::Instance = nullptr;

namespace {

std::string N(int v) { return std::to_string(v); }
// Zero-based index of the current level; without an EnemyManager it falls back to 0, so events
// then name the first level.
int LevelNo() { return EnemyManager::Instance ? EnemyManager::Instance->levelNumber : 0; }
int WaveNo() { return EnemyManager::Instance ? EnemyManager::Instance->waveNumber : 0; }
// Event prefix with one-based numbers: level index 0 and wave index 2 give
// "MainMenu:Play:Level1:Wave3".
std::string LevelWave() { return "MainMenu:Play:Level" + N(LevelNo() + 1) + ":Wave" + N(WaveNo() + 1); }
// True only when an AdsManager exists, which is why callers use AdsManager::Instance straight
// after a true result without a null test of their own.
bool MrecPlace() {
    bool place = false;
    QuillmoorMonetization::RemoteReader::ReadBool("ShowMREC_SettingsPlace", place);
    return AdsManager::Instance && AdsManager::Instance->mrecGapOver && place;
}
// Without an AdsManager the callback is not called at all, neither with true nor false, so code
// waiting for an answer must not depend on getting one.
void Rewarded(std::function<void(bool)> callback) {
    if (AdsManager::Instance) AdsManager::Instance->PlayRewardedAd(AdCallLocation::LevelComplete, std::move(callback));
    else engine::Log::Info("No AdsManager: rewarded LevelComplete skipped");
}

void SetSlider(const Ref<engine::Slider>& slider, float value) {
    if (auto* s = slider.get()) s->SetValue(value);
}
float SliderValue(const Ref<engine::Slider>& slider, float fallback) {
    auto* s = slider.get();
    return s ? s->value : fallback;
}

void EnableSource(const Ref<engine::AudioSource>& source, bool enabled) {
    if (auto* s = source.get()) s->SetEnabled(enabled);
}

// Falls back to 1920 x 1080 when the engine has no UI system, so the coin flight still has a
// screen to compute canvas rectangles from.
engine::Vec2 ScreenSize(engine::Engine& e) {
    auto* ui = e.Get<engine::UiSystem>();
    return ui ? ui->screenSize() : engine::Vec2(1920, 1080);
}

}  // namespace

// ---- creation and scene start ----

void GameManager::Awake() {
    selectedCharacter = SK::Get(engine(), SK::selectedCharacter);
    // A stored index outside the list selects the first player instead; selectedCharacter itself
    // keeps the stored value. With an empty list Player is left as it was.
    if (selectedCharacter >= 0 && selectedCharacter < static_cast<int>(players.size()))
        Player = players[static_cast<std::size_t>(selectedCharacter)];
    else if (!players.empty())
        Player = players.front();
    // The first manager to wake becomes the instance and provides the ports. A later one still
    // sets up its own fields but must not replace the instance, or two managers would answer for
    // the same ports.
    if (!Instance) {
        Instance = this;
        ProvidePorts();
    }
    AudioSource = GetComponent<engine::AudioSource>();
    // Has to happen before Start, which reads showCutScene and the tutorial key that this call
    // settles.
    RemoteFetchData();
    MedKitButtonOnOFF();
}

// While enabled, remote_ can run the callback given to it in the header, which repeats
// MedKitButtonOnOFF and RemoteFetchData with the new values.
void GameManager::OnEnable() { remote_.Enable(); }
void GameManager::OnDisable() { remote_.Disable(); }

void GameManager::RemoteFetchData() {
    QuillmoorMonetization::RemoteReader::ReadBool("Tutorial", showTutorial);
    QuillmoorMonetization::RemoteReader::ReadBool("CutScene", showCutScene);
    // Only a stored 0 is touched: it becomes 1 when the tutorial is switched off remotely and
    // stays 0 otherwise. A step that has already moved on is kept, so a later fetch cannot restart
    // the tutorial.
    if (SK::Get(engine(), SK::tutorialFirstStep) == 0) SK::Set(engine(), SK::tutorialFirstStep, showTutorial ? 0 : 1);
}

// The local flag starts false, so the button is shown only if the remote value turns it on.
void GameManager::MedKitButtonOnOFF() {
    bool medKit = false;
    QuillmoorMonetization::RemoteReader::ReadBool("MedKit", medKit);
    Show(medKitButton, medKit);
}

// The level presentation, shared by the scene start and the end of the cut scene.
void GameManager::ShowLevel() {
    Show(Player, true);
    Show(Camera, true);
    Show(Levels, true);
    Show(CutScene, false);
    EnableSource(AudioSource, true);
}

void GameManager::Start() {
    // The counters show the stored balance from the first frame, not the scene's placeholder.
    std::string balance = N(SK::Get(engine(), SK::Coins));
    for (auto& label : coins) level::SetText(label, balance);
    // On a device whose RamSize reading is 2 or less the cut scene is marked as played before the
    // choice below. The mark is stored, so later starts skip it as well.
    if (QM_Extensions::RamSize(engine()) <= 2.0f) {
        SK::Set(engine(), SK::StartCutScene, SK::kCutScenePlayed);
        showCutScene = false;
    }
    // Either a stored "played" mark or the remote switch is enough to go straight to the level;
    // the cut scene needs both an unplayed mark and showCutScene.
    if (SK::Get(engine(), SK::StartCutScene) == SK::kCutScenePlayed || !showCutScene) {
        ShowLevel();
        Show(tutorialObj, true);
        Show(uiElements, true);
        Show(secondCanvas, true);
        // CF2 and tutorialObj are opposites: CF2 appears when the tutorial step is 1 and the
        // stored unlocked level is not 7, and in the remaining cases tutorialObj takes its place.
        bool overlay = SK::Get(engine(), SK::tutorialFirstStep) == 1 && SK::Get(engine(), SK::UnlockedLevels) != 7;
        Show(CF2, overlay);
        Show(tutorialObj, !overlay);
        ResetCoins();
    } else {
        Show(CutScene, true);
        Show(Player, false);
        Show(Camera, false);
        Show(Levels, false);
        Show(uiElements, false);
        Show(secondCanvas, false);
        Show(CF2, false);
        EnableSource(AudioSource, false);
        Show(tutorialObj, false);
    }
    Show(sniperGun, false);
    Show(pistolGun, false);
    SK::Set(engine(), SK::MusicVolume, 0.3f);
    SetSlider(soundSlider, 0.3f);
    SK::Set(engine(), SK::sfxVolume, 1.0f);
    SetSlider(sfxSlider, 1);
    // Records each coin's layout so that ResetCoins can undo a flight. Interface coins are stored
    // by anchored position, with z set to 0, and other coins by local position; ResetCoins must
    // make the same distinction or it would mix the two coordinate systems. Both lists are cleared
    // first and filled in child order, so index i means the same coin in both.
    if (auto* parent = coinParent.get()) {
        _counter = parent->transform().childCount();
        InitialPos.clear();
        InitialRotation.clear();
        for (auto* child : parent->transform().children()) {
            auto* rect = child->gameObject().GetComponent<engine::UIRect>();
            InitialPos.push_back(rect ? engine::Vec3(rect->anchoredPosition, 0) : child->localPosition());
            InitialRotation.push_back(child->localRotation());
        }
    }
    remote_.Read();
}

// Ends the cut scene and brings up the level that Start held back. The stored mark makes a second
// call do nothing and lets the next Start skip the cut scene.
void GameManager::StartGame() {
    if (SK::Get(engine(), SK::StartCutScene) == SK::kCutScenePlayed) return;
    SK::Set(engine(), SK::StartCutScene, SK::kCutScenePlayed);
    ShowLevel();
    if (auto* source = AudioSource.get()) source->Play();
    Show(secondCanvas, true);
    Show(uiElements, true);
    bool overlay = SK::Get(engine(), SK::tutorialFirstStep) == 1 && SK::Get(engine(), SK::UnlockedLevels) != 6;
    Show(CF2, overlay);
    Show(tutorialObj, !overlay);
    ResetCoins();
}

void GameManager::Update() {
    EnemyManager* em = EnemyManager::Instance;
    if (!em) return;
    // Escape is ignored while settings or an outcome screen is open, so the settings screen cannot
    // be opened twice or on top of a result.
    if (Shown(em->settingsScreen) || Shown(em->levelComplete) || Shown(em->levelFail)) return;
    auto* input = engine().Get<engine::Input>();
    if (input && input->GetKeyDown("Escape")) SettingsScreen();
}

// ---- settings ----

void GameManager::SettingsScreen() {
    Analytics::Design(engine(), LevelWave() + ":Settings");
    // The sliders take the stored volumes before the screen is shown, so it opens with the current
    // values.
    SetSlider(soundSlider, SK::Get(engine(), SK::MusicVolume));
    SetSlider(sfxSlider, SK::Get(engine(), SK::sfxVolume));
    if (EnemyManager* em = EnemyManager::Instance) {
        Show(em->cf2Canvas, false);
        Show(em->settingsScreen, true);
    }
    // Not 0: the game keeps creeping behind the settings screen.
    engine().SetTimeScale(0.01f);
    HapticsUI();
    if (MrecPlace()) AdsManager::Instance->ShowMrec(AdCallLocation::Settings);
}

void GameManager::CloseSettingsScreen() {
    if (EnemyManager* em = EnemyManager::Instance) em->SettingsScreenOff();
    if (MrecPlace()) AdsManager::Instance->HideMrec();
}

void GameManager::PauseGame() {
    // Scaled time stops completely here, unlike the slow creep behind the settings screen.
    engine().SetTimeScale(0);
    if (EnemyManager* em = EnemyManager::Instance) Show(em->cf2Canvas, false);
}

// Undoes PauseGame and also hides the settings screen, so it returns to play from either state.
void GameManager::ResumeGame() {
    engine().SetTimeScale(1);
    if (EnemyManager* em = EnemyManager::Instance) {
        Show(em->settingsScreen, false);
        Show(em->cf2Canvas, true);
    }
}

void GameManager::ChangeSoundSettings() {
    // With no slider the fallback is the stored value itself, so the setting is written back
    // unchanged. The source then takes its volume from the stored key, which keeps the two equal.
    SK::Set(engine(), SK::MusicVolume, SliderValue(soundSlider, SK::Get(engine(), SK::MusicVolume)));
    if (auto* source = AudioSource.get()) source->volume = SK::Get(engine(), SK::MusicVolume);
}

void GameManager::ChangeSFX() {
    SK::Set(engine(), SK::sfxVolume, SliderValue(sfxSlider, SK::Get(engine(), SK::sfxVolume)));
    // The stored volume is applied to the sources listed in sfxSources; empty references in the
    // list are skipped.
    for (auto& s : sfxSources)
        if (auto* source = s.get()) source->volume = SK::Get(engine(), SK::sfxVolume);
}

void GameManager::ToggleHaptics(int hapticsToggle) {
    SK::Set(engine(), SK::HapticsStatus, hapticsToggle);
    HapticsUI();
}

// The onBtn sprite marks the chosen side and offBtn the other. With haptics on, onBtnImg gets
// onBtn and offBtnImg gets offBtn; with haptics off the two are swapped. A stored value other than
// 1 counts as off.
void GameManager::HapticsUI() {
    bool on = SK::Get(engine(), SK::HapticsStatus) == 1;
    level::SetSprite(onBtnImg, on ? onBtn : offBtn);
    level::SetSprite(offBtnImg, on ? offBtn : onBtn);
}

void GameManager::ChangeQualitySettings(int quality) {
    auto* device = engine().Get<engine::DeviceServices>();
    if (!device) return;
    // A level the device refuses is only logged, with the number of known levels.
    if (!device->SetQualityLevel(quality))
        engine::Log::Error("GameManager: quality level " + N(quality) + " is not one of the " +
                           N(static_cast<int>(engine::QualityLevelNames().size())) + " levels");
}

// ---- coins ----

void GameManager::UpdateCoins(int coinsToAdd) {
    // Saturates: a balance near the limit plus a reward must not wrap to a negative balance.
    const long long next = static_cast<long long>(SK::Get(engine(), SK::Coins)) + coinsToAdd;
    // The sum is made in 64 bits and then clamped: 2147483600 plus 100 stores 2147483647. A
    // negative amount takes coins away by the same route.
    SK::Set(engine(), SK::Coins, static_cast<int>(std::clamp<long long>(next, std::numeric_limits<int>::min(),
                                                                        std::numeric_limits<int>::max())));
    // The labels and the EnemyManager's copies are filled from the value read back from storage,
    // so they show the clamped balance and not the raw sum.
    std::string balance = N(SK::Get(engine(), SK::Coins));
    for (auto& label : coins) level::SetText(label, balance);
    if (EnemyManager* em = EnemyManager::Instance) {
        level::SetText(em->txtCoins, balance);
        em->UserCashEvents = SK::Get(engine(), SK::Coins);
    }
}

// Puts the coin group back at its fixed place, restores each coin's recorded position and
// rotation, and hides the group. When Start calls it, the layout has not been recorded yet, so
// only the group itself is moved and hidden. Scale is not restored here; DelayAnim tweens it back
// up to 1.
void GameManager::ResetCoins() {
    GameObject* parent = coinParent.get();
    if (!parent) return;
    if (auto* rect = parent->GetComponent<engine::UIRect>()) rect->anchoredPosition = engine::Vec2(-22, -125);
    else parent->transform().SetLocalPosition(engine::Vec3(-22, -125, 0));
    // The loop stops at the shorter of the two lists, so a coin added after Start recorded the
    // layout is left where it is.
    auto& kids = parent->transform().children();
    for (std::size_t i = 0; i < kids.size() && i < InitialPos.size(); ++i) {
        if (auto* rect = kids[i]->gameObject().GetComponent<engine::UIRect>())
            rect->anchoredPosition = engine::Vec2(InitialPos[i]);
        else
            kids[i]->SetLocalPosition(InitialPos[i]);
        kids[i]->SetLocalRotation(InitialRotation[i]);
    }
    parent->SetActive(false);
}

void GameManager::StartCoinsAnim() {
    // Both fields belong to one level-complete screen. They are cleared before the coroutine
    // starts, so a claim made during the initial delay already sees nothing credited.
    creditedReward_ = 0;
    rewardClaimed_ = false;
    StartCoroutine(DelayAnim());
}

engine::Task GameManager::DelayAnim() {
    using engine::Tween;
    // With the default timers the coins appear 1.5 seconds after StartCoinsAnim and the balance
    // changes 2.5 seconds later, 4 seconds in all.
    co_await engine::WaitForSeconds(coinDelayTimer);
    ResetCoins();
    if (GameObject* parent = coinParent.get()) {
        parent->SetActive(true);
        const engine::Vec2 screen = ScreenSize(engine());
        GameObject* target = coinsTarget.get();
        auto kids = parent->transform().children();
        for (std::size_t i = 0; i < kids.size(); ++i) {
            GameObject* coin = &kids[i]->gameObject();
            // Each coin runs 0.1 seconds behind the previous one. Coin 3 has d = 0.3: it pops up
            // at 0.3, flies from 0.8 to 1.8, and shrinks away from 2.1 to 2.4. The shrink must
            // stay later than the end of the flight, or the coin would vanish before it lands.
            const float d = 0.1f * static_cast<float>(i);
            Tween::Scale(coin, engine::Vec3(1), 0.3f).SetDelay(d).SetEase(engine::Ease::BackOut);
            // The landing callback holds its own copies of the source reference and the clip,
            // because it runs long after this loop has ended.
            Ref<engine::AudioSource> source = AudioSource;
            engine::AudioClipRef hit = coinsHitSound;
            auto landed = [source, hit] { level::PlayOneShot(source, hit); };
            if (auto* rect = coin->GetComponent<engine::UIRect>(); rect && target) {
                // Interface coins fly in canvas units: the offset that puts the coin's centre on
                // the target's centre.
                engine::Vec2 offset = engine::CanvasRectOf(*target, screen).center() -
                                      engine::CanvasRectOf(*coin, screen).center();
                engine::Vec2 to = rect->anchoredPosition + offset;
                // The tween reads and writes through a reference tested on each step, since the
                // coin's rectangle may be gone before the flight ends.
                Ref<engine::UIRect> r(rect);
                Tween::Vec2To([r] { return r ? r->anchoredPosition : engine::Vec2(0); },
                              [r](engine::Vec2 v) { if (auto* p = r.get()) p->anchoredPosition = v; }, to, 1.0f)
                    .SetLink(coin)
                    .SetTarget(coin)
                    .SetDelay(d + 0.5f)
                    .SetEase(engine::Ease::BackIn)
                    .OnComplete(landed);
            } else {
                // Taken by coins that are not interface elements and also when there is no target.
                // Without a target the coin moves to where it already is, so it stays put but
                // still plays its landing sound.
                engine::Vec3 to = target ? target->transform().position() : coin->transform().position();
                Tween::Move(coin, to, 1.0f).SetDelay(d + 0.5f).SetEase(engine::Ease::BackIn).OnComplete(landed);
            }
            Tween::RotateLocal(coin, engine::Vec3(0), 0.5f).SetDelay(d + 0.5f).SetEase(engine::Ease::Flash);
            Tween::Scale(coin, engine::Vec3(0), 0.3f).SetDelay(d + 1.8f).SetEase(engine::Ease::BackOut);
        }
    }
    // Outside the block above on purpose: the reward is credited even when there is no coin group
    // to animate.
    co_await engine::WaitForSeconds(coinTextDelayTimer);
    CreditPendingReward();
}

void GameManager::CreditPendingReward() {
    EnemyManager* em = EnemyManager::Instance;
    // Whichever of the flight, GoHome or the claim comes first takes the reward; the others find 0
    // here and add nothing.
    if (!em || em->reward == 0) return;
    const int pending = em->reward;
    // Cleared before the coins are added, so the same amount cannot be picked up twice. The total
    // goes into creditedReward_, from which HandleRewardResult works out what doubling still owes.
    em->reward = 0;
    UpdateCoins(pending);
    creditedReward_ += pending;
}

// Rebuilds the chapter's bar, one segment per level, and animates the step from the level just
// finished to the next. In a segment, child 0 is the mark switched on for a finished level and
// child 1 is the part scaled up for the current level and down to nothing for finished ones.
void GameManager::SpawnLevelProgress() {
    using engine::Tween;
    int u = SK::Get(engine(), SK::UnlockedLevels);
    int c = GlobalValue::CurrentChapter(engine());
    // A chapter outside the list is logged and the existing bar is left as it is.
    if (c < 0 || c >= static_cast<int>(chapters.size())) {
        engine::Log::Error("GameManager: chapter " + N(c) + " is not in the chapter list (" +
                           N(static_cast<int>(chapters.size())) + " chapters)");
        return;
    }
    const ChapterData& chapter = chapters[static_cast<std::size_t>(c)];
    int n = static_cast<int>(chapter.levelDetails.size());
    if (GameObject* parent = levelProgressParent.get()) {
        for (auto* child : parent->transform().children()) engine().Destroy(&child->gameObject());
    }
    chapterLevelBarObj.clear();
    // The position is counted from the middle: five segments 88 wide have a step of 100 and land
    // at -200, -100, 0, 100 and 200. A segment that could not be created is still added as null,
    // so that index i keeps meaning level i of the chapter.
    for (int i = 0; i < n; ++i) {
        GameObject* seg = levelProgressPrefab
                              ? engine().Instantiate(levelProgressPrefab, engine::Vec3(0), engine::Quat(1, 0, 0, 0),
                                                     levelProgressParent ? &levelProgressParent->transform() : nullptr)
                              : nullptr;
        // Segments sit side by side, centred in the parent.
        if (auto* rect = seg ? seg->GetComponent<engine::UIRect>() : nullptr)
            rect->anchoredPosition.x = (static_cast<float>(i) - 0.5f * static_cast<float>(n - 1)) * (rect->sizeDelta.x + 12);
        chapterLevelBarObj.push_back(seg);
    }
    level::SetSprite(bossImage, chapter.bossImage);
    // Returns null for a missing segment or child, which lets the steps below run unchanged on an
    // incomplete prefab.
    auto childOf = [&](int seg, int child) -> GameObject* {
        if (seg < 0 || seg >= static_cast<int>(chapterLevelBarObj.size())) return nullptr;
        GameObject* s = chapterLevelBarObj[static_cast<std::size_t>(seg)].get();
        if (!s || child >= s->transform().childCount()) return nullptr;
        return &s->transform().GetChild(child)->gameObject();
    };
    auto scale = [](GameObject* go, engine::Vec3 to, float duration, float delay) {
        engine::TweenHandle h;
        if (go) h = Tween::Scale(go, to, duration).SetDelay(delay).SetEase(engine::Ease::QuadOut);
        return h;
    };
    const engine::Vec3 highlight(1.1f, 1.3f, 1.1f);
    if (GameObject* done = childOf(0, 0)) done->SetActive(false);
    scale(childOf(0, 1), highlight, 0.1f, 0);
    // Position of the unlocked level within the chapter. With u = 12 and a chapter starting at 10,
    // p is 2: segment 0 is finished from before, segment 1 has just been finished, and segment 2
    // is the new current level.
    int p = u - chapter.startingIndexForLevel;
    for (int i = 0; i <= p - 2 && i < n; ++i) {
        if (GameObject* done = childOf(i, 0)) done->SetActive(true);
        scale(childOf(i, 1), engine::Vec3(0), 0.5f, 0);
    }
    if (p - 1 >= 0 && p - 1 < n) {
        // The level just finished shrinks only after 1.5 seconds, together with the growth of the
        // next segment, so that the player sees the progress move on.
        scale(childOf(p - 1, 1), engine::Vec3(0), 0.3f, 1.5f);
        if (GameObject* done = childOf(p - 1, 0)) done->SetActive(true);
    }
    // Skipped when p equals the number of levels, meaning that the chapter has no next segment to
    // highlight.
    if (p >= 0 && p < n) {
        Ref<engine::AudioSource> source = AudioSource;
        engine::AudioClipRef sound = levelProgressBarSound;
        scale(childOf(p, 1), highlight, 0.2f, 1.5f).OnComplete([source, sound] { level::PlayOneShot(source, sound); });
    }
}

void GameManager::ShowSniperSwitchButton(bool val) {
    // Exactly one of the two is requested visible after this call, whereas Start hides both.
    Show(sniperGun, val);
    Show(pistolGun, !val);
}

// ---- rewarded med kit and doubled reward ----

void GameManager::HealthRewardAdButton() {
    Rewarded([this](bool r) { HealthRewardResult(r); });
    Analytics::Design(engine(), LevelWave() + ":KitAd");
}

void GameManager::HealthRewardResult(bool userReward) {
    // A declined or failed ad ends here, before the heal and the "given" events.
    if (!userReward) return;
    Analytics::Design(engine(), LevelWave() + ":KitGiven");
    if (Player) {
        if (auto* h = Player->GetComponent<kit::CharacterHealth>()) h->Heal(500);
    }
    Metrica({"Level" + N(LevelNo()), "Complete", "Claim"});
}

void GameManager::ClaimRewardAdButton() {
    Analytics::Design(engine(), "MainMenu:Play:Level" + N(LevelNo() + 1) + ":Complete:ClaimAd");
    Rewarded([this](bool r) { HandleRewardResult(r); });
}

void GameManager::HandleRewardResult(bool userReward) {
    EnemyManager* em = EnemyManager::Instance;
    // Once per level-complete screen: a late or repeated answer grants nothing.
    if (!userReward || rewardClaimed_ || !em || !Shown(em->levelComplete)) return;
    rewardClaimed_ = true;
    Analytics::Design(engine(), "MainMenu:Play:Level" + N(LevelNo() + 1) + ":Complete:ClaimClaimed");
    // The level pays 2 x its reward in all: the part still waiting for the coin flight twice
    // (taken from the flight), plus once more what the flight already credited.
    const int pending = em->reward;
    em->reward = 0;
    UpdateCoins(2 * pending + creditedReward_);
    creditedReward_ += pending;
    Metrica({"Level" + N(LevelNo()), "Complete", "Claim"});
    if (EnemyManager::Instance) EnemyManager::Instance->NextLevel(false);
}

// ---- leaving the level ----

void GameManager::RetryLevel() {
    if (EnemyManager::Instance) EnemyManager::Instance->Retry();
}

void GameManager::OnNextClick(bool isButtonCall) {
    if (EnemyManager::Instance) EnemyManager::Instance->NextLevel(isButtonCall);
}

void GameManager::GoHome(std::string screenName) {
    if (EnemyManager* em = EnemyManager::Instance) Show(em->loadingPanel, true);
    Analytics::Design(engine(), "LoadingScreen");
    // The settings screen and the pause lower the time scale, so it is put back to 1 before the
    // next scene is loaded.
    engine().SetTimeScale(1);
    Analytics::Design(engine(), "MainMenu:Play:Level" + N(LevelNo() + 1) + ":" + screenName + ":Home");
    // These numbers are the zero-based indices, while the design events above count from one:
    // level index 4 is "Level4" here and "Level5" there.
    Metrica({"Level" + N(LevelNo()), "Wave" + N(WaveNo()), screenName, "Home"});
    if (AdsManager::Instance) AdsManager::Instance->PlayInterstitialAd(AdCallLocation::Home);
    else engine::Log::Info("No AdsManager: interstitial Home skipped");
    // Done before the load because the coroutine that would otherwise credit the reward may not
    // get to its end once the scene is left.
    CreditPendingReward();
    engine().LoadScene(0);
    if (MrecPlace()) AdsManager::Instance->HideMrec();
}

void GameManager::LeaveForMenu(bool direct) {
    if (EnemyManager* em = EnemyManager::Instance) Show(em->loadingPanel, true);
    Analytics::Design(engine(), "LoadingScreen");
    // The two keys are opposites: a direct visit stores GoToShop 1 and ForcedUpgrade 0, the other
    // kind 0 and 1. They are written before the load so that the next scene can read them.
    SK::Set(engine(), SK::GoToShop, direct ? 1 : 0);
    SK::Set(engine(), SK::ForcedUpgrade, direct ? 0 : 1);
    engine().SetTimeScale(1);
    engine().LoadScene(0);
    if (MrecPlace()) AdsManager::Instance->HideMrec();
    UpdateCoins(EnemyManager::Instance ? EnemyManager::Instance->reward : 0);
}

void GameManager::GoToShop(std::string) { LeaveForMenu(false); }
void GameManager::GoToShopDirect(std::string) { LeaveForMenu(true); }

// Recomputes each chapter level's number, enemy total and reward from the EnemyManager's wave
// lists, then saves the chapters as JSON.
void GameManager::SetChaptersTargets() {
    engine::Log::Info("Setting Targets Ehh?");
    EnemyManager* em = EnemyManager::Instance;
    // The totals are built up with += below, so they must start at zero or a second run would add
    // to the first.
    for (auto& chapter : chapters)
        for (auto& d : chapter.levelDetails) d.levelReward = d.totalTarget = 0;
    for (std::size_t c = 0; c < chapters.size(); ++c) {
        auto& chapter = chapters[c];
        for (std::size_t a = 0; a < chapter.levelDetails.size(); ++a) {
            auto& d = chapter.levelDetails[a];
            // Turns a position in the chapter into an index in the EnemyManager's level list. An
            // index outside that list, or no EnemyManager, leaves the total at 0.
            int index = chapter.startingIndexForLevel + static_cast<int>(a);
            d.levelNumber = index + 1;
            if (em && index >= 0 && index < static_cast<int>(em->Level.size())) {
                const auto& waves = em->Level[static_cast<std::size_t>(index)].Waves;
                for (std::size_t k = 0; k < waves.size(); ++k) {
                    engine::Log::Error("i: " + N(static_cast<int>(c)) + " + j: " + N(static_cast<int>(a)) +
                                       " + k: " + N(static_cast<int>(k)));
                    d.totalTarget += waves[k].noOfEnemies;
                }
            }
            // Waves of 4, 5 and 6 enemies give a total of 15 and a reward of 900, or 1840 for a
            // boss level.
            d.levelReward = 60 * d.totalTarget + (d.isBoss ? 940 : 0);
        }
    }
    for (auto& chapter : chapters) chapter.SaveToJson(engine());
}

void GameManager::OnApplicationPause(bool paused) {
    // Sent on each pause, not only on a real exit; the return to the app sends nothing.
    if (paused) Analytics::Design(engine(), "AppExit");
}

void GameManager::OnDestroy() {
    // Only the registered instance clears the pointer and withdraws the ports, so destroying a
    // duplicate does not cut off the live manager.
    if (Instance == this) {
        Instance = nullptr;
        WithdrawPorts();
    }
    engine().ReleaseUnusedAssets();
}

// Registers fields and operations under string names, which must be kept when a member is renamed
// if existing data refers to them. Player, AudioSource, the recorded coin layout and
// chapterLevelBarObj are left out because they are filled in at run time.
void Describe(engine::TypeBuilder<GameManager>& b) {
    b.Field("CF2", &GameManager::CF2);
    b.Field("secondCanvas", &GameManager::secondCanvas);
    b.Field("medKitButton", &GameManager::medKitButton);
    b.Field("Camera", &GameManager::Camera);
    b.Field("Levels", &GameManager::Levels);
    b.Field("CutScene", &GameManager::CutScene);
    b.Field("uiElements", &GameManager::uiElements);
    b.Field("sniperGun", &GameManager::sniperGun);
    b.Field("pistolGun", &GameManager::pistolGun);
    b.Field("stunEffect", &GameManager::stunEffect);
    b.Field("shootBtn", &GameManager::shootBtn);
    b.Field("reloadBtn", &GameManager::reloadBtn);
    b.Field("headshotFeedback", &GameManager::headshotFeedback);
    b.Field("tutorialObj", &GameManager::tutorialObj);
    b.Field("coins", &GameManager::coins);
    b.Field("soundSlider", &GameManager::soundSlider);
    b.Field("sfxSlider", &GameManager::sfxSlider);
    b.Field("weaponSwitch", &GameManager::weaponSwitch);
    b.Field("HeadShotClip", &GameManager::HeadShotClip);
    b.Field("rewardCoinsClip", &GameManager::rewardCoinsClip);
    b.Field("MissionCompleteClip", &GameManager::MissionCompleteClip);
    b.Field("WaveCompleteClip", &GameManager::WaveCompleteClip);
    b.Field("MissionFailClip", &GameManager::MissionFailClip);
    b.Field("concussionSound", &GameManager::concussionSound);
    b.Field("sfxSources", &GameManager::sfxSources);
    b.Field("offBtn", &GameManager::offBtn);
    b.Field("onBtn", &GameManager::onBtn);
    b.Field("offBtnImg", &GameManager::offBtnImg);
    b.Field("onBtnImg", &GameManager::onBtnImg);
    b.Field("showTutorial", &GameManager::showTutorial);
    b.Field("showCutScene", &GameManager::showCutScene);
    b.Field("coinParent", &GameManager::coinParent);
    b.Field("coinsTarget", &GameManager::coinsTarget);
    b.Field("coinDelayTimer", &GameManager::coinDelayTimer);
    b.Field("coinTextDelayTimer", &GameManager::coinTextDelayTimer);
    b.Field("txtLevelUpTotalCoins", &GameManager::txtLevelUpTotalCoins);
    b.Field("keyPanel", &GameManager::keyPanel);
    b.Field("bossImage", &GameManager::bossImage);
    b.Field("chapters", &GameManager::chapters);
    b.Field("levelProgressBarSound", &GameManager::levelProgressBarSound);
    b.Field("coinsHitSound", &GameManager::coinsHitSound);
    b.Field("levelProgressParent", &GameManager::levelProgressParent);
    b.Field("levelProgressPrefab", &GameManager::levelProgressPrefab);
    b.Field("players", &GameManager::players);
    b.Op("SettingsScreen", &GameManager::SettingsScreen);
    b.Op("CloseSettingsScreen", &GameManager::CloseSettingsScreen);
    b.Op("PauseGame", &GameManager::PauseGame);
    b.Op("ResumeGame", &GameManager::ResumeGame);
    b.Op("ChangeSoundSettings", &GameManager::ChangeSoundSettings);
    b.Op("ChangeSFX", &GameManager::ChangeSFX);
    b.Op("ToggleHaptics", &GameManager::ToggleHaptics);
    b.Op("ChangeQualitySettings", &GameManager::ChangeQualitySettings);
    b.Op("UpdateCoins", &GameManager::UpdateCoins);
    b.Op("StartCoinsAnim", &GameManager::StartCoinsAnim);
    b.Op("SpawnLevelProgress", &GameManager::SpawnLevelProgress);
    b.Op("ShowSniperSwitchButton", &GameManager::ShowSniperSwitchButton);
    b.Op("StartGame", &GameManager::StartGame);
    b.Op("HealthRewardAdButton", &GameManager::HealthRewardAdButton);
    b.Op("HealthRewardResult", &GameManager::HealthRewardResult);
    b.Op("ClaimRewardAdButton", &GameManager::ClaimRewardAdButton);
    b.Op("HandleRewardResult", &GameManager::HandleRewardResult);
    b.Op("RetryLevel", &GameManager::RetryLevel);
    b.Op("OnNextClick", &GameManager::OnNextClick);
    b.Op("GoHome", &GameManager::GoHome);
    b.Op("GoToShop", &GameManager::GoToShop);
    b.Op("GoToShopDirect", &GameManager::GoToShopDirect);
    b.Op("SetChaptersTargets", &GameManager::SetChaptersTargets);
    b.Op("MedKitButtonOnOFF", &GameManager::MedKitButtonOnOFF);
    b.Op("RemoteFetchData", &GameManager::RemoteFetchData);
}

}  // namespace game
