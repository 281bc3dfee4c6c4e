// What one player shot that consumed a bullet does to this layer (CrosshairController's
// kit::ShotPort): a light haptic pulse (with haptics on), the report of the gun and, when the
// round strikes a surface rather than a body, its ricochet, the crosshair's shooting shape when
// the aim rested on an enemy, and for the sniper the completion of the tutorial's second step.
#include "engine/audio/Audio.h"
#include "engine/device/Device.h"
#include "game/aiming/CrosshairController.h"
#include "game/progression/StoredKeys.h"
#include "kit/BodyPartHealth.h"

namespace game {

namespace SK = StoredKeys;

namespace {

/// Volumes over the stored effects volume: the player's own gun is close, a ricochet is not.
constexpr float kShotVolume = 0.6f;
constexpr float kRicochetVolume = 0.5f;

/// A surface a round rings off: not a character's body.
bool IsSurface(const engine::GameObject& struck) {
    return !struck.CompareTag("Enemy") && !struck.CompareTag("Player") && !struck.GetComponent<kit::BodyPartHealth>();
}

}  // namespace

void CrosshairController::PlayShotSounds(const kit::ShotInfo& shot) {
    engine::Engine& e = engine();
    auto* audio = e.Get<engine::AudioSystem>();
    if (!audio) return;
    const float sfx = SK::Get(e, SK::sfxVolume);
    if (!shotClip.empty() && shot.gun)
        audio->PlayOneShotAt(shotClip, shot.gun->transform().position(), sfx * kShotVolume, shot.gun->name);
    // The round is fast enough that its ricochet is heard with the report.
    if (!ricochetClip.empty() && shot.struck && IsSurface(*shot.struck))
        audio->PlayOneShotAt(ricochetClip, shot.point, sfx * kRicochetVolume, shot.struck->name);
}

void CrosshairController::PlayerShot(const kit::ShotInfo& shot) {
    engine::Engine& e = engine();
    if (SK::Get(e, SK::HapticsStatus) == 1)
        if (auto* device = e.Get<engine::DeviceServices>()) device->PlayHaptic(engine::HapticPreset::LightImpact);
    PlayShotSounds(shot);
    if (CameraGotEnemy()) isShooting = true;
    if (shot.sniper && SK::Get(e, SK::tutorialSecondStep) != 1) SK::Set(e, SK::tutorialSecondStep, 1);
}

}  // namespace game
