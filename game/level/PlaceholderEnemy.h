#pragma once
// A stand-in enemy for levels until the enemy kinds exist: it has a health, can be shot (its
// health dealt damage) or killed outright, pays its reward into EnemyManager.reward and reports
// the kill. Alerting only sets its flag.
#include <string>

#include "engine/core/Engine.h"
#include "engine/render/Render.h"

namespace game {

class PlaceholderEnemy : public engine::Component {
public:
    /// Coins added to the level's reward when it dies.
    int killReward = 50;
    bool isAlerted = false;
    /// The body renderer whose texture the level deals out (its own renderer when empty).
    engine::Ref<engine::MeshRenderer> forSkin;
    /// Seconds between death and the body disappearing (game time).
    float removeAfter = 0.5f;

    /// Kills it at once.
    void Kill();
    /// Deals damage through its character health.
    void TakeDamage(float damage);
    void Alert();

    void Awake() override;
    void OnDestroy() override;

private:
    void Died();
    int deathListener_ = 0;
    bool dead_ = false;
};

void Describe(engine::TypeBuilder<PlaceholderEnemy>& b);

}  // namespace game
