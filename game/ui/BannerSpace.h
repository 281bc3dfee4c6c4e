#pragma once
// Where a banner advertisement sits on the screen while a network shows one, and a component
// that keeps an interface object clear of it (a menu's footer rises above a bottom banner, as
// a phone game lays out its tabs over the banner strip).
#include <optional>

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace game {

/// A banner on screen: its rect in pixels with y growing downwards from the top, and which
/// network shows it.
struct BannerView {
    float x = 0, y = 0, width = 0, height = 0;
    bool admob = false;
    bool collapsible = false;
    bool atBottom() const { return y > 0; }
};

/// The banner strip shown now on a screen of `screen` pixels; nullopt when no network shows
/// one (or there is no ads manager). Sizes are the format's own 320 x 50 (or the full width)
/// in units of a 720-high screen.
std::optional<BannerView> VisibleBanner(engine::Engine& engine, engine::Vec2 screen);

/// Lifts its object's rect by the height of a banner shown at the bottom of the screen, and
/// puts it back when the banner goes. Layout only: it follows the banner every frame.
class BannerSpace : public engine::Component {
public:
    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;

    /// Canvas units the rect is raised by now.
    float lift() const { return lift_; }

private:
    void SetLift(float lift);
    engine::Ref<engine::UIRect> rect_;
    float lift_ = 0;
};

void Describe(engine::TypeBuilder<BannerSpace>& b);

}  // namespace game
