#pragma once
// The player's health with the exposure rule: the player can only be hurt after staying out of
// cover (aiming) for `damageAfterCover` seconds, shown as an alert meter that fills while
// exposed. Remote "PlayerHealth", "AlertTimer" and "ResetAlertTimeAfterExposed" tune it, read
// at scene start and again after every completed remote fetch (a late fetch refills the player
// to the remote maximum).
#include "engine/core/Engine.h"
#include "kit/CharacterHealth.h"
#include "monetization/RemoteReader.h"

namespace engine {
class Image;
}

namespace game {

class PlayerHealth : public kit::CharacterHealth {
public:
    /// Going back into cover clears the exposure time.
    bool resetAlertTimeAfterExposed = false;
    /// True while hits do no damage.
    bool invulnerable = true;
    /// Accumulated exposure time, seconds (it grows while aiming out of cover).
    float inCoverTime = 0;
    /// Exposure seconds after which the player can be hurt.
    float damageAfterCover = 5;
    engine::Ref<engine::Image> alertFill;
    /// The meter's frame: shown while aiming.
    engine::Ref<engine::Image> alert;
    /// Kill-target and level pictures: shown in cover, hidden while aiming and in boss levels.
    engine::Ref<engine::GameObject> targetImage;
    engine::Ref<engine::GameObject> lvlImage;
    int currentLevel = 0;

    /// Applies the remote values (a non-positive health is refused with a warning).
    void RemoteDataFetch();
    /// Unless dead, points the damage-direction indicator from the player toward `attacker`.
    void OnDamage(engine::Vec3 attackerPosition) override;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    bool IsAiming() const;
    QuillmoorMonetization::RemoteReader remote_{[this] { RemoteDataFetch(); }};
};

void Describe(engine::TypeBuilder<PlayerHealth>& b);

}  // namespace game
