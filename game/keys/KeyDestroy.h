#pragma once
// A shootable key hidden in a wave. One hit takes it: the player gains a key (at most three), the
// wave's lock data records it as taken, its pieces fly apart, enemies nearby are alerted half a
// second later, and a prisoner's cell door (when set) opens. Waits are in game time.
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/Messages.h"
#include "kit/Hit.h"

namespace game {

class KeyDestroy : public engine::Component, public engine::Receiver<kit::Hit> {
public:
    float alertRadius = 70;
    float explosionRadius = 50;
    /// One tenth of it pushes the pieces.
    float explosionForce = 50;
    engine::Ref<engine::GameObject> meshToDisable;
    engine::Ref<engine::GameObject> explosionParticle;
    engine::Ref<engine::GameObject> cellDoor;
    engine::Ref<engine::GameObject> canvas;
    bool isShootable = true;
    engine::Ref<engine::AudioSource> clipToPlay;

    /// Most keys a player holds.
    static constexpr int kMaxKeys = 3;

    /// A hit from anything (bullet or blast); its details are not used.
    void OnHit();
    /// Destroys the key 0.5 game seconds from now (animation events).
    void DestroyAfterAnimation();
    /// Alerts the enemies within `alertRadius` (due 0.5 s after the hit).
    void AlertEnemies();

    void Receive(const kit::Hit&) override { OnHit(); }
    void OnEnable() override;
};

void Describe(engine::TypeBuilder<KeyDestroy>& b);

/// Registers the key, reward-box panel and box components.
void RegisterKeyTypes();

}  // namespace game
