#include "apps/quillmoor/ShotCues.h"

#include <algorithm>
#include <cmath>

#include "kit/BaseGun.h"
#include "kit/CharacterMotor.h"

namespace desktop {

namespace {
constexpr double kHitMarkerSeconds = 0.22;
constexpr double kBannerSeconds = 1.2;
constexpr double kKickSeconds = 0.12;
constexpr float kKickDegrees = 1.6f;
}  // namespace

void ShotCues::Attach(engine::Engine& engine) {
    Detach();
    engine_ = &engine;
    listener_ = engine.trace().AddListener([this](const engine::Json& r) {
        const std::string kind = r.value("kind", "");
        if (kind == "hit" && r.value("target_tag", "") == "Enemy" && r["source"].is_string() &&
            r["source"].get<std::string>() == kPlayerName)
            hitAt_ = now_;
        else if (kind == "sound" && r.value("clip", "") == "headShot")
            headshotAt_ = now_;
    });
}

void ShotCues::Detach() {
    if (engine_ && listener_) engine_->trace().RemoveListener(listener_);
    engine_ = nullptr;
    listener_ = 0;
}

void ShotCues::Update(engine::Engine& engine, double now) {
    now_ = now;
    engine::GameObject* player = engine.FindWithTag("Player");
    auto* motor = player ? player->GetComponent<kit::CharacterMotor>() : nullptr;
    auto* gun = motor ? dynamic_cast<kit::BaseGun*>(motor->ActiveGun()) : nullptr;
    if (!gun) {
        lastGun_ = nullptr;
        return;
    }
    if (gun == lastGun_ && gun->shotsFired > lastShots_) kickAt_ = now;
    lastGun_ = gun;
    lastShots_ = gun->shotsFired;
}

float ShotCues::viewKick(double now) const {
    double t = now - kickAt_;
    if (t < 0 || t > kKickSeconds) return 0;
    // Up at once, back down smoothly.
    double k = 1 - t / kKickSeconds;
    return kKickDegrees * static_cast<float>(k * k);
}

void ShotCues::Paint(engine::Canvas2D& c, engine::Vec2 screen, double now) const {
    const engine::Vec2 centre = screen * 0.5f;
    const float unit = screen.y / 720.0f;
    if (double t = now - hitAt_; t >= 0 && t < kHitMarkerSeconds) {
        float a = static_cast<float>(1 - t / kHitMarkerSeconds);
        engine::Color white{1, 1, 1, a};
        for (engine::Vec2 d : {engine::Vec2(1, 1), engine::Vec2(-1, 1), engine::Vec2(1, -1), engine::Vec2(-1, -1)})
            c.Line(centre + d * (14.0f * unit), centre + d * (26.0f * unit), 3.0f * unit, white);
    }
    if (double t = now - headshotAt_; t >= 0 && t < kBannerSeconds) {
        float a = static_cast<float>(std::min(1.0, (kBannerSeconds - t) / 0.3));
        float grow = static_cast<float>(1 + 0.25 * std::max(0.0, 1 - t / 0.15));
        engine::Rect band{0, screen.y * 0.22f, screen.x, 70 * unit};
        c.FillRectGradient(band, engine::Color{0, 0, 0, 0.0f}, engine::Color{0, 0, 0, 0.45f * a});
        c.TextInRect(band, "HEADSHOT", 52 * unit * grow, engine::Color{1, 0.25f, 0.15f, a});
    }
}

}  // namespace desktop
