/*
 * Provides what several enemy kinds share: finding the player, formatting and dealing damage,
 * building explosion hits, playing blast sounds and waking an enemy from one of its colliders. The
 * functions keep no state and work on the engine or objects passed in.
 */
#include "game/enemies/EnemySupport.h"

#include <cstdio>

#include "engine/audio/Audio.h"
#include "game/enemies/EnemyAI.h"
#include "game/enemies/EnemyPorts.h"
#include "game/enemies/MeleeEnemyAI.h"
#include "game/progression/StoredKeys.h"
#include "kit/CharacterHealth.h"

namespace game {

engine::GameObject* FindPlayerObject(engine::Engine& engine) {
    // Without a port, or when the port has no character, the tag search decides.
    if (auto* port = engine.Port<PlayerPort>())
        if (auto* p = port->PlayerCharacter()) return p;
    return engine.FindWithTag("Player");
}

std::string FormatDamage(float damage) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(damage));
    return buf;
}

void DealIfUnreceived(engine::GameObject& target, const Hit& hit, int received) {
    // Prevents double damage when a receiver has already taken the hit.
    if (received > 0) return;
    if (auto* h = target.GetComponentInParent<kit::CharacterHealth>()) h->Deal(hit.Damage);
}

Hit ExplosionHit(engine::GameObject& target, engine::Vec3 position, engine::Vec3 normal, float damage,
                 engine::GameObject& source) {
    Hit h;
    h.Position = position;
    h.Normal = normal;
    h.Damage = damage;
    // The hit stores plain pointers, so target and source must outlive its use.
    h.Target = &target;
    h.Type = HitType::Explosion;
    h.ReactionDelay = 0;
    h.Source = &source;
    return h;
}

void PlayBlastSound(engine::GameObject* explosion) {
    auto* source = explosion ? explosion->GetComponent<engine::AudioSource>() : nullptr;
    // No explosion object, no audio source or an unnamed clip all mean silence.
    if (!source || source->clip.name.empty()) return;
    source->PlayOneShot(source->clip, StoredKeys::Get(explosion->engine(), StoredKeys::sfxVolume));
}

bool AlertEnemyOf(engine::GameObject& collider) {
    bool found = false;
    if (auto* rifle = collider.GetComponentInParent<EnemyAI>()) {
        found = true;
        // AlertEnemy sets isAlerted itself and returns early if it is already set, so the flag
        // must not be written here as it is for the melee enemy below.
        if (!rifle->isAlerted) rifle->AlertEnemy();
    }
    if (auto* melee = collider.GetComponent<MeleeEnemyAI>()) {
        found = true;
        if (!melee->isAlerted) {
            melee->isAlerted = true;
            melee->DelayedStart();
        }
    }
    return found;
}

}  // namespace game
