#pragma once
// The damage record sent with the "OnHit" message, and its kind. All damage between the
// player, enemies and props travels this way; a target with no receiver is not an error.
#include "engine/core/Engine.h"
#include "engine/core/Messages.h"

namespace kit {

enum class HitType { Pistol, Rifle, Shotgun, Sniper, Fist, Machete, PistolMelee, RifleMelee, ShotgunMelee,
                     SniperMelee, Explosion };
QM_ENUM_NAMES(HitType, "Pistol", "Rifle", "Shotgun", "Sniper", "Fist", "Machete", "PistolMelee", "RifleMelee",
              "ShotgunMelee", "SniperMelee", "Explosion")

/// A plain value, copied when sent. Positions and normals are world space.
struct Hit {
    engine::Vec3 Position{0};
    /// The reverse of the shot direction.
    engine::Vec3 Normal{0};
    float Damage = 0;
    engine::Ref<engine::GameObject> Attacker;
    engine::Ref<engine::GameObject> Target;
    HitType Type = HitType::Pistol;
    /// How long the victim's hit reaction waits, seconds.
    float ReactionDelay = 0;
    /// The object that fired or struck (a gun's character, an enemy). Not the same as
    /// `Attacker`, which for an enemy's shot is the struck object; the trace shows both.
    engine::Ref<engine::GameObject> Source;

    static void Reflect(engine::RecordBuilder<Hit>& b) {
        b.Field("Position", &Hit::Position);
        b.Field("Normal", &Hit::Normal);
        b.Field("Damage", &Hit::Damage);
        b.Field("Attacker", &Hit::Attacker);
        b.Field("Target", &Hit::Target);
        b.Field("Type", &Hit::Type);
        b.Field("ReactionDelay", &Hit::ReactionDelay);
    }
};

/// The message a character motor passes on for a hit it does not block ("OnTakenHit"): the
/// character's health and effects answer it, not "OnHit" itself.
struct TakenHit {
    Hit hit;
};

/// Sends "OnHit" with `hit` to every component of `target` and writes the `hit` trace record.
/// Every hit the kit delivers goes through here. Returns how many components received it.
int DeliverHit(engine::GameObject& target, const Hit& hit);

}  // namespace kit
