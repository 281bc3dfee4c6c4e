/*
 * Answers the kit's questions to the game through one shared set of callbacks, falling back to
 * defaults where a slot is empty. The slots must be filled before a caller asks, since nothing is
 * remembered from an earlier empty answer.
 */
#include "kit/KitLinks.h"

#include "engine/storage/Storage.h"
#include "kit/ThirdPersonCamera.h"

namespace kit {

KitLinks& KitLinks::Get() {
    static KitLinks links;
    return links;
}

AimReadout KitLinks::Aim(engine::Engine& engine) const {
    // A filled slot is the whole answer; the scene's camera is searched only without one.
    if (aim) return aim(engine);
    AimReadout r;
    if (auto* cam = engine.FindObjectOfType<ThirdPersonCamera>()) {
        r.hasCamera = true;
        r.isGotEnemy = cam->isGotEnemy;
        r.isKillable = cam->isKillable;
        r.isBoss = cam->isBoss;
        r.HitPoint = cam->HitPoint;
    }
    return r;
}

void ReadSloMoSwitches(bool& everyKill, bool& everyWave, bool& everyLevel) {
    const KitLinks& links = KitLinks::Get();
    if (auto v = links.RemoteBool("ShowSloMoAfterEveryKill")) everyKill = *v;
    if (auto v = links.RemoteBool("ShowSloMoAfterEveryWave")) everyWave = *v;
    if (auto v = links.RemoteBool("ShowSloMoAfterEveryLevel")) everyLevel = *v;
}

void FetchSubscription::Enable() {
    // An id of 0 means not subscribed, so repeated Enable calls add no second listener and Disable
    // without Enable does nothing.
    if (id_) return;
    auto& links = KitLinks::Get();
    if (links.subscribeFetch) id_ = links.subscribeFetch(onFetch_);
}

void FetchSubscription::Disable() {
    if (!id_) return;
    auto& links = KitLinks::Get();
    if (links.unsubscribeFetch) links.unsubscribeFetch(id_);
    id_ = 0;
}

int StoredInt(engine::Engine& engine, const std::string& key, int defaultValue) {
    auto* s = engine.Get<engine::Storage>();
    return s ? s->prefs().GetInt(key, defaultValue) : defaultValue;
}

int StoredUnlockedLevels(engine::Engine& engine) { return StoredInt(engine, "UnlockedLevels", 0); }

}  // namespace kit
