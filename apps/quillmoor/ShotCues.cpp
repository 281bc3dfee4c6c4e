/*
 * Turns game events into timestamps and draws cues from their age. The trace listener stamps hits
 * and headshots, and Update samples the player, gun and interface once per frame and stamps the
 * recoil. Paint and viewKick change nothing: they compare the given time with those stamps, so the
 * same clock has to feed Update, Paint and viewKick.
 */
#include "apps/quillmoor/ShotCues.h"

#include <algorithm>
#include <cmath>

#include "game/level/GameManager.h"
#include "game/ui/BannerSpace.h"
#include "kit/BaseGun.h"
#include "kit/CharacterHealth.h"
#include "kit/CharacterMotor.h"

namespace desktop {

namespace {
// Durations are in seconds of the clock passed to Update.
constexpr double kHitMarkerSeconds = 0.22;
constexpr double kBannerSeconds = 1.2;
constexpr double kKickSeconds = 0.12;
constexpr float kKickDegrees = 1.6f;
}  // namespace

void ShotCues::Attach(engine::Engine& engine) {
    // Drops an earlier listener first, so attaching twice doesn't leave two running.
    Detach();
    engine_ = &engine;
    // The callback holds `this`, hence the removal in Detach and the deleted copy operations. It
    // stamps with now_, the time of the latest Update, because the callback is handed no clock
    // value of its own.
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
    // Another kind of weapon gives null here and is treated as no gun: zero ammunition and no
    // recoil.
    auto* gun = motor ? dynamic_cast<kit::BaseGun*>(motor->ActiveGun()) : nullptr;
    auto* health = player ? player->GetComponent<kit::CharacterHealth>() : nullptr;
    hasPlayer_ = player && player->activeInHierarchy() && health;
    // The status block belongs to the level's interface: when the game hides that (the boss
    // introduction, the bullet camera, the progression panel) it goes too.
    const game::GameManager* gm = game::GameManager::Instance;
    const engine::GameObject* hud = gm ? gm->secondCanvas.get() : nullptr;
    // Without a manager or a canvas the status block counts as shown.
    hudShown_ = !hud || hud->activeInHierarchy();
    // Without a health component the last values stay, but hasPlayer_ is false and keeps Paint
    // from showing them.
    if (health) {
        health_ = health->Health;
        maxHealth_ = health->MaxHealth;
    }
    reloading_ = motor && motor->IsReloading;
    loaded_ = gun ? gun->loadedBullets : 0;
    magazine_ = gun ? gun->magazineSize : 0;
    if (!gun) {
        lastGun_ = nullptr;
        return;
    }
    // A shot is a rise in the same gun's counter. Switching from a gun with 3 shots to one with 10
    // just sets a new baseline, and so does picking a gun up after having none.
    if (gun == lastGun_ && gun->shotsFired > lastShots_) kickAt_ = now;
    lastGun_ = gun;
    lastShots_ = gun->shotsFired;
}

float ShotCues::viewKick(double now) const {
    double t = now - kickAt_;
    // The starting stamp of -1e9 makes t huge, so there is no kick before the first shot.
    if (t < 0 || t > kKickSeconds) return 0;
    // Up at once, back down smoothly.
    double k = 1 - t / kKickSeconds;
    // Halfway through, at 0.06 s, k is 0.5 and the kick is 1.6 * 0.25 = 0.4 degrees.
    return kKickDegrees * static_cast<float>(k * k);
}

void ShotCues::Paint(engine::Canvas2D& c, engine::Vec2 screen, double now) const {
    const engine::Vec2 centre = screen * 0.5f;
    // Sizes are designed for a screen 720 pixels high; at 1440 a unit is 2 pixels.
    const float unit = screen.y / 720.0f;
    if (double t = now - hitAt_; t >= 0 && t < kHitMarkerSeconds) {
        float a = static_cast<float>(1 - t / kHitMarkerSeconds);
        engine::Color white{1, 1, 1, a};
        for (engine::Vec2 d : {engine::Vec2(1, 1), engine::Vec2(-1, 1), engine::Vec2(1, -1), engine::Vec2(-1, -1)})
            c.Line(centre + d * (14.0f * unit), centre + d * (26.0f * unit), 3.0f * unit, white);
    }
    if (hasPlayer_ && hudShown_ && maxHealth_ > 0) {
        // Health along the bottom left, ammunition under it; above a banner shown at the bottom.
        float bottom = screen.y;
        if (engine_)
            if (auto banner = game::VisibleBanner(*engine_, screen); banner && banner->atBottom()) bottom = banner->y;
        engine::Rect frame{20 * unit, bottom - 46 * unit, 260 * unit, 16 * unit};
        // maxHealth_ > 0 was checked above, so the division is defined; the clamp keeps the fill
        // inside its frame.
        float share = std::clamp(health_ / maxHealth_, 0.0f, 1.0f);
        c.FillRoundRect(frame, 4 * unit, engine::Color{0, 0, 0, 0.55f});
        engine::Rect fill{frame.x + 2 * unit, frame.y + 2 * unit, (frame.w - 4 * unit) * share, frame.h - 4 * unit};
        // The limits are exclusive: exactly half is yellow, exactly a quarter is red.
        engine::Color col = share > 0.5f ? engine::Color{0.3f, 0.85f, 0.35f, 0.95f}
                            : share > 0.25f ? engine::Color{0.95f, 0.75f, 0.2f, 0.95f}
                                            : engine::Color{0.95f, 0.25f, 0.2f, 0.95f};
        if (fill.w > 0) c.FillRoundRect(fill, 3 * unit, col);
        c.Text({frame.x + frame.w + 8 * unit, frame.y - 3 * unit}, std::to_string(static_cast<int>(health_)), 18 * unit,
               engine::Color{1, 1, 1, 0.9f});
        if (reloading_)
            c.Text({frame.x, frame.y + 20 * unit}, "RELOADING", 18 * unit, engine::Color{1, 0.8f, 0.3f, 1});
        else if (magazine_ > 0)
            c.Text({frame.x, frame.y + 20 * unit}, std::to_string(loaded_) + " / " + std::to_string(magazine_), 18 * unit,
                   loaded_ > 0 ? engine::Color{1, 1, 1, 0.9f} : engine::Color{1, 0.3f, 0.2f, 1});
    }
    if (double t = now - headshotAt_; t >= 0 && t < kBannerSeconds) {
        // Opaque until the last 0.3 s, then fading: at t = 1.05 the alpha is 0.5.
        float a = static_cast<float>(std::min(1.0, (kBannerSeconds - t) / 0.3));
        // The text starts at 1.25 times its size and settles to normal within 0.15 s.
        float grow = static_cast<float>(1 + 0.25 * std::max(0.0, 1 - t / 0.15));
        engine::Rect band{0, screen.y * 0.22f, screen.x, 70 * unit};
        c.FillRectGradient(band, engine::Color{0, 0, 0, 0.0f}, engine::Color{0, 0, 0, 0.45f * a});
        c.TextInRect(band, "HEADSHOT", 52 * unit * grow, engine::Color{1, 0.25f, 0.15f, a});
    }
}

}  // namespace desktop
