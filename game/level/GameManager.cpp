#include "game/level/GameManager.h"

#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "game/level/Analytics.h"
#include "game/level/EnemyManager.h"
#include "game/level/LevelFacilities.h"
#include "game/level/RemoteValues.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/EventsTracking/AppMetricaAnalytics.h"

namespace game {

namespace fx = facilities;
using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::EventsTracking::AdCallLocation;
using QuillmoorMonetization::EventsTracking::AnalyticsType;
using QuillmoorMonetization::EventsTracking::AppMetricaAnalytics;

GameManager* GameManager::Instance = nullptr;

namespace {

constexpr int kCutSceneDone = 6676;

std::string N(int v) { return std::to_string(v); }
void Metrica(const std::vector<std::string>& path) { AppMetricaAnalytics::ReportMetricaEvent(AnalyticsType::GameData, path); }
int LevelNo() { return EnemyManager::Instance ? EnemyManager::Instance->levelNumber : 0; }
int WaveNo() { return EnemyManager::Instance ? EnemyManager::Instance->waveNumber : 0; }
std::string LevelWave() { return "MainMenu:Play:Level" + N(LevelNo() + 1) + ":Wave" + N(WaveNo() + 1); }
bool MrecPlace() {
    return AdsManager::Instance && AdsManager::Instance->mrecGapOver && RemoteValues::GetBool("ShowMREC_SettingsPlace");
}
void Rewarded(std::function<void(bool)> callback) {
    if (AdsManager::Instance) AdsManager::Instance->PlayRewardedAd(AdCallLocation::LevelComplete, std::move(callback));
    else engine::Log::Info("No AdsManager: rewarded LevelComplete skipped");
}

}  // namespace

// ---- creation and scene start ----

void GameManager::Awake() {
    selectedCharacter = fx::GetInt("selectedCharacter", 0);
    if (selectedCharacter >= 0 && selectedCharacter < static_cast<int>(players.size()))
        Player = players[static_cast<std::size_t>(selectedCharacter)];
    else if (!players.empty())
        Player = players.front();
    if (!Instance) Instance = this;
    AudioSource = &gameObject();
    RemoteFetchData();
    MedKitButtonOnOFF();
}

void GameManager::OnEnable() {
    fetchListenerA_ = RemoteValues::OnFetchComplete().Add([this] { MedKitButtonOnOFF(); });
    fetchListenerB_ = RemoteValues::OnFetchComplete().Add([this] { RemoteFetchData(); });
}

void GameManager::OnDisable() {
    RemoteValues::OnFetchComplete().Remove(fetchListenerA_);
    RemoteValues::OnFetchComplete().Remove(fetchListenerB_);
}

void GameManager::RemoteFetchData() {
    showTutorial = RemoteValues::GetBool("Tutorial");
    showCutScene = RemoteValues::GetBool("CutScene");
    if (fx::GetInt("tutorialFirstStep", 0) == 0) fx::SetInt("tutorialFirstStep", showTutorial ? 0 : 1);
}

void GameManager::MedKitButtonOnOFF() { fx::SetActive(medKitButton, RemoteValues::GetBool("MedKit")); }

// The level presentation, shared by the scene start and the end of the cut scene.
void GameManager::ShowLevel() {
    fx::SetActive(Player, true);
    fx::SetActive(Camera, true);
    fx::SetActive(Levels, true);
    fx::SetActive(CutScene, false);
    fx::SetAudioEnabled(AudioSource, true);
}

void GameManager::Start() {
    if (fx::RamSizeGb() <= 2.0) {
        fx::SetInt("StartCutScene", kCutSceneDone);
        showCutScene = false;
    }
    if (fx::GetInt("StartCutScene", 0) == kCutSceneDone || !showCutScene) {
        ShowLevel();
        fx::SetActive(tutorialObj, true);
        fx::SetActive(uiElements, true);
        fx::SetActive(secondCanvas, true);
        bool overlay = fx::GetInt("tutorialFirstStep", 0) == 1 && fx::GetInt("UnlockedLevels", 0) != 7;
        fx::SetActive(CF2, overlay);
        fx::SetActive(tutorialObj, !overlay);
        ResetCoins();
    } else {
        fx::SetActive(CutScene, true);
        fx::SetActive(Player, false);
        fx::SetActive(Camera, false);
        fx::SetActive(Levels, false);
        fx::SetActive(uiElements, false);
        fx::SetActive(secondCanvas, false);
        fx::SetActive(CF2, false);
        fx::SetAudioEnabled(AudioSource, false);
        fx::SetActive(tutorialObj, false);
    }
    fx::SetActive(sniperGun, false);
    fx::SetActive(pistolGun, false);
    fx::SetFloat("MusicVolume", 0.3f);
    fx::SetSliderValue(soundSlider, 0.3f);
    fx::SetFloat("sfxVolume", 1);
    fx::SetSliderValue(sfxSlider, 1);
    if (auto* parent = coinParent.get()) {
        _counter = parent->transform().childCount();
        InitialPos.clear();
        InitialRotation.clear();
        for (auto* child : parent->transform().children()) {
            InitialPos.push_back(child->localPosition);
            InitialRotation.push_back(child->localRotation);
        }
    }
}

void GameManager::StartGame() {
    if (fx::GetInt("StartCutScene", 0) == kCutSceneDone) return;
    fx::SetInt("StartCutScene", kCutSceneDone);
    ShowLevel();
    engine::Log::Info("GameManager: music started");
    fx::SetActive(secondCanvas, true);
    fx::SetActive(uiElements, true);
    bool overlay = fx::GetInt("tutorialFirstStep", 0) == 1 && fx::GetInt("UnlockedLevels", 0) != 6;
    fx::SetActive(CF2, overlay);
    fx::SetActive(tutorialObj, !overlay);
    ResetCoins();
}

void GameManager::Update() {
    EnemyManager* em = EnemyManager::Instance;
    if (!em) return;
    if (fx::IsActive(em->settingsScreen) || fx::IsActive(em->levelComplete) || fx::IsActive(em->levelFail)) return;
    if (fx::BackKeyHeld()) SettingsScreen();
}

// ---- settings ----

void GameManager::SettingsScreen() {
    Analytics::Design(LevelWave() + ":Settings");
    fx::SetSliderValue(soundSlider, fx::GetFloat("MusicVolume", 0.15f));
    fx::SetSliderValue(sfxSlider, fx::GetFloat("sfxVolume", 1));
    if (EnemyManager* em = EnemyManager::Instance) {
        fx::SetActive(em->cf2Canvas, false);
        fx::SetActive(em->settingsScreen, true);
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
    engine().SetTimeScale(0);
    if (EnemyManager* em = EnemyManager::Instance) fx::SetActive(em->cf2Canvas, false);
}

void GameManager::ResumeGame() {
    engine().SetTimeScale(1);
    if (EnemyManager* em = EnemyManager::Instance) {
        fx::SetActive(em->settingsScreen, false);
        fx::SetActive(em->cf2Canvas, true);
    }
}

void GameManager::ChangeSoundSettings() {
    fx::SetFloat("MusicVolume", fx::GetSliderValue(soundSlider));
    fx::SetAudioVolume(AudioSource, fx::GetFloat("MusicVolume", 0.15f));
}

void GameManager::ChangeSFX() {
    fx::SetFloat("sfxVolume", fx::GetSliderValue(sfxSlider));
    for (auto& s : sfxSources) fx::SetAudioVolume(s, fx::GetFloat("sfxVolume", 1));
}

void GameManager::ToggleHaptics(int hapticsToggle) {
    fx::SetInt("HapticsStatus", hapticsToggle);
    HapticsUI();
}

void GameManager::HapticsUI() {
    bool on = fx::GetInt("HapticsStatus", 0) == 1;
    fx::SetSprite(onBtnImg, on ? onBtn : offBtn);
    fx::SetSprite(offBtnImg, on ? offBtn : onBtn);
}

void GameManager::ChangeQualitySettings(int quality) { fx::SetQualityLevel(quality); }

// ---- coins ----

void GameManager::UpdateCoins(int coinsToAdd) {
    fx::SetInt("Coins", fx::GetInt("Coins", 0) + coinsToAdd);
    std::string balance = N(fx::GetInt("Coins", 0));
    for (auto& label : coins) fx::SetText(label, balance);
    if (EnemyManager* em = EnemyManager::Instance) {
        fx::SetText(em->txtCoins, balance);
        em->UserCashEvents = fx::GetInt("Coins", 0);
    }
}

void GameManager::ResetCoins() {
    GameObject* parent = coinParent.get();
    if (!parent) return;
    parent->transform().localPosition = engine::Vec3(-22, -125, 0);
    auto& kids = parent->transform().children();
    for (std::size_t i = 0; i < kids.size() && i < InitialPos.size(); ++i) {
        kids[i]->localPosition = InitialPos[i];
        kids[i]->localRotation = InitialRotation[i];
    }
    parent->SetActive(false);
}

void GameManager::StartCoinsAnim() { StartCoroutine(DelayAnim()); }

engine::Task GameManager::DelayAnim() {
    co_await engine::WaitForSeconds(coinDelayTimer);
    ResetCoins();
    if (GameObject* parent = coinParent.get()) {
        parent->SetActive(true);
        engine::Vec3 target = coinsTarget ? coinsTarget->transform().position() : parent->transform().position();
        auto kids = parent->transform().children();
        for (std::size_t i = 0; i < kids.size(); ++i) {
            Ref<GameObject> coin(&kids[i]->gameObject());
            float d = 0.1f * static_cast<float>(i);
            std::string hit = coinsHitSound;
            fx::Tween(coin, fx::TweenKind::Scale, engine::Vec3(1), 0.3f, d, engine::Ease::BackOut);
            fx::Tween(coin, fx::TweenKind::Move, target, 1.0f, d + 0.5f, engine::Ease::BackIn,
                      [hit] { fx::PlayOneShot(hit, fx::GetFloat("sfxVolume", 1)); });
            fx::Tween(coin, fx::TweenKind::Rotate, engine::Vec3(0), 0.5f, d + 0.5f, engine::Ease::Flash);
            fx::Tween(coin, fx::TweenKind::Scale, engine::Vec3(0), 0.3f, d + 1.8f, engine::Ease::BackOut);
        }
    }
    co_await engine::WaitForSeconds(coinTextDelayTimer);
    if (EnemyManager* em = EnemyManager::Instance) {
        UpdateCoins(em->reward);
        em->reward = 0;
    }
}

void GameManager::SpawnLevelProgress() {
    int u = fx::GetInt("UnlockedLevels", 0);
    int c = fx::GetInt("CurrentChapter", 0);
    if (c < 0 || c >= static_cast<int>(chapters.size())) return;
    const ChapterData& chapter = chapters[static_cast<std::size_t>(c)];
    int n = static_cast<int>(chapter.LevelDetails.size());
    if (GameObject* parent = levelProgressParent.get()) {
        for (auto* child : parent->transform().children()) engine().Destroy(&child->gameObject());
    }
    chapterLevelBarObj.clear();
    for (int i = 0; i < n; ++i) {
        GameObject* seg = levelProgressPrefab
                              ? engine().Instantiate(levelProgressPrefab, engine::Vec3(0), engine::Quat(1, 0, 0, 0),
                                                     levelProgressParent ? &levelProgressParent->transform() : nullptr)
                              : nullptr;
        chapterLevelBarObj.push_back(seg);
    }
    fx::SetSprite(bossImage, chapter.bossImage);
    auto childOf = [&](int seg, int child) -> Ref<GameObject> {
        if (seg < 0 || seg >= static_cast<int>(chapterLevelBarObj.size())) return {};
        GameObject* s = chapterLevelBarObj[static_cast<std::size_t>(seg)].get();
        if (!s || child >= s->transform().childCount()) return {};
        return Ref<GameObject>(&s->transform().GetChild(child)->gameObject());
    };
    const engine::Vec3 highlight(1.1f, 1.3f, 1.1f);
    fx::SetActive(childOf(0, 0), false);
    fx::Tween(childOf(0, 1), fx::TweenKind::Scale, highlight, 0.1f, 0, engine::Ease::QuadOut);
    int p = u - chapter.startingIndexForLevel;
    for (int i = 0; i <= p - 2 && i < n; ++i) {
        fx::SetActive(childOf(i, 0), true);
        fx::Tween(childOf(i, 1), fx::TweenKind::Scale, engine::Vec3(0), 0.5f, 0, engine::Ease::QuadOut);
    }
    if (p - 1 >= 0 && p - 1 < n) {
        fx::Tween(childOf(p - 1, 1), fx::TweenKind::Scale, engine::Vec3(0), 0.3f, 1.5f, engine::Ease::QuadOut);
        fx::SetActive(childOf(p - 1, 0), true);
    }
    if (p >= 0 && p < n) {
        std::string sound = levelProgressBarSound;
        fx::Tween(childOf(p, 1), fx::TweenKind::Scale, highlight, 0.2f, 1.5f, engine::Ease::QuadOut,
                  [sound] { fx::PlayOneShot(sound, fx::GetFloat("sfxVolume", 1)); });
    }
}

void GameManager::ShowSniperSwitchButton(bool val) {
    fx::SetActive(sniperGun, val);
    fx::SetActive(pistolGun, !val);
}

// ---- rewarded med kit and doubled reward ----

void GameManager::HealthRewardAdButton() {
    Rewarded([this](bool r) { HealthRewardResult(r); });
    Analytics::Design(LevelWave() + ":KitAd");
}

void GameManager::HealthRewardResult(bool userReward) {
    if (!userReward) return;
    Analytics::Design(LevelWave() + ":KitGiven");
    if (Player) {
        if (auto* h = Player->GetComponent<kit::CharacterHealth>()) h->Heal(500);
    }
    Metrica({"Level" + N(LevelNo()), "Complete", "Claim"});
}

void GameManager::ClaimRewardAdButton() {
    Analytics::Design("MainMenu:Play:Level" + N(LevelNo() + 1) + ":Complete:ClaimAd");
    Rewarded([this](bool r) { HandleRewardResult(r); });
}

void GameManager::HandleRewardResult(bool userReward) {
    if (!userReward) return;
    Analytics::Design("MainMenu:Play:Level" + N(LevelNo() + 1) + ":Complete:ClaimClaimed");
    int reward = EnemyManager::Instance ? EnemyManager::Instance->reward : 0;
    fx::SetInt("Coins", fx::GetInt("Coins", 0) + 2 * reward);
    UpdateCoins(0);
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
    if (EnemyManager* em = EnemyManager::Instance) fx::SetActive(em->loadingPanel, true);
    Analytics::Design("LoadingScreen");
    engine().SetTimeScale(1);
    Analytics::Design("MainMenu:Play:Level" + N(LevelNo() + 1) + ":" + screenName + ":Home");
    Metrica({"Level" + N(LevelNo()), "Wave" + N(WaveNo()), screenName, "Home"});
    if (AdsManager::Instance) AdsManager::Instance->PlayInterstitialAd(AdCallLocation::Home);
    else engine::Log::Info("No AdsManager: interstitial Home skipped");
    engine().LoadScene(0);
    if (MrecPlace()) AdsManager::Instance->HideMrec();
}

void GameManager::LeaveForMenu(bool direct) {
    if (EnemyManager* em = EnemyManager::Instance) fx::SetActive(em->loadingPanel, true);
    Analytics::Design("LoadingScreen");
    fx::SetInt("GoToShop", direct ? 1 : 0);
    fx::SetInt("ForcedUpgrade", direct ? 0 : 1);
    engine().SetTimeScale(1);
    engine().LoadScene(0);
    if (MrecPlace()) AdsManager::Instance->HideMrec();
    UpdateCoins(EnemyManager::Instance ? EnemyManager::Instance->reward : 0);
}

void GameManager::GoToShop(std::string) { LeaveForMenu(false); }
void GameManager::GoToShopDirect(std::string) { LeaveForMenu(true); }

void GameManager::SetChaptersTargets() {
    engine::Log::Info("Setting Targets Ehh?");
    EnemyManager* em = EnemyManager::Instance;
    for (auto& chapter : chapters)
        for (auto& d : chapter.LevelDetails) d.levelReward = d.totalTarget = 0;
    for (std::size_t c = 0; c < chapters.size(); ++c) {
        auto& chapter = chapters[c];
        for (std::size_t a = 0; a < chapter.LevelDetails.size(); ++a) {
            auto& d = chapter.LevelDetails[a];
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
            d.levelReward = 60 * d.totalTarget + (d.isBoss ? 940 : 0);
        }
    }
    for (auto& chapter : chapters) chapter.SaveToJson();
}

void GameManager::OnApplicationPause(bool paused) {
    if (paused) Analytics::Design("AppExit");
}

void GameManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
    engine().ReleaseUnusedAssets();
}

void ChapterData::SaveToJson() const {
    auto* e = engine::Engine::Current();
    auto* storage = e ? e->Get<engine::Storage>() : nullptr;
    if (!storage) return;
    std::string error;
    if (!storage->files().WriteText(chapterName + ".json", engine::WriteValue(*this).dump(), &error))
        engine::Log::Error("ChapterData " + chapterName + ": " + error);
}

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
