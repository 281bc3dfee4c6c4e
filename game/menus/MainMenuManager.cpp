/*
 * Runs the main menu: it prepares the chapters and gun records, shows a short loading screen, and
 * then moves between screens by showing one panel and hiding others. Awake loads the data that
 * Start needs; Start then uses stored keys to pick a shop, the chapter screen or, for a new
 * player, the first level. Playing passes a gate that can open the upgrade dialogue instead of the
 * next scene. Progress, coins, keys and settings live in stored values that are read again when
 * needed, so the widgets only mirror them.
 */
#include "game/menus/MainMenuManager.h"

#include <algorithm>
#include <array>

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/storage/Storage.h"
#include "engine/tween/Tween.h"
#include "game/level/Analytics.h"
#include "game/level/LevelSupport.h"
#include "game/progression/GlobalValue.h"
#include "game/progression/StoredKeys.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/RemoteReader.h"

namespace game {

namespace SK = StoredKeys;
using level::Show;
using level::Shown;
using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::EventsTracking::AdCallLocation;

MainMenuManager* MainMenuManager::Instance = nullptr;

namespace {

std::string N(int v) { return std::to_string(v); }

// Set without notifying, so that filling a slider from code does not count as the player moving
// it.
void SetSlider(const Ref<engine::Slider>& slider, float value) {
    if (auto* s = slider.get()) s->SetValueWithoutNotify(value);
}

// Grows the highlight once, taller than it is wide, after a 0.2 second delay. Null is accepted so
// that the result of SegmentChild can be passed straight in.
void Pulse(GameObject* highlight) {
    if (highlight)
        engine::Tween::Scale(highlight, engine::Vec3(1.1f, 1.3f, 1.1f), 0.2f).SetDelay(0.2f).SetEase(engine::Ease::QuadOut);
}

// Null for a segment that does not exist, was never created or has too few children. Only the
// upper end of child is tested, so it must not be negative. InitChapters uses child 0 as the done
// marker and child 1 as the highlight.
GameObject* SegmentChild(const std::vector<Ref<GameObject>>& segments, int segment, int child) {
    if (segment < 0 || segment >= static_cast<int>(segments.size())) return nullptr;
    GameObject* s = segments[static_cast<std::size_t>(segment)].get();
    if (!s || child >= s->transform().childCount()) return nullptr;
    return &s->transform().GetChild(child)->gameObject();
}

}  // namespace

bool MainMenuManager::IsForcedUpgradeLevel(int unlockedLevels) {
    // 41 and 47 rather than 40 and 46: the gates follow the chapters, not a fixed step.
    static constexpr std::array kGates{5, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 41, 43, 47};
    // Only an exact match counts: 5 is a gate and 6 is not, so the gate no longer applies once the
    // player has moved past that level.
    return std::find(kGates.begin(), kGates.end(), unlockedLevels) != kGates.end();
}

void ChaptersItemsForInspector::Reflect(engine::RecordBuilder<ChaptersItemsForInspector>& b) {
    b.Field("txtName", &ChaptersItemsForInspector::txtName);
    b.Field("txtDescription", &ChaptersItemsForInspector::txtDescription);
    b.Field("txtLocation", &ChaptersItemsForInspector::txtLocation);
    b.Field("txtMission", &ChaptersItemsForInspector::txtMission);
    b.Field("txtTarget", &ChaptersItemsForInspector::txtTarget);
    b.Field("txtReward", &ChaptersItemsForInspector::txtReward);
    b.Field("imgChapter", &ChaptersItemsForInspector::imgChapter);
    b.Field("bossImage", &ChaptersItemsForInspector::bossImage);
    b.Field("levelProgressParent", &ChaptersItemsForInspector::levelProgressParent);
    b.Field("levelProgressPrefab", &ChaptersItemsForInspector::levelProgressPrefab);
}

// ---- creation and start ----

void MainMenuManager::Awake() {
    // The first menu to wake keeps the pointer; a second one does not replace it.
    if (!Instance) Instance = this;
    engine().SetTimeScale(1);
    LoadChapterData();
    PrepareGuns();
    SK::Set(engine(), SK::sfxVolume, 1.0f);
    SK::Set(engine(), SK::MusicVolume, 0.15f);
    SK::Set(engine(), SK::HapticsStatus, 1);
    SetSlider(sfxSlider, 1);
    SetSlider(soundSlider, 0.15f);
}

void MainMenuManager::PrepareGuns() {
    // Any value but 0 means the one-time reset has been done, so an ordinary start just loads each
    // gun and then works out its statistics from what was loaded.
    if (SK::Get(engine(), SK::ResetGunObjectsV4) != 0) {
        for (auto* list : {&pistols, &snipers})
            for (auto& gun : *list) {
                gun.LoadDataFromFile(engine());
                gun.SetCurrentStats(engine());
            }
        return;
    }
    // The one-time reset: every record back to its designer values, only the first pistol owned.
    SK::Set(engine(), SK::ResetGunObjectsV4, 1);
    for (std::size_t i = 0; i < pistols.size(); ++i) {
        ProgressionItems& gun = pistols[i];
        // The reset comes before the flags and the level, so that the values assigned below are
        // the ones that remain.
        gun.ResetData(engine());
        // The comparison binds tighter than the assignments: all three flags become true for
        // pistol 0 and false for the others.
        gun.isUnlocked = gun.isBought = gun.isSelected = i == 0;
        gun.gunUpgradedLevel = 0;
        gun.SetCurrentStats(engine());
    }
    for (ProgressionItems& gun : snipers) {
        gun.ResetData(engine());
        gun.isUnlocked = gun.isBought = gun.isSelected = false;
        gun.gunUpgradedLevel = 0;
        gun.SetCurrentStats(engine());
    }
}

void MainMenuManager::Start() {
    StartGame();
    UpdateKeyUIMenu();
}

// Needs the chapters that Awake has loaded, since InitChapters reads them. GoToShop set to 1 skips
// the loading screen and opens a shop, with CharShop choosing between agents and weapons.
void MainMenuManager::StartGame() {
    levelNumber = SK::Get(engine(), SK::UnlockedLevels);
    if (SK::Get(engine(), SK::GoToShop) == 1) {
        if (auto* music = bgmMusic.get()) music->Play();
        if (SK::Get(engine(), SK::CharShop) == 1) AgentUpgradeScreen();
        else WeaponUpgradeScreen();
        // Cleared after use, so the request holds for one visit and the next menu start takes the
        // normal way.
        SK::Set(engine(), SK::GoToShop, 0);
        Show(chapterScreen, false);
        // The chapter screen is filled although it is hidden, because PlayScreen later only shows
        // the panel and does not fill it.
        InitChapters();
    } else {
        StartCoroutine(LoadingSequence(0.75f));
        LightTab(playScreenHighlight);
    }
    // Adding 0 leaves the balance alone and just writes it to the display.
    UpdateCoins(0);
    // The key button appears from 4 unlocked levels on; at 3 it is still hidden.
    Show(keyButton, levelNumber > 3);
}

// Shared start of both loading sequences. The bar has to go back to 0 here because Update only
// ever adds to it.
void MainMenuManager::ShowLoading() {
    if (auto* music = bgmMusic.get()) music->Stop();
    if (auto* bar = loadingFillBar.get()) bar->SetFillAmount(0);
    level::SetText(versionNumber, "Version " + applicationVersion);
    Show(loadingScreen, true);
    Analytics::Design(engine(), "LoadingScreen");
    startLoading = true;
}

// The panel goes up before the wait, so it covers the whole of it. The stored level count is read
// after the wait and decides between the chapter screen and going straight into play.
engine::Task MainMenuManager::LoadingSequence(float wait) {
    ShowLoading();
    co_await engine::WaitForSeconds(wait);
    Show(loadingScreen, false);
    if (SK::Get(engine(), SK::UnlockedLevels) != 0) {
        Show(chapterScreen, true);
        Analytics::Design(engine(), "MainMenu");
        InitChapters();
    } else {
        // A new player goes straight into the first level.
        PlayGame();
    }
    if (auto* music = bgmMusic.get()) music->Play();
}

// Leaves the loading panel up, so that it also covers the time the asynchronous load takes.
engine::Task MainMenuManager::SceneLoadingSequence(int sceneIndex) {
    ShowLoading();
    co_await engine::WaitForSeconds(2);
    engine().LoadSceneAsync(sceneIndex);
}

void MainMenuManager::Update() {
    if (!startLoading) return;
    // loadingFillAmount is the number of seconds for a full bar: at 2, a frame of 0.02 seconds
    // adds 0.01. The lower limit avoids a division by zero. The bar follows the clock, not the
    // real progress of a load, and stops growing once full.
    if (auto* bar = loadingFillBar.get(); bar && bar->fillAmount < 1)
        bar->SetFillAmount(bar->fillAmount + static_cast<float>(engine().time().deltaTime) / std::max(loadingFillAmount, 1e-3f));
}

// ---- chapter screen ----

void MainMenuManager::InitChapters() {
    // The count of unlocked levels doubles as the zero-based index of the level to play next: 7 is
    // shown as "Level 8".
    const int a = SK::Get(engine(), SK::UnlockedLevels);
    // A new player, or a stored chapter past the end, goes back to the first chapter: with three
    // chapters the last valid index is 2, so a stored 3 becomes 0.
    if (a == 0 || GlobalValue::CurrentChapter(engine()) > static_cast<int>(chapters.size()) - 1) GlobalValue::SetCurrentChapter(engine(), 0);
    if (chapters.empty()) {
        engine::Log::Error("MainMenuManager: no chapters to show");
        return;
    }
    // A negative stored chapter would pass the test above, so it is raised to 0 before it is used
    // as an index.
    const int chapterIndex = std::max(0, GlobalValue::CurrentChapter(engine()));
    const ChapterData& c = chapters[static_cast<std::size_t>(chapterIndex)];
    // Position of the next level inside its chapter: with 7 levels unlocked and a chapter starting
    // at 5, k is 2, the third segment.
    const int k = a - c.startingIndexForLevel;
    const int n = static_cast<int>(c.levelDetails.size());
    auto& w = chaptersItemsForInspector;

    // The segments of an earlier call are removed first; otherwise each refresh would add another
    // row to the parent.
    if (GameObject* parent = w.levelProgressParent.get())
        for (auto* child : parent->transform().children()) engine().Destroy(&child->gameObject());
    // Filled with empty references up to n, so SegmentChild gives null, and nothing is animated,
    // when the prefab or the parent is not set.
    chapterLevelBarObj.assign(static_cast<std::size_t>(n), Ref<GameObject>());

    level::SetText(w.txtName, "Level " + N(a + 1));
    level::SetText(w.txtDescription, c.chapterDescription);
    level::SetText(w.txtLocation, c.location);
    level::SetText(w.txtMission, c.mission);
    level::SetSprite(w.bossImage, c.bossImage);
    // The stored level and the stored chapter are separate values, so k may fall outside the
    // chapter. The level's own texts are then left as they were, and the range is logged counting
    // from 1: a start of 5 with 5 levels reads "levels 6 to 10".
    if (k >= 0 && k < n) {
        const LevelDetails& d = c.levelDetails[static_cast<std::size_t>(k)];
        level::SetText(w.txtTarget, N(d.totalTarget));
        level::SetText(w.txtReward, N(d.levelReward));
        level::SetSprite(w.imgChapter, d.levelImage);
    } else {
        engine::Log::Error("MainMenuManager: level " + N(a + 1) + " is not in chapter \"" + c.chapterName +
                           "\" (levels " + N(c.startingIndexForLevel + 1) + " to " + N(c.startingIndexForLevel + n) +
                           "); its target and reward are not shown");
    }

    GameObject* parent = w.levelProgressParent.get();
    // Example of the placing: three segments 40 wide have a step of 52, so they stand at -52, 0
    // and 52.
    for (int i = 0; i < n && w.levelProgressPrefab && parent; ++i) {
        GameObject* seg = engine().Instantiate(w.levelProgressPrefab, engine::Vec3(0), engine::Quat(1, 0, 0, 0),
                                               &parent->transform());
        // Segments sit side by side, centred in the parent.
        if (auto* rect = seg ? seg->GetComponent<engine::UIRect>() : nullptr)
            rect->anchoredPosition.x = (static_cast<float>(i) - 0.5f * static_cast<float>(n - 1)) * (rect->sizeDelta.x + 12);
        chapterLevelBarObj[static_cast<std::size_t>(i)] = seg;
    }
    // The first segment starts as the current one: not done, highlight raised. With k at 0 the
    // loop below does not run and this is the final state.
    if (n > 0) {
        if (GameObject* done = SegmentChild(chapterLevelBarObj, 0, 0)) done->SetActive(false);
        Pulse(SegmentChild(chapterLevelBarObj, 0, 1));
    }
    // Walks the finished levels in order, marking each done, shrinking its highlight away and
    // raising the next one. With k at 2 of 5, segments 0 and 1 end as done and segment 2 as
    // current. After the last level there is no next segment to raise.
    for (int i = 0; i < k && i < n; ++i) {
        if (GameObject* done = SegmentChild(chapterLevelBarObj, i, 0)) done->SetActive(true);
        if (GameObject* h = SegmentChild(chapterLevelBarObj, i, 1))
            engine::Tween::Scale(h, engine::Vec3(0), 0.5f).SetEase(engine::Ease::QuadOut);
        if (i + 1 < n) Pulse(SegmentChild(chapterLevelBarObj, i + 1, 1));
    }
}

// ---- play ----

void MainMenuManager::PlayGame() {
    Analytics::Design(engine(), "MainMenu:Play");
    Show(chapterScreen, false);
    // Two conditions have to meet: the level count is one of the gates and the ForcedUpgrade key
    // is 1. The method then returns without loading a scene, and the player goes on through a shop
    // or PlayAnyway.
    if (IsForcedUpgradeLevel(SK::Get(engine(), SK::UnlockedLevels)) && SK::Get(engine(), SK::ForcedUpgrade) == 1) {
        // The footer is hidden while the dialogue is up; WeaponUpgradeScreen brings it back.
        Show(footer, false);
        Show(upgradeDialogueScreen, true);
        SK::Set(engine(), SK::BeenToShop, 1);
        SK::Set(engine(), SK::ForcedUpgrade, 1);
        return;
    }
    SK::Set(engine(), SK::BeenToShop, 0);
    level::Haptic(engine(), engine::HapticPreset::RigidImpact);
    // The level scene is found by position, so it has to come directly after the menu in the scene
    // order.
    StartCoroutine(SceneLoadingSequence(engine().activeSceneIndex() + 1));
}

// The way past the dialogue: it starts the same load as PlayGame but tests no gate and leaves
// BeenToShop as PlayGame set it.
void MainMenuManager::PlayAnyway() {
    level::Haptic(engine(), engine::HapticPreset::RigidImpact);
    StartCoroutine(SceneLoadingSequence(engine().activeSceneIndex() + 1));
}

// ---- tabs ----

void MainMenuManager::LightTab(const Ref<GameObject>& lit) {
    // Compares addresses, not the objects referred to, so the argument must be one of these four
    // members itself. A copy of the reference would match none and switch all the highlights off.
    for (const auto* h : {&playScreenHighlight, &weaponScreenHighlight, &agentScreenHighlight, &shopHighlighter})
        Show(*h, h == &lit);
}

// Only switches panels; the content is what the last InitChapters put there.
void MainMenuManager::PlayScreen() {
    Show(chapterScreen, true);
    Analytics::Design(engine(), "MainMenu");
    Show(upgradeDialogueScreen, false);
    Show(settingsScreen, false);
    Show(weaponUpgradeScreen, false);
    Show(agentScreen, false);
    LightTab(playScreenHighlight);
}

// Hides the loading screen and restores the footer as well, because it can be reached directly
// from StartGame or from the upgrade dialogue.
void MainMenuManager::WeaponUpgradeScreen() {
    Show(chapterScreen, false);
    Show(settingsScreen, false);
    Show(upgradeDialogueScreen, false);
    Show(weaponUpgradeScreen, true);
    Show(agentScreen, false);
    LightTab(weaponScreenHighlight);
    Show(footer, true);
    Show(loadingScreen, false);
}

void MainMenuManager::AgentUpgradeScreen() {
    Show(weaponUpgradeScreen, false);
    Show(settingsScreen, false);
    Show(chapterScreen, false);
    Show(levelSelection, false);
    Show(agentScreen, true);
    Show(loadingScreen, false);
    LightTab(agentScreenHighlight);
}

void MainMenuManager::ShowChapterScreen(bool shown) { Show(chapterScreen, shown); }

// ---- settings ----

bool MainMenuManager::MrecPlace() const {
    // Starts as false, so the place stays off unless the remote setting turns it on. A true result
    // also means that AdsManager::Instance is set, which lets the callers use it without a test of
    // their own.
    bool place = false;
    QuillmoorMonetization::RemoteReader::ReadBool("ShowMREC_SettingsPlace", place);
    return AdsManager::Instance && AdsManager::Instance->mrecGapOver && place;
}

void MainMenuManager::SettingsScreen() {
    SetSlider(soundSlider, SK::Get(engine(), SK::MusicVolume));
    SetSlider(sfxSlider, SK::Get(engine(), SK::sfxVolume));
    Show(chapterScreen, false);
    // Has to be asked before the weapon screen is hidden below, or the answer would be no every
    // time. The remembered flag only picks the analytics event on closing, not the screen to
    // return to.
    if (Shown(weaponUpgradeScreen)) {
        Analytics::Design(engine(), "Weapons:Settings");
        cameFromWeaponScreen = true;
    } else {
        Analytics::Design(engine(), "MainMenu:Settings");
    }
    Show(weaponUpgradeScreen, false);
    // Settings always return to the chapter screen: the character screen goes too, or it would
    // stay under the chapter screen after closing.
    Show(agentScreen, false);
    Show(upgradeDialogueScreen, false);
    Show(header, false);
    Show(footer, false);
    Show(settingsScreen, true);
    // The toggle shows the stored state (the screen would otherwise keep whatever it showed last).
    const int haptics = SK::Get(engine(), SK::HapticsStatus);
    // Same pairing as in ToggleHaptics: status 1 shows hapticActiveOff, and any other value shows
    // hapticActiveON.
    Show(hapticActiveOff, haptics == 1);
    Show(hapticActiveON, haptics != 1);
    if (MrecPlace()) AdsManager::Instance->ShowMrec(AdCallLocation::Settings);
}

void MainMenuManager::CloseSettingsScreen() {
    Show(settingsScreen, false);
    // The flag is cleared once used, so the next visit from another screen is not reported as
    // coming from the weapons.
    if (cameFromWeaponScreen) {
        cameFromWeaponScreen = false;
        Analytics::Design(engine(), "Weapons:Settings:Home");
    } else {
        Analytics::Design(engine(), "MainMenu:Settings:Home");
    }
    Show(chapterScreen, true);
    Analytics::Design(engine(), "MainMenu");
    Show(header, true);
    Show(footer, true);
    LightTab(playScreenHighlight);
    if (MrecPlace()) AdsManager::Instance->HideMrec();
}

void MainMenuManager::ChangeQualitySettings(int quality) {
    auto* device = engine().Get<engine::DeviceServices>();
    // Without device services the call does nothing; the error is logged only when the level
    // itself is refused.
    if (device && !device->SetQualityLevel(quality))
        engine::Log::Error("MainMenuManager: quality level " + N(quality) + " is not one of the " +
                           N(static_cast<int>(engine::QualityLevelNames().size())) + " levels");
}

void MainMenuManager::ToggleHaptics(int value) {
    // Whatever value comes in is stored, but only 0 and 1 change the picture on the toggle.
    SK::Set(engine(), SK::HapticsStatus, value);
    if (value == 1) {
        Show(hapticActiveOff, true);
        Show(hapticActiveON, false);
    } else if (value == 0) {
        Show(hapticActiveOff, false);
        Show(hapticActiveON, true);
    }
}

void MainMenuManager::ChangeSoundSettings() {
    if (auto* s = soundSlider.get()) SK::Set(engine(), SK::MusicVolume, s->value);
    // The volume is read back from the key and not from the slider, so the music gets the stored
    // value even when no slider is set.
    if (auto* music = bgmMusic.get()) music->volume = SK::Get(engine(), SK::MusicVolume);
}

void MainMenuManager::ChangeSfxSettings() {
    if (auto* s = sfxSlider.get()) SK::Set(engine(), SK::sfxVolume, s->value);
}

// ---- keys and coins ----

void MainMenuManager::UpdateKeyUIMenu() {
    // All icons go off first, then as many as there are keys come on from the left of the list.
    // With 2 keys and 3 icons, icons 0 and 1 show; a count above the number of icons is cut off by
    // the second limit.
    for (const auto& key : keys) Show(key, false);
    const int held = GlobalValue::TotalKeysCollected(engine());
    for (int i = 0; i < held && i < static_cast<int>(keys.size()); ++i) Show(keys[static_cast<std::size_t>(i)], true);
}

void MainMenuManager::OnKeyButtonClick() {
    // Three keys open the panel, and none of them is taken away here. With fewer, a hint shows for
    // 0.7 seconds.
    if (GlobalValue::TotalKeysCollected(engine()) > 2) {
        if (!keyPanel) {
            engine::Log::Error("MainMenuManager: no key panel to open");
            return;
        }
        // The parent is keyPanelParent or, failing that, the header; from there it moves up to the
        // root canvas, if there is one, so the panel is not tied to a smaller part of the screen.
        // With neither set, the panel is created without a parent.
        GameObject* parent = keyPanelParent.get();
        if (!parent && header) parent = header.get();
        if (parent)
            if (auto* canvas = engine::Canvas::RootOf(*parent)) parent = &canvas->gameObject();
        engine().Instantiate(keyPanel, engine::Vec3(0), engine::Quat(1, 0, 0, 0), parent ? &parent->transform() : nullptr);
        return;
    }
    Show(findMoreKeyPanel, true);
    Invoke("HideFindMorePanel", 0.7f);
}

void MainMenuManager::GiveKey() {
    // Stops at three, the number OnKeyButtonClick asks for: 2 becomes 3, and 3 stays.
    if (GlobalValue::TotalKeysCollected(engine()) <= 2) GlobalValue::SetTotalKeysCollected(engine(), GlobalValue::TotalKeysCollected(engine()) + 1);
    UpdateKeyUIMenu();
}

void MainMenuManager::HideFindMorePanel() { Show(findMoreKeyPanel, false); }

// Works from the stored balance and then reads it again for the display, so the text also picks up
// coins added elsewhere, such as the reward from an ad.
void MainMenuManager::UpdateCoins(int coinsToAdd) {
    SK::Set(engine(), SK::Coins, SK::Get(engine(), SK::Coins) + coinsToAdd);
    level::SetText(coins, N(SK::Get(engine(), SK::Coins)));
}

void MainMenuManager::ShowRewardedAd() {
    if (!AdsManager::Instance) {
        engine::Log::Info("No AdsManager: rewarded Home skipped");
        return;
    }
    // The reward arrives later, so the callback goes through a Ref and does nothing if the menu is
    // gone by then.
    Ref<MainMenuManager> self(this);
    AdsManager::Instance->PlayRewardedAd(AdCallLocation::Home, [self](bool userReward) {
        if (MainMenuManager* menu = self.get()) menu->RewardedCoinsResult(userReward);
    });
}

void MainMenuManager::RewardedCoinsResult(bool userReward) {
    // The display catches up at the next UpdateCoins.
    if (userReward) SK::Set(engine(), SK::Coins, SK::Get(engine(), SK::Coins) + 1000);
}

void MainMenuManager::LoadChapterData() {
    for (auto& chapter : chapters) chapter.LoadFromJson(engine());
}

void MainMenuManager::LoadCharacterStats() {
    for (auto& character : characters) character.LoadFromJson(engine());
}

void MainMenuManager::OnApplicationPause(bool paused) {
    if (paused) Analytics::Design(engine(), "AppExit");
}

void MainMenuManager::OnDestroy() {
    // Only the menu that holds the pointer clears it, so destroying a second one does not cut off
    // the first.
    if (Instance == this) Instance = nullptr;
    engine().ReleaseUnusedAssets();
}

// Each name is a string separate from the member beside it, so renaming a member still compiles
// while the registered name stays the old one.
void Describe(engine::TypeBuilder<MainMenuManager>& b) {
    b.Field("chapters", &MainMenuManager::chapters);
    b.Field("chaptersItemsForInspector", &MainMenuManager::chaptersItemsForInspector);
    b.Field("pistols", &MainMenuManager::pistols);
    b.Field("snipers", &MainMenuManager::snipers);
    b.Field("characters", &MainMenuManager::characters);
    b.Field("keyPanel", &MainMenuManager::keyPanel);
    b.Field("keyPanelParent", &MainMenuManager::keyPanelParent);
    b.Field("findMoreKeyPanel", &MainMenuManager::findMoreKeyPanel);
    b.Field("keys", &MainMenuManager::keys);
    b.Field("keyButton", &MainMenuManager::keyButton);
    b.Field("chapterScreen", &MainMenuManager::chapterScreen);
    b.Field("loadingScreen", &MainMenuManager::loadingScreen);
    b.Field("levelSelection", &MainMenuManager::levelSelection);
    b.Field("settingsScreen", &MainMenuManager::settingsScreen);
    b.Field("weaponUpgradeScreen", &MainMenuManager::weaponUpgradeScreen);
    b.Field("upgradeDialogueScreen", &MainMenuManager::upgradeDialogueScreen);
    b.Field("agentScreen", &MainMenuManager::agentScreen);
    b.Field("header", &MainMenuManager::header);
    b.Field("footer", &MainMenuManager::footer);
    b.Field("playScreenHighlight", &MainMenuManager::playScreenHighlight);
    b.Field("weaponScreenHighlight", &MainMenuManager::weaponScreenHighlight);
    b.Field("agentScreenHighlight", &MainMenuManager::agentScreenHighlight);
    b.Field("shopHighlighter", &MainMenuManager::shopHighlighter);
    b.Field("hapticActiveON", &MainMenuManager::hapticActiveON);
    b.Field("hapticActiveOff", &MainMenuManager::hapticActiveOff);
    b.Field("loadingFillBar", &MainMenuManager::loadingFillBar);
    b.Field("loadingFillAmount", &MainMenuManager::loadingFillAmount);
    b.Field("coins", &MainMenuManager::coins);
    b.Field("versionNumber", &MainMenuManager::versionNumber);
    b.Field("applicationVersion", &MainMenuManager::applicationVersion);
    b.Field("soundSlider", &MainMenuManager::soundSlider);
    b.Field("sfxSlider", &MainMenuManager::sfxSlider);
    b.Field("bgmMusic", &MainMenuManager::bgmMusic);
    // These operations include HideFindMorePanel, which OnKeyButtonClick calls by name through
    // Invoke, so the two strings have to stay the same.
    b.Op("PlayGame", &MainMenuManager::PlayGame);
    b.Op("PlayAnyway", &MainMenuManager::PlayAnyway);
    b.Op("PlayScreen", &MainMenuManager::PlayScreen);
    b.Op("WeaponUpgradeScreen", &MainMenuManager::WeaponUpgradeScreen);
    b.Op("AgentUpgradeScreen", &MainMenuManager::AgentUpgradeScreen);
    b.Op("ShowChapterScreen", &MainMenuManager::ShowChapterScreen);
    b.Op("SettingsScreen", &MainMenuManager::SettingsScreen);
    b.Op("CloseSettingsScreen", &MainMenuManager::CloseSettingsScreen);
    b.Op("ChangeQualitySettings", &MainMenuManager::ChangeQualitySettings);
    b.Op("ToggleHaptics", &MainMenuManager::ToggleHaptics);
    b.Op("ChangeSoundSettings", &MainMenuManager::ChangeSoundSettings);
    b.Op("ChangeSfxSettings", &MainMenuManager::ChangeSfxSettings);
    b.Op("OnKeyButtonClick", &MainMenuManager::OnKeyButtonClick);
    b.Op("GiveKey", &MainMenuManager::GiveKey);
    b.Op("HideFindMorePanel", &MainMenuManager::HideFindMorePanel);
    b.Op("ShowRewardedAd", &MainMenuManager::ShowRewardedAd);
    b.Op("RewardedCoinsResult", &MainMenuManager::RewardedCoinsResult);
    b.Op("LoadChapterData", &MainMenuManager::LoadChapterData);
    b.Op("LoadCharacterStats", &MainMenuManager::LoadCharacterStats);
    b.Op("UpdateCoins", &MainMenuManager::UpdateCoins);
    b.Op("UpdateKeyUIMenu", &MainMenuManager::UpdateKeyUIMenu);
    b.Op("InitChapters", &MainMenuManager::InitChapters);
}

}  // namespace game
