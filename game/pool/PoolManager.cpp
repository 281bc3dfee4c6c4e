/*
 * Pre-builds hidden copies of effect prefabs and hands them out by tag in rotation. The first live
 * pool claims the shared instance and the effect port in Awake, Start fills one queue per tag, and
 * both Spawn overloads go through SpawnFromPool, which moves the front copy to the back and starts
 * a coroutine to hide it. Start has to run before a spawn: until then the dictionary holds no tag,
 * and a spawn warns and returns null.
 */
#include "game/pool/PoolManager.h"

#include "engine/core/Log.h"

namespace game {

PoolManager* PoolManager::Instance = nullptr;

void PoolManager::Pool::Reflect(engine::RecordBuilder<Pool>& b) {
    b.Field("tag", &Pool::tag).Field("prefab", &Pool::prefab).Field("size", &Pool::size);
}

void PoolManager::Awake() {
    if (Instance && Instance != this) {
        // The first pool survived a scene load; this scene's copy steps aside.
        engine().Destroy(&gameObject());
        return;
    }
    Instance = this;
    engine().Provide<kit::EffectPort>(this);
    if (DontDestroy) engine().DontDestroyOnLoad(&gameObject());
}

void PoolManager::Start() {
    poolDictionary.clear();
    for (const Pool& pool : pools) {
        if (poolDictionary.count(pool.tag)) {
            engine::Log::Warning("Pool with tag " + pool.tag + " is listed twice; the first one is kept.");
            continue;
        }
        auto& queue = poolDictionary[pool.tag];
        engine::GameObject* holder = engine().CreateObject(pool.tag, &transform());
        // A size of 0 or less leaves an empty queue under a known tag, and so does a prefab that
        // fails on its first copy; a spawn from such a pool returns null with no warning.
        for (int i = 0; i < pool.size; ++i) {
            engine::GameObject* copy = engine().Instantiate(pool.prefab, engine::Vec3(0), engine::Quat(1, 0, 0, 0));
            if (!copy) break;  // the load error is already logged
            copy->SetActive(false);
            copy->transform().SetParent(&holder->transform(), true);
            queue.emplace_back(copy);
        }
    }
}

void PoolManager::OnDestroy() {
    // The check keeps a duplicate destroyed by Awake from clearing the pointer to the surviving
    // pool.
    if (Instance == this) Instance = nullptr;
}

engine::GameObject* PoolManager::Spawn(const std::string& tag, const engine::Vec3& position,
                                       float disableAfterSeconds) {
    return SpawnFromPool(tag, position, engine::Quat(1, 0, 0, 0), disableAfterSeconds);
}

engine::GameObject* PoolManager::Spawn(const std::string& tag, const engine::Vec3& position,
                                       const engine::Quat& rotation, float disableAfterSeconds) {
    return SpawnFromPool(tag, position, rotation, disableAfterSeconds);
}

engine::GameObject* PoolManager::SpawnFromPool(const std::string& tag, const engine::Vec3& position,
                                               const engine::Quat& rotation, float disableAfterSeconds) {
    auto it = poolDictionary.find(tag);
    if (it == poolDictionary.end()) {
        engine::Log::Warning("Pool with tag " + tag + " doesn't exist.");
        return nullptr;
    }
    auto& queue = it->second;
    // Copies destroyed by someone else drop out of the rotation.
    while (!queue.empty() && !queue.front()) queue.pop_front();
    if (queue.empty()) return nullptr;
    engine::Ref<engine::GameObject> copy = queue.front();
    // Taken from the front here and put at the back below, so copies A, B, C become B, C, A and
    // the one spawned longest ago is next.
    queue.pop_front();
    if (copy->activeSelf()) copy->SetActive(false);  // so its on-show behaviour runs again
    copy->SetActive(true);
    copy->transform().SetPosition(position);
    copy->transform().SetRotation(rotation);
    StartCoroutine(HideAfter(copy, disableAfterSeconds));
    queue.push_back(copy);
    return copy.get();
}

engine::Task PoolManager::HideAfter(engine::Ref<engine::GameObject> copy, float seconds) {
    co_await engine::WaitForSeconds(seconds);
    // The copy may have been destroyed during the wait, so the reference is tested again.
    if (copy) copy->SetActive(false);
}

void Describe(engine::TypeBuilder<PoolManager>& b) {
    b.Field("DontDestroy", &PoolManager::DontDestroy).Field("pools", &PoolManager::pools);
}

void RegisterPoolTypes() { engine::RegisterComponent<PoolManager>("PoolManager"); }

}  // namespace game
