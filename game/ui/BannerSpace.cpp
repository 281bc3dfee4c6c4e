/*
 * Works out the banner's pixel rect from the ad settings and the screen size, and raises an
 * interface object by that height. BannerSpace asks VisibleBanner again each frame, converts the
 * height to canvas units and applies only the change since the last frame.
 */
#include "game/ui/BannerSpace.h"

#include <algorithm>

#include "monetization/AdsManagement/AdsManager.h"
#include "services/AdServices.h"

namespace game {

using QuillmoorMonetization::AdsManagement::AdmobAdPosition;
using QuillmoorMonetization::AdsManagement::AdsManager;

std::optional<BannerView> VisibleBanner(engine::Engine& engine, engine::Vec2 screen) {
    auto* ads = engine.Get<services::AdServices>();
    const AdsManager* manager = AdsManager::Instance;
    if (!ads || !manager || screen.y <= 0) return std::nullopt;
    // A 1080-high screen gives 1.5, so a banner is 75 pixels high and a half-width one 480 wide.
    // The clamp takes hold below 432 and above 1800 pixels.
    const float ui = std::clamp(screen.y / 720.0f, 0.6f, 2.5f);
    const auto& settings = manager->adsSettings;
    // AdMob is asked first, so its banner is the one returned if both networks show one.
    for (services::AdSdk* sdk : {&ads->admob(), &ads->applovin()}) {
        if (!sdk->viewVisible(services::AdFormat::Banner)) continue;
        BannerView b;
        b.admob = sdk == &ads->admob();
        b.collapsible = b.admob && settings.useAdmobCollapsableBanner;
        const bool half = b.admob && settings.admobBannerSize == BannerWidth::Half;
        b.width = half ? 320 * ui : screen.x;
        b.height = 50 * ui;
        // The collapsible banner always sits at the bottom; the other AdMob one where the
        // settings put it; AppLovin's at the bottom centre.
        using P = AdmobAdPosition;
        const P pos = b.collapsible || !b.admob ? P::Bottom : settings.admobBannerPos;
        const bool top = pos == P::Top || pos == P::TopLeft || pos == P::TopRight;
        const bool bottom = pos == P::Bottom || pos == P::BottomLeft || pos == P::BottomRight;
        const bool left = pos == P::TopLeft || pos == P::BottomLeft;
        const bool right = pos == P::TopRight || pos == P::BottomRight;
        // Neither left nor right means centred: 480 wide on a 1920 screen gives x = 720.
        b.x = left ? 0 : right ? screen.x - b.width : (screen.x - b.width) * 0.5f;
        b.y = top ? 0 : bottom ? screen.y - b.height : (screen.y - b.height) * 0.5f;
        return b;
    }
    return std::nullopt;
}

void BannerSpace::Awake() { rect_ = GetComponent<engine::UIRect>(); }

void BannerSpace::LateUpdate() {
    auto* ui = engine().Get<engine::UiSystem>();
    engine::Canvas* canvas = engine::Canvas::RootOf(gameObject());
    if (!ui || !canvas || !rect_) return;
    const engine::Vec2 screen = ui->screenSize();
    const auto banner = VisibleBanner(engine(), screen);
    const float scale = canvas->ScaleFactor(screen);
    // Pixels become canvas units: 75 at scale 1.5 lifts by 50. Testing scale first avoids dividing
    // by zero.
    SetLift(banner && banner->atBottom() && scale > 0 ? banner->height / scale : 0.0f);
}

void BannerSpace::OnDisable() { SetLift(0); }

void BannerSpace::SetLift(float lift) {
    auto* rect = rect_.get();
    if (!rect || lift == lift_) return;
    // Adding the difference keeps whatever offset the layout or other code gave the rect: going
    // from 50 to 75 adds 25, and going back to 0 removes exactly what was added.
    rect->anchoredPosition.y += lift - lift_;
    lift_ = lift;
}

void Describe(engine::TypeBuilder<BannerSpace>&) {}

}  // namespace game
