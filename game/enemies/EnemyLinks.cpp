/*
 * Connects the enemies to the level, the kit, the stored preferences and the remote tuning values
 * through replaceable hooks. Lookups try the hook or store first and fall back to a tag, a default
 * or no action. The level link is one shared object whose hooks are read at the time of use, so
 * they may be filled in after the kit has been connected.
 */
#include "game/enemies/EnemyLinks.h"

#include <cstdio>
#include <map>

#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "game/enemies/BaseCustomAI.h"
#include "kit/KitLinks.h"
#include "kit/CharacterHealth.h"
#include "monetization/RemoteReader.h"

namespace game {

EnemyLevelLink& EnemyLevelLink::Get() {
    static EnemyLevelLink link;
    return link;
}

std::optional<double> EnemyRemoteDefault(const std::string& key) {
    // The in-app values used until a fetch brings the server's.
    static const std::map<std::string, double> defaults = {
        {"EnemyHealthArmed", 30},  {"EnemyHealthSniper", 150}, {"EnemyHealthMelee", 30},
        {"EnemyHealthBoss", 1500}, {"KillRewardArmed", 100},   {"KillRewardSniper", 100},
        {"KillRewardMelee", 100},  {"KillRewardBoss", 100},
    };
    auto it = defaults.find(key);
    if (it == defaults.end()) return std::nullopt;
    return it->second;
}

double RemoteDouble(const std::string& key) {
    // The local default goes in first, so it remains the answer when the read supplies nothing; an
    // unknown key starts from 0.
    double value = EnemyRemoteDefault(key).value_or(0.0);
    QuillmoorMonetization::RemoteReader::ReadDouble(key, value);
    return value;
}

engine::GameObject* FindPlayerObject(engine::Engine& engine) {
    auto& link = EnemyLevelLink::Get();
    // An unset hook and a hook that answers null both lead to the tag search.
    if (link.player)
        if (auto* p = link.player()) return p;
    return engine.FindWithTag("Player");
}

int StoredInt(engine::Engine& engine, const std::string& key, int defaultValue) {
    auto* s = engine.Get<engine::Storage>();
    return s ? s->prefs().GetInt(key, defaultValue) : defaultValue;
}

float StoredFloat(engine::Engine& engine, const std::string& key, float defaultValue) {
    auto* s = engine.Get<engine::Storage>();
    return s ? s->prefs().GetFloat(key, defaultValue) : defaultValue;
}

float SfxVolume(engine::Engine& engine) { return StoredFloat(engine, "sfxVolume", 1.0f); }

std::string FormatDamage(float damage) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(damage));
    return buf;
}

void DealIfUnreceived(engine::GameObject& target, const Hit& hit, int received) {
    // A positive count means something has already handled the hit, and dealing it here would
    // apply the damage twice.
    if (received > 0) return;
    if (auto* h = target.GetComponentInParent<kit::CharacterHealth>()) h->Deal(hit.Damage);
}

void ConnectEnemiesToKit() {
    auto& links = kit::KitLinks::Get();
    links.enemyBehaviourOf = [](engine::GameObject& owner) -> engine::Component* {
        return owner.GetComponent<BaseCustomAI>();
    };
    if (!links.isRocketEnemy) links.isRocketEnemy = [](engine::Component&) { return false; };
    // The handler may be wrapped only once; a second wrap would call the first one as its
    // predecessor and count each head shot twice on the enemy.
    static bool chained = false;
    if (chained) return;
    chained = true;
    auto previous = links.killingHeadshot;
    links.killingHeadshot = [previous](engine::Component* behaviour) {
        if (auto* ai = dynamic_cast<BaseCustomAI*>(behaviour)) ++ai->headshots;
        // An earlier handler takes the place of the level hook, so a head shot goes to one of them
        // and not both.
        if (previous) {
            previous(behaviour);
        } else if (auto& add = EnemyLevelLink::Get().addLevelHeadshot) {
            add();
        }
    };
}

}  // namespace game
