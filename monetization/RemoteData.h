#pragma once
// The remote data store: a scene component (first scene, kept across loads) holding every
// tuning value by key, seeded with local defaults and updated once from the remote service.
// Game classes read it through `RemoteData::Instance` (or RemoteReader).
#include <map>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "monetization/DataValue.h"

/// Local defaults of the double tuning values, set with the scene.
struct DoubleData {
    double AlertTimer = 0, PlayerHealth = 0, EnemyHealthMelee = 0, EnemyHealthArmed = 0, EnemyHealthSniper = 0,
           EnemyHealthBoss = 0, KillRewardMelee = 0, KillRewardArmed = 0, KillRewardSniper = 0, KillRewardBoss = 0;
    static void Reflect(engine::RecordBuilder<DoubleData>& b);
};

/// Local defaults of the boolean switches, set with the scene.
struct BooleanData {
    bool Tutorial = false, CutScene = false, MedKit = false, ShowMREC_SettingsPlace = false, AppOpenPlace = false,
         ResetAlertTimeAfterExposed = false, ShowSloMoAfterEveryKill = false, ShowSloMoAfterEveryWave = false,
         ShowSloMoAfterEveryLevel = false, MainMenuEveryLevel = false, DirectInGameOnFirstOpen = false;
    static void Reflect(engine::RecordBuilder<BooleanData>& b);
};

struct ConfigData {
    DoubleData doubleData;
    BooleanData booleanData;
    static void Reflect(engine::RecordBuilder<ConfigData>& b);
};

class RemoteData : public engine::Component {
public:
    /// The live store (the first one created); null when none exists.
    static RemoteData* Instance;

    /// The local defaults, from scene data (field "ConfigData").
    ::ConfigData ConfigData;
    /// Every value by key. Created empty with the component.
    std::map<std::string, std::shared_ptr<DataValue>> FetchedData;

    /// Replaces or inserts. A null value warns and returns false.
    template <class T>
    bool AddOrUpdateValue(const std::string& key, std::shared_ptr<T> value);
    /// Inserts a new key only. A null value or an existing key warns and returns false.
    template <class T>
    bool AddValue(const std::string& key, std::shared_ptr<T> value);
    /// The value when it exists and is of kind T; otherwise null and a warning.
    template <class T>
    std::shared_ptr<T> GetValue(const std::string& key) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool AddOrUpdateRaw(const std::string& key, std::shared_ptr<DataValue> value);
    bool AddRaw(const std::string& key, std::shared_ptr<DataValue> value);
    std::shared_ptr<DataValue> GetRaw(const std::string& key, const char* kind) const;
    int firebaseListener_ = 0;
};

template <class T>
bool RemoteData::AddOrUpdateValue(const std::string& key, std::shared_ptr<T> value) {
    static_assert(std::is_base_of_v<DataValue, T>);
    return AddOrUpdateRaw(key, std::move(value));
}

template <class T>
bool RemoteData::AddValue(const std::string& key, std::shared_ptr<T> value) {
    static_assert(std::is_base_of_v<DataValue, T>);
    return AddRaw(key, std::move(value));
}

template <class T>
std::shared_ptr<T> RemoteData::GetValue(const std::string& key) const {
    static_assert(std::is_base_of_v<DataValue, T>);
    return std::dynamic_pointer_cast<T>(GetRaw(key, T::kKindName));
}

/// Registers RemoteData with the component registry.
void RegisterRemoteDataTypes();
