// Built when the level library is part of the build: the enemies reach the level's managers,
// and the level reaches the enemies' alert entry points and bodies through its hooks.
#include "engine/core/Log.h"
#include "game/enemies/Enemies.h"
#include "game/enemies/EnemyLinks.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/LevelHooks.h"

namespace game {

// Fills both tables of callbacks. The managers are looked up inside each lambda at the moment of
// the call, so connecting may happen before a manager exists, and a call made without one does
// nothing or answers null or false.
void ConnectEnemiesToLevel() {
    auto& link = EnemyLevelLink::Get();
    link.player = []() -> engine::GameObject* {
        return GameManager::Instance ? GameManager::Instance->Player.get() : nullptr;
    };
    link.hasLevelManager = [] { return EnemyManager::Instance != nullptr; };
    link.enemyKilled = [] {
        if (EnemyManager::Instance) EnemyManager::Instance->EnemyKilled();
    };
    link.enemyKilledCall = [] {
        if (EnemyManager::Instance) EnemyManager::Instance->EnemyKilledCall();
    };
    link.addReward = [](int coins) {
        if (EnemyManager::Instance) EnemyManager::Instance->reward += coins;
    };
    link.addLevelHeadshot = [] {
        if (EnemyManager::Instance) ++EnemyManager::Instance->totalHeadshots;
    };
    link.stunEffect = []() -> engine::GameObject* {
        return GameManager::Instance ? GameManager::Instance->stunEffect.get() : nullptr;
    };

    auto& hooks = LevelHooks::Get();
    // The result tells whether the collider belongs to a rifle enemy, not whether this call
    // alerted it, so an enemy alerted earlier still answers true.
    hooks.alertRifleEnemy = [](engine::GameObject& collider) {
        auto* rifle = collider.GetComponentInParent<EnemyAI>();
        if (!rifle) return false;
        if (!rifle->isAlerted) rifle->AlertEnemy();
        return true;
    };
    hooks.alertMeleeEnemy = [](engine::GameObject& collider) {
        auto* melee = collider.GetComponent<MeleeEnemyAI>();
        if (!melee) return false;
        if (!melee->isAlerted) {
            // Must be set before DelayedStart, whose coroutine ends at once while the flag is
            // false.
            melee->isAlerted = true;
            melee->DelayedStart();
        }
        return true;
    };
    hooks.enemiesUnder = [](engine::GameObject& waveRoot) {
        std::vector<EnemyBody> out;
        for (BaseCustomAI* ai : waveRoot.GetComponentsInChildren<BaseCustomAI>(true)) {
            EnemyBody body;
            body.enemy = &ai->gameObject();
            body.special = ai->isSniper || ai->isBoss || ai->isNationalGuard || ai->isShotgunEnemy;
            engine::Ref<engine::MeshRenderer> skin = ai->forSkin;
            engine::Ref<engine::MeshRenderer> face = ai->forFace;
            // The setters hold copies of the refs, not the AI pointer, and test them on each call,
            // so a renderer that has gone by then is skipped.
            body.setSkinTexture = [skin](const std::string& texture) {
                if (auto* s = skin.get()) s->SetTexture(texture);
            };
            // Without a face renderer setFaceTextures is left unassigned, while setSkinTexture is
            // assigned even when there is no skin renderer and then does nothing.
            if (face)
                body.setFaceTextures = [face](const std::string& skinTexture, const std::string& faceTexture) {
                    // One texture per renderer here: the face renderer shows the face texture.
                    (void)skinTexture;
                    if (auto* f = face.get()) f->SetTexture(faceTexture);
                };
            out.push_back(std::move(body));
        }
        return out;
    };
}

}  // namespace game
