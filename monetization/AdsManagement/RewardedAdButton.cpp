/*
 * Swaps a button's ad icon between its own look and a turning loading sprite, according to whether
 * a rewarded ad could be shown. Start records the icon's sprite, colour and rotation, and
 * ShowDefaultIcon writes those copies back. EnableAdLoadingIcon opens the gate
 * `_canShowLoadingIcon`; before that, availability checks return early and Update leaves the icon
 * alone. Once open, Update repeats the check on a timer.
 */
#include "monetization/AdsManagement/RewardedAdButton.h"

#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/QM_Extensions.h"

namespace QuillmoorMonetization::AdsManagement {

// Null when no icon object is assigned, so callers test the result before they use it.
engine::Image* RewardedAdButton::Icon() const { return adIconImage ? adIconImage->GetComponent<engine::Image>() : nullptr; }

void RewardedAdButton::Start() {
    _myButton = GetComponent<engine::Button>();
    if (_myButton) listener_ = _myButton->AddListener([this] { EnableAdLoadingIcon(); });
    // These copies must be taken before the first ShowLoadingIcon, which overwrites the sprite and
    // colour.
    if (engine::Image* icon = Icon()) {
        _myDefaultAdIconSprite = icon->sprite;
        _myDefaultAdIconColor = icon->color;
        _adIconDefaultRotation = icon->transform().localRotation();
    }
    _recheckingTimer = recheckingTime;
    if (AdsManager::Instance) _loadingAdIconSprite = AdsManager::Instance->adsSettings.adLoadingIcon;
    // The loading sprite and the ad icon differ in shape: neither is stretched over the other's rect.
    if (engine::Image* icon = Icon()) icon->preserveAspect = true;
    CheckAdAvailability();
    if (useSameColor) loadingIconColor = _myDefaultAdIconColor;
    // Update adds this step to the z angle, so the sign sets the direction: 10 becomes -10.
    if (clockWiseLoadingIconRotation) loadingAdRotationAngle = -loadingAdRotationAngle;
    if (_myButton) {
        // The button looks the same in every state but a slightly see-through press, so a
        // button waiting for an ad does not look switched off.
        engine::ColorBlock& c = _myButton->colors;
        const engine::Color normal = c.normalColor;
        c.highlightedColor = c.selectedColor = c.disabledColor = normal;
        c.pressedColor = {normal.r, normal.g, normal.b, normal.a * 0.8f};
        c.colorMultiplier = 1;
        c.fadeDuration = 0.1f;
    }
}

// The listener captures `this`, so it must not outlive the component. Zero stands for no listener,
// which makes a second call harmless.
void RewardedAdButton::OnDestroy() {
    if (_myButton && listener_) _myButton->RemoveListener(listener_);
    listener_ = 0;
}

void RewardedAdButton::EnableAdLoadingIcon() {
    _canShowLoadingIcon = true;
    CheckAdAvailability();
}

void RewardedAdButton::CheckAdAvailability() {
    // While either flag is off, `_adAvailable` and the icon stay as the last check left them.
    if (!AdsManager::CanCheckAdButtonAdAvailability || !_canShowLoadingIcon) return;
    AdsManager* manager = AdsManager::Instance;
    if (QM_Extensions::InternetAvailable(engine()) && manager && manager->RewardedAdAvailable()) {
        _adAvailable = true;
        ShowDefaultIcon();
        return;
    }
    _adAvailable = false;
    ShowLoadingIcon();
}

void RewardedAdButton::ShowDefaultIcon() {
    if (engine::Image* icon = Icon()) {
        icon->sprite = _myDefaultAdIconSprite;
        icon->color = _myDefaultAdIconColor;
        icon->transform().SetLocalRotation(_adIconDefaultRotation);
    }
}

void RewardedAdButton::ShowLoadingIcon() {
    if (engine::Image* icon = Icon()) {
        icon->sprite = _loadingAdIconSprite;
        icon->color = loadingIconColor;
    }
}

void RewardedAdButton::Update() {
    _recheckingTimer -= static_cast<float>(engine().time().deltaTime);
    // The timer restarts at the full interval and drops any overshoot, so checks come slightly
    // later than `recheckingTime`, on the next frame.
    if (_recheckingTimer <= 0) {
        _recheckingTimer = recheckingTime;
        CheckAdAvailability();
    }
    if (!_canShowLoadingIcon || _adAvailable) return;
    ShowLoadingIcon();
    // Turned per frame about the screen axis, so the spin follows the frame rate.
    if (engine::Image* icon = Icon()) {
        engine::Transform& t = icon->transform();
        // Adds to the current angle, so 10 degrees a frame makes a full turn in 36 frames.
        // ShowDefaultIcon puts the starting rotation back.
        t.SetLocalEulerAngles(t.localEulerAngles() + engine::Vec3(0, 0, loadingAdRotationAngle));
    }
}

void Describe(engine::TypeBuilder<RewardedAdButton>& b) {
    b.Field("adIconImage", &RewardedAdButton::adIconImage)
        .Field("useSameColor", &RewardedAdButton::useSameColor)
        .Field("loadingIconColor", &RewardedAdButton::loadingIconColor)
        .Field("clockWiseLoadingIconRotation", &RewardedAdButton::clockWiseLoadingIconRotation)
        .Field("recheckingTime", &RewardedAdButton::recheckingTime)
        .Field("loadingAdRotationAngle", &RewardedAdButton::loadingAdRotationAngle);
    b.Op("EnableAdLoadingIcon", &RewardedAdButton::EnableAdLoadingIcon);
}

}  // namespace QuillmoorMonetization::AdsManagement
