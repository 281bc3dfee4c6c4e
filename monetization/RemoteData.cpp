/*
 * Keeps typed values by key and ties the store's life to the scene component that owns it. The
 * first component to wake becomes Instance and survives scene loads, while later copies are
 * destroyed. While enabled, it listens for the Firebase event and answers by starting the
 * remote-config chain, which writes back through Instance. The public templates pass through the
 * Raw methods, which do the null, duplicate and kind checks and log the outcome.
 */
#include "monetization/RemoteData.h"

#include <charconv>

#include "monetization/FirebaseManager.h"
#include "monetization/GameLog.h"
#include "monetization/RemoteConfigManager.h"

using Debugger::GameLog;

// Gives the shortest text that reads back as the same double: 0.1 gives "0.1", 3.0 gives "3" and
// 100000.0 gives "1e+05". The buffer is not null-terminated, so the string is built from the
// range.
std::string FormatNumber(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

void IntValue::PrintValue() const { GameLog::Log("Integer Value: " + std::to_string(value)); }
void DoubleValue::PrintValue() const { GameLog::Log("Double Value: " + FormatNumber(value)); }
void StringValue::PrintValue() const { GameLog::Log("String Value: " + value); }
void BooleanValue::PrintValue() const { GameLog::Log(std::string("Boolean Value: ") + (value ? "true" : "false")); }

// A new number needs an entry here, and a branch in RemoteConfigManager::SceneDefault if seeding
// is to use it.
void DoubleData::Reflect(engine::RecordBuilder<DoubleData>& b) {
    b.Field("AlertTimer", &DoubleData::AlertTimer)
        .Field("PlayerHealth", &DoubleData::PlayerHealth)
        .Field("EnemyHealthMelee", &DoubleData::EnemyHealthMelee)
        .Field("EnemyHealthArmed", &DoubleData::EnemyHealthArmed)
        .Field("EnemyHealthSniper", &DoubleData::EnemyHealthSniper)
        .Field("EnemyHealthBoss", &DoubleData::EnemyHealthBoss)
        .Field("KillRewardMelee", &DoubleData::KillRewardMelee)
        .Field("KillRewardArmed", &DoubleData::KillRewardArmed)
        .Field("KillRewardSniper", &DoubleData::KillRewardSniper)
        .Field("KillRewardBoss", &DoubleData::KillRewardBoss);
}

// AppOpenPlace is described like the rest, but seeding takes that key from the ads manager's flag
// instead.
void BooleanData::Reflect(engine::RecordBuilder<BooleanData>& b) {
    b.Field("Tutorial", &BooleanData::Tutorial)
        .Field("CutScene", &BooleanData::CutScene)
        .Field("MedKit", &BooleanData::MedKit)
        .Field("ShowMREC_SettingsPlace", &BooleanData::ShowMREC_SettingsPlace)
        .Field("AppOpenPlace", &BooleanData::AppOpenPlace)
        .Field("ResetAlertTimeAfterExposed", &BooleanData::ResetAlertTimeAfterExposed)
        .Field("ShowSloMoAfterEveryKill", &BooleanData::ShowSloMoAfterEveryKill)
        .Field("ShowSloMoAfterEveryWave", &BooleanData::ShowSloMoAfterEveryWave)
        .Field("ShowSloMoAfterEveryLevel", &BooleanData::ShowSloMoAfterEveryLevel)
        .Field("MainMenuEveryLevel", &BooleanData::MainMenuEveryLevel)
        .Field("DirectInGameOnFirstOpen", &BooleanData::DirectInGameOnFirstOpen);
}

void ConfigData::Reflect(engine::RecordBuilder<ConfigData>& b) {
    b.Field("doubleData", &ConfigData::doubleData).Field("booleanData", &ConfigData::booleanData);
}

RemoteData* RemoteData::Instance = nullptr;

bool RemoteData::AddOrUpdateRaw(const std::string& key, std::shared_ptr<DataValue> value) {
    if (!value) {
        GameLog::LogWarning("Cannot add or update a null value for key '" + key + "'.");
        return false;
    }
    // Replaces the pointer, not the object it points to, so a caller still holding the earlier
    // value keeps seeing the old one.
    auto [it, inserted] = FetchedData.insert_or_assign(key, std::move(value));
    GameLog::Log((inserted ? "Added new value for key '" : "Updated value for key '") + key + "'.");
    return true;
}

bool RemoteData::AddRaw(const std::string& key, std::shared_ptr<DataValue> value) {
    if (!value) {
        GameLog::LogWarning("Cannot add a null value for key '" + key + "'.");
        return false;
    }
    // Checked first so that the existing value stays and the refusal can be logged.
    if (FetchedData.count(key)) {
        GameLog::LogWarning("Key '" + key + "' already exists in the dictionary.");
        return false;
    }
    FetchedData.emplace(key, std::move(value));
    return true;
}

// The kind must match exactly, by text: asking for a double where a boolean is stored gives null,
// with no conversion. The result shares ownership with the store.
std::shared_ptr<DataValue> RemoteData::GetRaw(const std::string& key, const char* kind) const {
    auto it = FetchedData.find(key);
    if (it == FetchedData.end()) {
        GameLog::LogWarning("Key '" + key + "' not found in the dictionary.");
        return nullptr;
    }
    if (std::string_view(it->second->KindName()) != kind) {
        GameLog::LogWarning("Value for key '" + key + "' is not of type " + kind + ".");
        return nullptr;
    }
    return it->second;
}

void RemoteData::Awake() {
    if (Instance && Instance != this) {
        // A later copy (the first scene loaded again) would hold a second, stale store.
        engine().Destroy(this);
        return;
    }
    Instance = this;
    // Climbs to the topmost ancestor, which is this object itself when it has no parent, so the
    // whole hierarchy is kept.
    engine::Transform* root = &transform();
    while (root->parent()) root = root->parent();
    engine().DontDestroyOnLoad(&root->gameObject());
}

// A copy that lost in Awake must not subscribe, or the chain would start twice. A nonzero
// firebaseListener_ means already subscribed.
void RemoteData::OnEnable() {
    if (Instance != this || firebaseListener_) return;
    using QuillmoorMonetization::AdsManagement::FirebaseManager;
    using QuillmoorMonetization::AdsManagement::RemoteConfigManager;
    firebaseListener_ = FirebaseManager::FirebaseEvent.Add([this] { RemoteConfigManager::Initialize(engine()); });
}

// The listener captures this, so it must be removed before the component goes. Zeroing the handle
// lets a later OnEnable subscribe again. A chain already running is unaffected, as it holds the
// engine and not this component.
void RemoteData::OnDisable() {
    if (!firebaseListener_) return;
    QuillmoorMonetization::AdsManagement::FirebaseManager::FirebaseEvent.Remove(firebaseListener_);
    firebaseListener_ = 0;
}

// The test keeps a destroyed copy from clearing the pointer to the live store.
void RemoteData::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// Only the defaults are described; FetchedData is filled at run time.
void Describe(engine::TypeBuilder<RemoteData>& b) { b.Field("ConfigData", &RemoteData::ConfigData); }

void RegisterRemoteDataTypes() { engine::RegisterComponent<RemoteData>("RemoteData"); }
