/*
 * Drives the weapon screen: it picks the pistol or the sniper list, redraws the gun view and its
 * cards, and handles equipping, upgrading and rewarded ads. Stored flags choose the list and an
 * index chooses the gun, so a tab switch writes the flags first, then finds the equipped gun, then
 * redraws. UpdateUI is the hub: changes to a gun record are made first and then shown through it,
 * and a refresh that runs to its end also saves both lists. The records may belong to the main
 * menu, in which case edits here are edits there.
 */
#include "game/menus/WeaponManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"
#include "game/aiming/GunRotateWithFinger.h"
#include "game/level/Analytics.h"
#include "game/level/LevelSupport.h"
#include "game/menus/MainMenuManager.h"
#include "game/progression/StoredKeys.h"
#include "monetization/AdsManagement/AdsManager.h"

namespace game {

namespace SK = StoredKeys;
using level::Show;
using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::EventsTracking::AdCallLocation;

WeaponManager* WeaponManager::Instance = nullptr;

namespace {

/// A number in its plain decimal form: 35 as "35", 2.5 as "2.5".
std::string Plain(float v) {
    // to_chars writes no terminating zero, so the string is cut at the returned end pointer. The
    // fallback covers a value that does not fit the buffer.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(v);
}

// Keeps one decimal even for whole numbers, so 2 reads "2.0" here where Plain gives "2".
std::string F1(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(v));
    return buffer;
}

// Reads a per-level table with a range check: a level beyond the table, or an empty table, yields
// 0. For costs this means that a level without an entry is priced at 0.
float At(const std::vector<float>& table, int i) {
    return i >= 0 && i < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(i)] : 0.0f;
}
float Last(const std::vector<float>& table) { return table.empty() ? 0.0f : table.back(); }
// Share of a bar to fill, with 0 for a missing or zero maximum instead of a division by zero. The
// callers pass the table's last entry as the maximum: damage 20, 30, 40 at level index 1 gives 30
// / 40 = 0.75.
float Ratio(float value, float max) { return max > 0 ? value / max : 0.0f; }
int Levels(const ProgressionItems& g) { return static_cast<int>(g.gunLevels.size()); }

void SetStatusText(const Ref<GameObject>& status, const std::string& text) {
    if (GameObject* go = status.get())
        if (auto* t = go->GetComponentInChildren<engine::Text>(true)) t->text = text;
}

}  // namespace

// Describes one gun card to the engine, field by field; a member added to GunDetails needs its own
// line here to be described as well.
void GunDetails::Reflect(engine::RecordBuilder<GunDetails>& b) {
    b.Field("panelObj", &GunDetails::panelObj);
    b.Field("gunType", &GunDetails::gunType);
    b.Field("unlockedStatusObj", &GunDetails::unlockedStatusObj);
    b.Field("priceObject", &GunDetails::priceObject);
    b.Field("equippedObject", &GunDetails::equippedObject);
    b.Field("gunPriceText", &GunDetails::gunPriceText);
    b.Field("statusBG", &GunDetails::statusBG);
    b.Field("gunNameText", &GunDetails::gunNameText);
}

// Returns a reference to the screen's own list or, when that is empty, to the main menu's. The
// choice is made anew on each call, and writes through the result change the shared records, so
// callers must not work on a copy.
std::vector<ProgressionItems>& WeaponManager::Pistols() {
    if (pistols.empty() && MainMenuManager::Instance) return MainMenuManager::Instance->pistols;
    return pistols;
}
std::vector<ProgressionItems>& WeaponManager::Snipers() {
    if (snipers.empty() && MainMenuManager::Instance) return MainMenuManager::Instance->snipers;
    return snipers;
}
// PistolSelected alone decides: any value other than 1 means the snipers, whatever SniperSelected
// holds.
std::vector<ProgressionItems>& WeaponManager::Shown() {
    return SK::Get(engine(), SK::PistolSelected) == 1 ? Pistols() : Snipers();
}

// Start of the analytics event names. It reads the same flag as Shown, so the prefix always agrees
// with the list the gun comes from.
std::string WeaponManager::Prefix() const {
    return SK::Get(engine(), SK::PistolSelected) == 1 ? "Weapons:Pistol:" : "Weapons:Sniper:";
}

// Makes a gun name usable as one part of an event name: "Desert Fox" becomes "DesertFox". The cast
// to unsigned char matters because isspace is undefined for negative char values.
std::string WeaponManager::RemoveWhitespace(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// The first instance created stays the shared one. An audio source that is already set wins over
// the one found on the object.
void WeaponManager::Awake() {
    if (!Instance) Instance = this;
    if (!audioSource) audioSource = GetComponent<engine::AudioSource>();
}

// Brings the stats of both lists up to date before anything is drawn, then redraws through
// SwitchGunTypes for the stored tab. If both flags are 1 the pistols win; if neither is 1 no tab
// is opened.
void WeaponManager::OnEnable() {
    Analytics::Design(engine(), "Weapons");
    for (auto* list : {&Pistols(), &Snipers()})
        for (auto& gun : *list) gun.SetCurrentStats(engine());
    AnyGunSelected();
    if (SK::Get(engine(), SK::PistolSelected) == 1) SwitchGunTypes("Pistol");
    else if (SK::Get(engine(), SK::SniperSelected) == 1) SwitchGunTypes("Sniper");
}

// Clearing the handle lets the next forced-upgrade refresh start a new hand loop; a stale non-zero
// value would keep UpdateUI from starting one.
void WeaponManager::OnDisable() {
    handLoop_ = 0;  // hiding the screen ends its sequences
    // The models stand in the world in front of the menu camera: they go with the screen.
    for (auto* models : {&pistolGunModels, &sniperGunModels})
        for (const auto& m : *models) Show(m, false);
}

void WeaponManager::OnDestroy() {
    // Only the registered instance clears the pointer, so destroying a duplicate leaves the live
    // screen reachable.
    if (Instance == this) Instance = nullptr;
}

// Finds the equipped gun of the active list and makes it the shown one, in memory and in the
// stored key. With no tab flag set or no equipped gun, both keep their earlier values, which may
// come from the other list; UpdateUI therefore checks the range.
void WeaponManager::AnyGunSelected() {
    const bool pistol = SK::Get(engine(), SK::PistolSelected) == 1;
    if (!pistol && SK::Get(engine(), SK::SniperSelected) != 1) return;
    auto& guns = pistol ? Pistols() : Snipers();
    for (std::size_t i = 0; i < guns.size(); ++i)
        if (guns[i].isSelected) {
            selectedGun = static_cast<int>(i);
            SK::Set(engine(), SK::selectedGun, selectedGun);
            return;
        }
}

// Accepts exactly "Pistol" or "Sniper", case included; other text is logged and changes nothing.
void WeaponManager::SwitchGunTypes(std::string gunType) {
    if (gunType != "Pistol" && gunType != "Sniper") {
        engine::Log::Error("WeaponManager.SwitchGunTypes: \"" + gunType + "\" is neither Pistol nor Sniper");
        return;
    }
    Analytics::Design(engine(), "Weapons:" + gunType);
    const bool pistol = gunType == "Pistol";
    // The two flags are written as a pair so that one is 1 and the other 0. This must come before
    // AnyGunSelected and UpdateUI, which read them to pick the list.
    SK::Set(engine(), SK::PistolSelected, pistol ? 1 : 0);
    SK::Set(engine(), SK::SniperSelected, pistol ? 0 : 1);
    level::SetSprite(pistolHeader, pistol ? selectedHeader : unSelectedHeader);
    level::SetSprite(sniperHeader, pistol ? unSelectedHeader : selectedHeader);
    // Silences the next complete refresh, so changing tabs or opening the screen does not sound
    // like a tap on a gun. UpdateUI resets it at its end.
    blockSwitchSound = true;
    AnyGunSelected();
    UpdateUI(SK::Get(engine(), SK::selectedGun));
}

// Leaves at most one model of both lists active. An index without a model makes the target null,
// so every model is hidden and nothing is shown.
void WeaponManager::ShowModel(bool pistol, int index) {
    const auto& shown = pistol ? pistolGunModels : sniperGunModels;
    GameObject* target =
        index >= 0 && index < static_cast<int>(shown.size()) ? shown[static_cast<std::size_t>(index)].get() : nullptr;
    // The shown model stays active across refreshes: hiding it would end its viewer's start-up.
    for (auto* models : {&pistolGunModels, &sniperGunModels})
        for (const auto& m : *models)
            if (m.get() != target) Show(m, false);
    if (!target) return;
    target->SetActive(true);
    // A model hidden before its viewer finished starting would never turn again: it takes the
    // finger (and its idle spin) as soon as it is on screen.
    if (auto* viewer = target->GetComponent<GunRotateWithFinger>()) viewer->runFunc = true;
}

void WeaponManager::PlaySound(const engine::AudioClipRef& clip) { level::PlayOneShot(audioSource, clip); }

// Grows a bar from empty to its target over a quarter second. With a target of 0.5, after 0.1 s k
// is 0.4 and the fill is 0.2.
engine::Task WeaponManager::FillBar(Ref<engine::Image> bar, float target) {
    const double start = engine().time().time;
    if (auto* b = bar.get()) b->SetFillAmount(0);
    while (engine().time().time - start < 0.25) {
        co_await engine::NextFrame();
        // The bar is looked up again after each wait, because it may have gone while the sequence
        // slept.
        auto* b = bar.get();
        if (!b) co_return;
        // The clamp keeps a late frame from overshooting: 0.27 s would give 1.08 and is held at 1.
        const float k = std::clamp(static_cast<float>((engine().time().time - start) / 0.25), 0.0f, 1.0f);
        b->SetFillAmount(k * target);
    }
    if (auto* b = bar.get()) b->SetFillAmount(target);
}

// Endless loop that plays the sprite frames 0.025 s apart, then rests one second. Eight frames
// take about 0.2 s per round. The rest sits outside the frame loop, so an empty frame list still
// waits instead of spinning.
engine::Task WeaponManager::HandAnimation() {
    for (;;) {
        for (const std::string& frame : handAnimation) {
            co_await engine::WaitForSecondsRealtime(0.025);
            level::SetSprite(tutorialHand, frame);
        }
        co_await engine::WaitForSeconds(1);
    }
}

// Redraws the whole screen for a tapped or stored index. It first settles which gun is really
// shown, then draws the large view, the cards, the button price and the sound, and finally saves.
// An empty list ends it after the hand is hidden.
void WeaponManager::UpdateUI(int index) {
    Show(tutorialHand, false);
    const bool pistolList = SK::Get(engine(), SK::PistolSelected) == 1;
    auto& guns = Shown();
    if (guns.empty()) return;
    if (index < 0 || index >= static_cast<int>(guns.size())) {
        engine::Log::Error("WeaponManager.UpdateUI: gun " + std::to_string(index) + " is not in the list of " +
                           std::to_string(guns.size()) + "; showing gun " + std::to_string(selectedGun));
        // Falls back to the gun shown before, clamped because selectedGun may come from a longer
        // list: 5 in a list of 3 becomes 2.
        index = std::clamp(selectedGun, 0, static_cast<int>(guns.size()) - 1);
    }
    // The blocked sound answers a tap on a gun that is not available, even though the panel
    // goes back to the previous gun.
    const bool tappedBlocked = !guns[static_cast<std::size_t>(index)].isUnlocked || guns[static_cast<std::size_t>(index)].comingSoon;
    // An unlocked gun becomes the selection; a tap on a locked one returns to the previous gun.
    // With gun 1 shown, tapping locked gun 3 leaves both index and selectedGun at 1.
    if (guns[static_cast<std::size_t>(index)].isUnlocked) selectedGun = index;
    else index = std::clamp(selectedGun, 0, static_cast<int>(guns.size()) - 1);
    // Stores the settled index, not the tapped one, since SwitchGunTypes reads this key back when
    // it redraws.
    SK::Set(engine(), SK::selectedGun, index);

    if (SK::Get(engine(), SK::ForcedUpgrade) == 1) {
        Show(tutorialHand, true);
        // One loop drives the hand however often the screen refreshes.
        if (!handLoop_) handLoop_ = StartCoroutine(HandAnimation());
    }

    // Taken only after the index is settled, so everything below describes the gun in view and not
    // a locked gun that was tapped.
    const ProgressionItems& g = guns[static_cast<std::size_t>(index)];
    if (g.comingSoon) {
        Show(comingSoon, true);
        return;
    }
    Show(comingSoon, false);

    // The fallback gun can itself be locked; then the large view keeps its contents and only the
    // cards and the price are redrawn.
    if (g.isUnlocked) {
        const int L = g.gunUpgradedLevel;
        const int levels = Levels(g);
        // Levels count from 0, so with 5 levels index 3 can still rise and index 4 is the top.
        const bool canLevel = L + 1 < levels;
        // The cost at index L is the price of going from L to L + 1. It is cut to a whole number
        // the same way as in UpgradeSelectedGun, so the button and the charge agree.
        const bool affordable = SK::Get(engine(), SK::Coins) >= static_cast<int>(At(g.costToUpgrade, L));
        // These five conditions exclude one another, so exactly one button shows for an unlocked
        // gun. An equipped gun below its top level that costs 450 with 300 coins held gets the
        // video upgrade button. A new condition must keep this split.
        Show(equipBtn, g.isBought && !g.isSelected);
        Show(gunMaxedBtn, g.isBought && g.isSelected && !canLevel);
        Show(upgradeButton, g.isBought && g.isSelected && canLevel && affordable);
        Show(upgradeWithVideoADButton, g.isBought && g.isSelected && canLevel && !affordable);
        Show(purchaseWithVideoAdButton, !g.isBought);
        if (g.isBought && g.isSelected && canLevel && affordable) level::SetText(upgradeOrBuyText, "UPGRADE");

        std::string title = g.gunName;
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values.
        for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        level::SetText(gunTitleText, title);
        level::SetText(gunLevelText, "Level " + std::to_string(L + 1));
        ShowModel(pistolList, index);

        StartCoroutine(FillBar(damageFill, Ratio(At(g.gunDamage, L), Last(g.gunDamage))));
        StartCoroutine(FillBar(ammoFill, Ratio(At(g.magazineSize, L), Last(g.magazineSize))));
        StartCoroutine(FillBar(fireRateFill, Ratio(At(g.accuracyAndZoom, L), Last(g.accuracyAndZoom))));
        // Counts the current level as reached: index 1 of 4 levels fills 2 / 4, so the first level
        // already shows some progress and the top level fills the bar.
        StartCoroutine(FillBar(levelFill, levels > 0 ? static_cast<float>(L + 1) / static_cast<float>(levels) : 0.0f));
        level::SetText(damageText, Plain(At(g.gunDamage, L)));
        level::SetText(ammoText, Plain(At(g.magazineSize, L)));
        level::SetText(accuracyOrZoom, "ACCURACY: ");
        level::SetText(fireRateText, F1(At(g.accuracyAndZoom, L)));
        level::SetText(levelText, std::to_string(L + 1));
    }

    // Hiding all cards first takes care of leftovers from a longer list: with 6 cards and 4 guns,
    // the last two stay hidden.
    for (const GunDetails& card : gunDetails) Show(card.panelObj, false);
    for (std::size_t j = 0; j < guns.size() && j < gunDetails.size(); ++j) {
        const ProgressionItems& gun = guns[j];
        const GunDetails& card = gunDetails[j];
        const int level = gun.gunUpgradedLevel;
        const bool belowTop = level < Levels(gun) - 1;
        Show(card.panelObj, true);
        // Each card starts with the locked background; the one for the gun in view gets the other
        // background after the loop.
        level::SetSprite(card.panelObj, lockedBG);
        level::SetText(card.gunNameText, gun.gunName);
        // Shared look of the two unavailable states, which differ only in the status text. It
        // captures this round's card and gun by reference, so it must not outlive the iteration.
        auto lockedLook = [&](const std::string& status) {
            level::SetSprite(card.gunType, gun.lockedImg);
            Show(card.unlockedStatusObj, true);
            Show(card.priceObject, false);
            Show(card.equippedObject, false);
            Show(card.statusBG, true);
            SetStatusText(card.unlockedStatusObj, status);
        };
        // The order of the tests matters: each branch relies on the earlier ones having failed. A
        // gun marked as coming soon shows that text even if it is also unlocked or bought.
        if (gun.comingSoon) {
            lockedLook("Coming Soon");
        } else if (!gun.isUnlocked) {
            lockedLook(gun.unlockCondition);
        } else if (!gun.isBought) {
            level::SetSprite(card.gunType, gun.unlockedImg);
            Show(card.priceObject, false);
            Show(card.unlockedStatusObj, false);
            Show(card.equippedObject, false);
            Show(card.statusBG, false);
            if (belowTop) level::SetText(card.gunPriceText, Plain(gun.gunPriceToUnlock));
        } else if (!gun.isSelected) {
            level::SetSprite(card.gunType, gun.unlockedImg);
            Show(card.priceObject, true);
            Show(card.unlockedStatusObj, false);
            Show(card.equippedObject, false);
            Show(card.statusBG, true);
            // An owned but unequipped gun shows its next upgrade's cost. With 4 levels, index 2
            // still has a price and index 3 reads "MAXED!".
            level::SetText(card.gunPriceText, belowTop ? Plain(At(gun.costToUpgrade, level)) : "MAXED!");
        } else {
            level::SetSprite(card.gunType, gun.unlockedImg);
            Show(card.priceObject, false);
            Show(card.unlockedStatusObj, false);
            Show(card.equippedObject, true);
            Show(card.statusBG, false);
            if (belowTop) level::SetText(gunPriceOnBtn, Plain(At(gun.costToUpgrade, level)));
        }
    }
    // Runs after the loop so that the gun in view decides the button's price, replacing what the
    // equipped gun's card wrote there. If gun 0 is equipped and gun 2 is viewed, the button shows
    // gun 2's price.
    const ProgressionItems& shown = guns[static_cast<std::size_t>(std::clamp(selectedGun, 0, static_cast<int>(guns.size()) - 1))];
    level::SetText(gunPriceOnBtn, shown.isBought ? Plain(At(shown.costToUpgrade, shown.gunUpgradedLevel))
                                                 : Plain(shown.gunPriceToUnlock));
    if (g.isUnlocked && index < static_cast<int>(gunDetails.size()))
        level::SetSprite(gunDetails[static_cast<std::size_t>(index)].panelObj, unlockedBG);
    // tappedBlocked was computed from the original index, so the refusal sound plays even though g
    // is by now the previous, available gun.
    if (!blockSwitchSound) PlaySound(tappedBlocked || !g.isUnlocked || g.comingSoon ? comingSoonClip : gunSelectedClip);

    SaveAll();
    // Reset only after the sound decision, so the silence lasts for one complete refresh.
    blockSwitchSound = false;
    // Adding 0 leaves the balance as it is and just refreshes the coin display.
    if (MainMenuManager::Instance) MainMenuManager::Instance->UpdateCoins(0);
}

void WeaponManager::SaveAll() {
    for (auto* list : {&Pistols(), &Snipers()})
        for (auto& gun : *list) gun.SetCurrentStats(engine());  // which writes the file
}

// Clears the flag on the whole list before setting one, which keeps a single equipped gun per
// list. The other list is left alone, so pistols and snipers each remember their own.
void WeaponManager::EquipGun() {
    auto& guns = Shown();
    if (selectedGun < 0 || selectedGun >= static_cast<int>(guns.size())) return;
    for (auto& gun : guns) gun.isSelected = false;
    guns[static_cast<std::size_t>(selectedGun)].isSelected = true;
    SaveAll();
    UpdateUI(selectedGun);
}

void WeaponManager::UpgradeGun() {
    UpgradeSelectedGun(Shown());
    SK::Set(engine(), SK::ForcedUpgrade, 0);
}

// Does what the selected gun's state calls for: an ad to obtain an unbought gun, an ad when coins
// fall short, or a paid upgrade. A gun at its top level matches neither branch and is only
// redrawn.
void WeaponManager::UpgradeSelectedGun(std::vector<ProgressionItems>& guns) {
    if (selectedGun >= 0 && selectedGun < static_cast<int>(guns.size())) {
        ProgressionItems& g = guns[static_cast<std::size_t>(selectedGun)];
        const std::string name = RemoveWhitespace(g.gunName);
        if (g.isUnlocked && !g.isBought) {
            ShowRewardedAd(true);
            Analytics::Design(engine(), Prefix() + name + ":Buy");
        } else if (g.isUnlocked && g.gunUpgradedLevel + 1 < Levels(g)) {
            const int cost = static_cast<int>(At(g.costToUpgrade, g.gunUpgradedLevel));
            const int coins = SK::Get(engine(), SK::Coins);
            // Having exactly the price is enough: 200 coins pay a cost of 200 and leave 0.
            if (coins < cost) {
                ShowRewardedAd(false);
                Analytics::Design(engine(), Prefix() + name + ":UpgradeRewarded");
            } else {
                Analytics::Design(engine(), Prefix() + name + ":Upgrade");
                // The level goes to disk before the coins leave: a crash between the two
                // writes leaves the player the upgrade, never the loss of the coins alone.
                ++g.gunUpgradedLevel;
                // Refreshes the stats for the new level and writes the record, so it has to follow
                // the increment.
                g.SetCurrentStats(engine());
                SK::Set(engine(), SK::Coins, coins - cost);
            }
        }
    }
    // Cleared before the redraw; otherwise UpdateUI would show the tutorial hand again.
    SK::Set(engine(), SK::ForcedUpgrade, 0);
    if (MainMenuManager::Instance) MainMenuManager::Instance->UpdateCoins(0);
    UpdateUI(selectedGun);
}

// Requests the ad and returns; the outcome arrives later in HandleRewardResult. isBuying affects
// only the analytics event, not what is granted.
void WeaponManager::ShowRewardedAd(bool isBuying) {
    if (AdsManager::Instance) {
        // The callback holds a Ref and checks it, because the screen may be gone by the time the
        // ad reports back.
        Ref<WeaponManager> self(this);
        AdsManager::Instance->PlayRewardedAd(AdCallLocation::Home, [self](bool userReward) {
            if (WeaponManager* w = self.get()) w->HandleRewardResult(userReward);
        });
    } else {
        engine::Log::Info("No AdsManager: rewarded Home skipped");
    }
    if (!isBuying) {
        auto& guns = Shown();
        if (selectedGun >= 0 && selectedGun < static_cast<int>(guns.size()))
            Analytics::Design(engine(), Prefix() + RemoveWhitespace(guns[static_cast<std::size_t>(selectedGun)].gunName) +
                              ":UpgradeRewarded:Ad");
    }
}

// Decides what to grant from the gun's state, not from the request: an unbought gun becomes owned,
// an owned one gains a level. It applies to the gun selected when the result arrives. A false
// result changes nothing.
void WeaponManager::HandleRewardResult(bool userReward) {
    if (!userReward) {
        engine::Log::Error("User did not watch AD");
        return;
    }
    auto& guns = Shown();
    if (selectedGun >= 0 && selectedGun < static_cast<int>(guns.size())) {
        ProgressionItems& g = guns[static_cast<std::size_t>(selectedGun)];
        if (g.isBought) {
            Analytics::Design(engine(), Prefix() + RemoveWhitespace(g.gunName) + ":UpgradeRewarded:Given");
            // The reward is earned once; the top level stays the top.
            if (g.gunUpgradedLevel + 1 < Levels(g)) ++g.gunUpgradedLevel;
            UpdateUI(selectedGun);
        } else {
            // Ownership alone is granted; the gun is not equipped, so the redraw offers the equip
            // button next.
            g.isBought = true;
            UpdateUI(selectedGun);
        }
    }
    // UpdateUI saves only when it runs to its end, so this call covers its early returns.
    SaveAll();
}

// Lists the screen's fields and named operations for the engine. The running state, such as
// selectedGun, blockSwitchSound and handLoop_, is left out because the code sets it while the
// screen is in use.
void Describe(engine::TypeBuilder<WeaponManager>& b) {
    b.Field("pistols", &WeaponManager::pistols);
    b.Field("snipers", &WeaponManager::snipers);
    b.Field("gunDetails", &WeaponManager::gunDetails);
    b.Field("pistolGunModels", &WeaponManager::pistolGunModels);
    b.Field("sniperGunModels", &WeaponManager::sniperGunModels);
    b.Field("gunTitleText", &WeaponManager::gunTitleText);
    b.Field("gunLevelText", &WeaponManager::gunLevelText);
    b.Field("upgradeOrBuyText", &WeaponManager::upgradeOrBuyText);
    b.Field("damageText", &WeaponManager::damageText);
    b.Field("ammoText", &WeaponManager::ammoText);
    b.Field("fireRateText", &WeaponManager::fireRateText);
    b.Field("levelText", &WeaponManager::levelText);
    b.Field("gunPriceOnBtn", &WeaponManager::gunPriceOnBtn);
    b.Field("accuracyOrZoom", &WeaponManager::accuracyOrZoom);
    b.Field("damageFill", &WeaponManager::damageFill);
    b.Field("ammoFill", &WeaponManager::ammoFill);
    b.Field("fireRateFill", &WeaponManager::fireRateFill);
    b.Field("levelFill", &WeaponManager::levelFill);
    b.Field("pistolHeader", &WeaponManager::pistolHeader);
    b.Field("sniperHeader", &WeaponManager::sniperHeader);
    b.Field("selectedHeader", &WeaponManager::selectedHeader);
    b.Field("unSelectedHeader", &WeaponManager::unSelectedHeader);
    b.Field("lockedBG", &WeaponManager::lockedBG);
    b.Field("unlockedBG", &WeaponManager::unlockedBG);
    b.Field("equipBtn", &WeaponManager::equipBtn);
    b.Field("gunMaxedBtn", &WeaponManager::gunMaxedBtn);
    b.Field("upgradeButton", &WeaponManager::upgradeButton);
    b.Field("upgradeWithVideoADButton", &WeaponManager::upgradeWithVideoADButton);
    b.Field("purchaseWithVideoAdButton", &WeaponManager::purchaseWithVideoAdButton);
    b.Field("comingSoon", &WeaponManager::comingSoon);
    b.Field("gunSelectedClip", &WeaponManager::gunSelectedClip);
    b.Field("comingSoonClip", &WeaponManager::comingSoonClip);
    b.Field("audioSource", &WeaponManager::audioSource);
    b.Field("handAnimation", &WeaponManager::handAnimation);
    b.Field("tutorialHand", &WeaponManager::tutorialHand);
    b.Op("SwitchGunTypes", &WeaponManager::SwitchGunTypes);
    b.Op("UpdateUI", &WeaponManager::UpdateUI);
    b.Op("EquipGun", &WeaponManager::EquipGun);
    b.Op("UpgradeGun", &WeaponManager::UpgradeGun);
    b.Op("AnyGunSelected", &WeaponManager::AnyGunSelected);
    b.Op("HandleRewardResult", &WeaponManager::HandleRewardResult);
}

}  // namespace game
