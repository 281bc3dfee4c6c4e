#pragma once
// The effect pool: pre-made copies of short-lived effect objects (sparks, blood, dust) so that
// showing an effect never creates or destroys an object during play. A spawn takes the oldest
// copy of the tag's pool, places and shows it, and hides it again after a game-time delay; a
// pool of n copies recycles the oldest on the (n + 1)-th spawn even while it still shows.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/Engine.h"
#include "kit/Ports.h"

namespace game {

// Provides the kit's effect port while it is the instance.
class PoolManager : public engine::Component, public kit::EffectPort {
public:
    struct Pool {
        std::string tag;
        engine::PrefabRef prefab;
        int size = 0;
        static void Reflect(engine::RecordBuilder<Pool>& b);
    };

    /// The live pool; null when none exists.
    static PoolManager* Instance;

    bool DontDestroy = false;
    std::vector<Pool> pools;
    std::map<std::string, std::deque<engine::Ref<engine::GameObject>>> poolDictionary;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    /// The copy used, or null for an unknown tag. Rotation is the identity.
    engine::GameObject* Spawn(const std::string& tag, const engine::Vec3& position, float disableAfterSeconds);
    /// kit::EffectPort: Spawn without the copy.
    void SpawnEffect(const std::string& tag, const engine::Vec3& position, float seconds) override {
        Spawn(tag, position, seconds);
    }
    engine::GameObject* Spawn(const std::string& tag, const engine::Vec3& position, const engine::Quat& rotation,
                              float disableAfterSeconds);
    engine::GameObject* SpawnFromPool(const std::string& tag, const engine::Vec3& position,
                                      const engine::Quat& rotation, float disableAfterSeconds);

private:
    engine::Task HideAfter(engine::Ref<engine::GameObject> copy, float seconds);
};

void Describe(engine::TypeBuilder<PoolManager>& b);
void RegisterPoolTypes();

}  // namespace game
