/*
 * Turns the first hit on an armed key into its whole sequence of effects. OnHit disarms the key,
 * raises the held count, updates the key display and lock data, scatters the pieces and then opens
 * the cell door or schedules the key's own removal. AlertEnemies follows through a delayed Invoke,
 * so the key object has to outlive that delay. The level singletons are optional: without
 * GameManager or EnemyManager their steps are skipped.
 */
#include "game/keys/KeyDestroy.h"

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"
#include "game/keys/KeyManager.h"
#include "game/keys/RewardBoxButton.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/enemies/EnemySupport.h"
#include "game/level/LevelSupport.h"
#include "game/progression/GlobalValue.h"

namespace game {

using level::Show;

// Arms the key again on each enable, whatever value isShootable held before.
void KeyDestroy::OnEnable() { isShootable = true; }

// The isShootable check makes this run once per enable, so several bullets or a blast landing
// together take one key, not several.
void KeyDestroy::OnHit() {
    if (!isShootable) return;
    isShootable = false;
    Invoke("AlertEnemies", 0.5f);
    // With three keys already held the count stays at 3, but the key is still used up and
    // everything below still happens.
    if (GlobalValue::TotalKeysCollected(engine()) < kMaxKeys) GlobalValue::SetTotalKeysCollected(engine(), GlobalValue::TotalKeysCollected(engine()) + 1);
    if (GameManager* gm = GameManager::Instance) Show(gm->keyPanel, true);
    // The HUD's key row follows the count at once.
    if (EnemyManager* em = EnemyManager::Instance) em->UpdateKeyUIMenu();

    if (GameObject* mesh = meshToDisable.get()) engine().Destroy(mesh);
    const engine::Vec3 centre = transform().position();
    for (auto* body : gameObject().GetComponentsInChildren<engine::Rigidbody>(true)) {
        // The pieces are released from kinematic mode first, because a kinematic body does not
        // react to forces. With the default force of 50 each gets an impulse strength of 5 before
        // falloff.
        body->SetKinematic(false);
        body->AddExplosionForce(explosionForce / 10, centre, explosionRadius, 0, engine::ForceMode::Impulse);
    }
    if (EnemyManager* em = EnemyManager::Instance) em->SaveLockData();

    gameObject().tag = "Untagged";
    Show(explosionParticle, true);
    Show(canvas, false);
    engine::Log::Info("KeyDestroy: key \"" + gameObject().name + "\" taken, " +
                      std::to_string(GlobalValue::TotalKeysCollected(engine())) + " keys held");
    // The key's own collider goes with its mesh: nothing left to stop the player's bullets.
    if (auto* collider = GetComponent<engine::Collider>()) collider->SetEnabled(false);
    // The door is null both when no cell door is set and when it has no animator; only the second
    // case is worth a warning. When the door opens, the key is not destroyed here: that is left to
    // DestroyAfterAnimation.
    if (auto* door = cellDoor ? cellDoor->GetComponent<engine::Animator>() : nullptr) {
        door->Play("Open");
        // The door swings on its hinge over the open state's length.
        engine::Tween::RotateLocal(cellDoor.get(), engine::Vec3(0, -100, 0), 0.8f).SetEase(engine::Ease::QuadOut);
    } else {
        if (cellDoor) engine::Log::Warning("KeyDestroy: cell door \"" + cellDoor->name + "\" has no animator");
        // The 1.5 s wait leaves room for the alert due at 0.5 s, which needs this object's
        // position and sound source.
        engine().Destroy(&gameObject(), 1.5f);
    }
}

void KeyDestroy::DestroyAfterAnimation() { engine().Destroy(&gameObject(), 0.5f); }

void KeyDestroy::AlertEnemies() {
    if (auto* source = clipToPlay.get()) source->Play();
    const std::uint32_t characters = engine::Physics::LayerMask(engine(), {"Character"}, "KeyDestroy alerts");
    int alerted = 0;
    for (engine::Collider* collider :
         engine::Physics::OverlapSphere(engine(), transform().position(), alertRadius, characters)) {
        GameObject& go = collider->gameObject();
        // The layer mask only narrows the search to characters; the tag check then picks out the
        // enemies among them, and inactive ones are left alone.
        if (&go == &gameObject() || !go.activeInHierarchy() || go.tag != "Enemy") continue;
        if (AlertEnemyOf(go)) ++alerted;
    }
    engine::Log::Info("KeyDestroy: alerted " + std::to_string(alerted) + " enemies");
}

void Describe(engine::TypeBuilder<KeyDestroy>& b) {
    b.Field("alertRadius", &KeyDestroy::alertRadius);
    b.Field("explosionRadius", &KeyDestroy::explosionRadius);
    b.Field("explosionForce", &KeyDestroy::explosionForce);
    b.Field("meshToDisable", &KeyDestroy::meshToDisable);
    b.Field("explosionParticle", &KeyDestroy::explosionParticle);
    b.Field("cellDoor", &KeyDestroy::cellDoor);
    b.Field("canvas", &KeyDestroy::canvas);
    b.Field("isShootable", &KeyDestroy::isShootable);
    b.Field("clipToPlay", &KeyDestroy::clipToPlay);
    b.Op("OnHit", &KeyDestroy::OnHit);
    b.Op("DestroyAfterAnimation", &KeyDestroy::DestroyAfterAnimation);
    // This name is the string OnHit passes to Invoke, so keep the two the same when renaming.
    b.Op("AlertEnemies", &KeyDestroy::AlertEnemies);
}

void RegisterKeyTypes() {
    engine::RegisterComponent<KeyDestroy>("KeyDestroy");
    engine::RegisterComponent<KeyManager>("KeyManager");
    engine::RegisterComponent<RewardBoxButton>("RewardBoxButton");
}

}  // namespace game
