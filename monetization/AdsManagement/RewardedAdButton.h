#pragma once
// Sits on every button that starts a rewarded ad. From its first click on, it swaps the
// button's ad icon for a spinning loading icon while no rewarded ad is ready (or there is no
// network), checking again every `recheckingTime` seconds of game time; a button never clicked
// keeps its icon. Main thread only.
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace QuillmoorMonetization::AdsManagement {

class RewardedAdButton : public engine::Component {
public:
    /// The object holding the ad icon's Image.
    engine::Ref<engine::GameObject> adIconImage;
    bool useSameColor = false;
    engine::Color loadingIconColor{1, 1, 1, 1};
    bool clockWiseLoadingIconRotation = true;
    float recheckingTime = 3;
    /// Degrees turned per frame while loading.
    float loadingAdRotationAngle = 10;

    /// Bound to the button's click: turns the loading-icon behaviour on and checks at once.
    void EnableAdLoadingIcon();

    bool adAvailable() const { return _adAvailable; }
    bool showsLoadingIcon() const { return _canShowLoadingIcon && !_adAvailable; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Image* Icon() const;
    void CheckAdAvailability();
    void ShowDefaultIcon();
    void ShowLoadingIcon();

    engine::Button* _myButton = nullptr;
    std::string _myDefaultAdIconSprite;
    std::string _loadingAdIconSprite;
    engine::Color _myDefaultAdIconColor;
    float _recheckingTimer = 3;
    engine::Quat _adIconDefaultRotation{1, 0, 0, 0};
    bool _adAvailable = false;
    bool _canShowLoadingIcon = false;
    int listener_ = 0;
};

void Describe(engine::TypeBuilder<RewardedAdButton>& b);

}  // namespace QuillmoorMonetization::AdsManagement
