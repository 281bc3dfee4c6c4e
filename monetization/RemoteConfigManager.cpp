/*
 * Seeds the data store with typed local defaults, then runs a chain of asynchronous steps that
 * replaces them with checked service values. Initialize fetches and activates,
 * SetRemoteConfigDefaults hands over the defaults, and its callback starts a second fetch and
 * copies the service's values into the store. A step that fails does not call the next one, so the
 * store keeps what it had. The static defaults map links the two halves: seeding fills it and the
 * chain sends it, so InitRemoteDefaultValues has to run before the chain gets that far.
 */
#include "monetization/RemoteConfigManager.h"

#include <cfloat>
#include <cmath>

#include "engine/core/Engine.h"
#include "monetization/GameLog.h"
#include "monetization/RemoteData.h"
#include "services/OutsideServices.h"

namespace QuillmoorMonetization::AdsManagement {

using Debugger::GameLog;

bool RemoteConfigManager::hasInitialized = false;
services::RemoteConfig* RemoteConfigManager::app = nullptr;
// Stays empty when seeding finds no store; seeding again overwrites it key by key.
std::map<std::string, services::DefaultValue> RemoteConfigManager::defaults;
Event<> RemoteConfigManager::onRemoteFetchComplete;
// Outlasts a single run of the chain, so a repeated Initialize can refresh the store without
// raising the event again.
bool RemoteConfigManager::fetchCompleteRaised_ = false;

namespace {

using Kind = RemoteConfigManager::Kind;
using Rounding = RemoteConfigManager::Rounding;

// Health keys must stay above 0 (a character born dead); every other number at least 0.
constexpr RemoteConfigManager::RemoteKey kKeys[] = {
    {"CutScene", Kind::Bool},
    {"Tutorial", Kind::Bool},
    {"MedKit", Kind::Bool},
    {"ShowMREC_SettingsPlace", Kind::Bool},
    {"AppOpenPlace", Kind::Bool},
    {"ResetAlertTimeAfterExposed", Kind::Bool},
    {"ShowSloMoAfterEveryKill", Kind::Bool},
    {"ShowSloMoAfterEveryWave", Kind::Bool},
    {"ShowSloMoAfterEveryLevel", Kind::Bool},
    {"MainMenuEveryLevel", Kind::Bool},
    {"DirectInGameOnFirstOpen", Kind::Bool, false},
    {"ShowInterstitialAdAfter", Kind::Double, true, Rounding::Truncate},
    {"PlayerHealth", Kind::Double, true, Rounding::Single, 0, true},
    {"EnemyHealthMelee", Kind::Double, true, Rounding::Single, 0, true},
    {"EnemyHealthArmed", Kind::Double, true, Rounding::Single, 0, true},
    {"EnemyHealthSniper", Kind::Double, true, Rounding::Single, 0, true},
    {"EnemyHealthBoss", Kind::Double, true, Rounding::Single, 0, true},
    {"KillRewardMelee", Kind::Double},
    {"KillRewardArmed", Kind::Double},
    {"KillRewardSniper", Kind::Double},
    {"KillRewardBoss", Kind::Double},
    {"AlertTimer", Kind::Double},
    {"ShowAppOpenAdAfter", Kind::Double, true, Rounding::Truncate},
    {"ShowBannerAdAfter", Kind::Double},
    {"ShowMRECAdAfter", Kind::Double},
};

// Each name must also be in kKeys, because the read-back loop uses FindKey's result directly. That
// loop follows this list and not the remote flag, so a new remote key needs an entry in both
// tables. DirectInGameOnFirstOpen is left out and so keeps its local default.
constexpr const char* kReadBackOrder[] = {
    "Tutorial",          "CutScene",           "MedKit",           "AppOpenPlace",
    "ResetAlertTimeAfterExposed", "ShowSloMoAfterEveryKill", "ShowSloMoAfterEveryWave",
    "ShowSloMoAfterEveryLevel", "MainMenuEveryLevel", "AlertTimer", "PlayerHealth", "EnemyHealthArmed",
    "EnemyHealthBoss",   "EnemyHealthMelee",   "EnemyHealthSniper", "KillRewardMelee", "KillRewardArmed",
    "KillRewardSniper",  "KillRewardBoss",     "ShowAppOpenAdAfter", "ShowInterstitialAdAfter",
    "ShowBannerAdAfter", "ShowMRECAdAfter",    "ShowMREC_SettingsPlace",
};

// Rounds to the nearest float and widens again: 0.5 stays 0.5, while 0.1 becomes about
// 0.10000000149. A default and a service value that start equal stay equal when both pass through
// here.
double Single(double v) { return static_cast<double>(static_cast<float>(v)); }

}  // namespace

// The type placed in the result matters: switches go in as bool and numbers as double, and seeding
// later extracts them by the key's kind. AppOpenPlace has no branch although BooleanData has such
// a member, so its default comes from the ads manager's flag in LocalDefault.
std::optional<services::DefaultValue> RemoteConfigManager::SceneDefault(const std::string& key, const ConfigData& c) {
    const BooleanData& b = c.booleanData;
    const DoubleData& d = c.doubleData;
    if (key == "CutScene") return b.CutScene;
    if (key == "Tutorial") return b.Tutorial;
    if (key == "MedKit") return b.MedKit;
    if (key == "ShowMREC_SettingsPlace") return b.ShowMREC_SettingsPlace;
    if (key == "ResetAlertTimeAfterExposed") return b.ResetAlertTimeAfterExposed;
    if (key == "ShowSloMoAfterEveryKill") return b.ShowSloMoAfterEveryKill;
    if (key == "ShowSloMoAfterEveryWave") return b.ShowSloMoAfterEveryWave;
    if (key == "ShowSloMoAfterEveryLevel") return b.ShowSloMoAfterEveryLevel;
    if (key == "MainMenuEveryLevel") return b.MainMenuEveryLevel;
    if (key == "DirectInGameOnFirstOpen") return b.DirectInGameOnFirstOpen;
    if (key == "PlayerHealth") return d.PlayerHealth;
    if (key == "EnemyHealthMelee") return Single(d.EnemyHealthMelee);
    if (key == "EnemyHealthArmed") return Single(d.EnemyHealthArmed);
    if (key == "EnemyHealthSniper") return Single(d.EnemyHealthSniper);
    if (key == "EnemyHealthBoss") return Single(d.EnemyHealthBoss);
    if (key == "KillRewardMelee") return Single(d.KillRewardMelee);
    if (key == "KillRewardArmed") return Single(d.KillRewardArmed);
    if (key == "KillRewardSniper") return Single(d.KillRewardSniper);
    if (key == "KillRewardBoss") return Single(d.KillRewardBoss);
    if (key == "AlertTimer") return Single(d.AlertTimer);
    return std::nullopt;
}

namespace {

// The local default of a key, as it is stored: the scene's, else the ads settings' or the ads
// manager's.
services::DefaultValue LocalDefault(const std::string& key, const ConfigData& c, const AdsSetting& s, bool appOpen) {
    if (auto v = RemoteConfigManager::SceneDefault(key, c)) return *v;
    if (key == "AppOpenPlace") return appOpen;
    if (key == "ShowInterstitialAdAfter") return static_cast<double>(s.interstitialGap);
    if (key == "ShowAppOpenAdAfter") return static_cast<double>(s.appOpenGap);
    if (key == "ShowBannerAdAfter") return static_cast<double>(s.bannerGap);
    if (key == "ShowMRECAdAfter") return static_cast<double>(s.mrecGap);
    // Reached only by a key that no branch knows. The fallback is a bool, so a new Double key
    // needs its own branch here or in SceneDefault; otherwise std::get<double> throws during
    // seeding.
    return false;
}

// Looked up afresh at each step instead of being held across callbacks; null when the engine has
// no outside services.
services::RemoteConfig* Service(engine::Engine& engine) {
    auto* hub = services::Find(&engine);
    return hub ? &hub->remoteConfig() : nullptr;
}

}  // namespace

std::span<const RemoteConfigManager::RemoteKey> RemoteConfigManager::Keys() { return kKeys; }

// Linear, case-sensitive search; null for an unknown key.
const RemoteConfigManager::RemoteKey* RemoteConfigManager::FindKey(const std::string& key) {
    for (auto& k : kKeys)
        if (key == k.key) return &k;
    return nullptr;
}

std::span<const char* const> RemoteConfigManager::ReadBackOrder() { return kReadBackOrder; }

// Needs a RemoteData that has already run Awake; without one, neither the store nor the defaults
// map is touched. Calling it again puts the local defaults back over any service values already
// stored.
void RemoteConfigManager::InitRemoteDefaultValues(const AdsSetting& settings, bool showAppOpenOnLoad) {
    RemoteData* store = RemoteData::Instance;
    if (!store) {
        GameLog::LogError("InitRemoteDefaultValues: no RemoteData in the scene; remote values are unavailable");
        return;
    }
    for (auto& k : kKeys) {
        // One value feeds both the store and the defaults map, so the service is given the same
        // defaults the game starts with.
        services::DefaultValue v = LocalDefault(k.key, store->ConfigData, settings, showAppOpenOnLoad);
        if (k.kind == Kind::Bool)
            store->AddOrUpdateValue(k.key, std::make_shared<BooleanValue>(std::get<bool>(v)));
        else
            store->AddOrUpdateValue(k.key, std::make_shared<DoubleValue>(std::get<double>(v)));
        defaults[k.key] = v;
    }
}

// First of two fetch rounds. The callbacks of the whole chain hold the engine by reference, so it
// must outlive any pending task.
void RemoteConfigManager::Initialize(engine::Engine& engine) {
    FetchRemoteConfig(engine, [&engine] { SetRemoteConfigDefaults(engine); });
}

// The continuation runs only after both the fetch and the activation; on any earlier exit it is
// dropped and the caller is not told.
void RemoteConfigManager::FetchRemoteConfig(engine::Engine& engine, std::function<void()> onFetchAndActivateSuccessful) {
    GameLog::Log("Fetching data...");
    services::RemoteConfig* rc = Service(engine);
    if (!rc) {
        GameLog::LogError("FetchAsync incomplete: Status 'Faulted' (no remote-config service)");
        return;
    }
    // Cache expiration zero: always ask the server.
    rc->FetchAsync(0, [&engine, cont = std::move(onFetchAndActivateSuccessful)](services::TaskStatus status) {
        if (!services::IsCompleted(status)) {
            GameLog::LogError("FetchAsync incomplete: Status '" + std::string(engine::EnumName(status)) + "'");
            return;
        }
        ActivateRetrievedRemoteConfigValues(engine, cont);
    });
}

void RemoteConfigManager::ActivateRetrievedRemoteConfigValues(engine::Engine& engine,
                                                              std::function<void()> onFetchAndActivateSuccessful) {
    services::RemoteConfig* rc = Service(engine);
    if (!rc) return;
    // A completed task does not by itself mean that data arrived, so the service's own record of
    // the last fetch decides. Any other status ends the chain without a log line.
    services::ConfigInfo info = rc->Info();
    if (info.lastFetchStatus != services::LastFetchStatus::Success) return;
    // The activation's bool result is ignored, so the continuation runs for true and false alike.
    // The fetch time is copied into the callback because info is gone by the time it may run.
    rc->ActivateAsync([cont = std::move(onFetchAndActivateSuccessful), fetchTime = info.fetchTime](bool) {
        GameLog::Log("Remote data loaded and ready (last fetch time " + services::FormatUtc(fetchTime) + ").");
        if (cont) cont();
    });
}

// Rounds first and tests the range on the rounded value, since that is what gets stored. For a
// truncated gap, 30.9 gives 30 and -0.5 gives 0, which is accepted; a single-precision key rejects
// -0.5. A health of 1e-50 rounds to 0 and is rejected because its minimum is excluded.
std::optional<double> RemoteConfigManager::CheckRemoteDouble(const RemoteKey& key, const services::ConfigValue& value,
                                                             std::string* problem) {
    auto fail = [&](const std::string& what) -> std::optional<double> {
        if (problem) *problem = what;
        return std::nullopt;
    };
    std::optional<double> d = value.DoubleValue();
    if (!d) return fail("\"" + value.StringValue() + "\" is not a number");
    // NaN has to be stopped here: every comparison below is false for it, so it would pass them
    // all.
    if (!std::isfinite(*d)) return fail(value.StringValue() + " is not a finite number");
    double stored = 0;
    if (key.rounding == Rounding::Truncate) {
        stored = std::trunc(*d);
        // Only the upper end is tested here; negative gaps fall to the minimum check below.
        if (stored > 2147483647.0) return fail(value.StringValue() + " is too large for a gap in seconds");
    } else {
        // Must come before the conversion, because casting a double beyond the float range is
        // undefined. For example, 1e39 is rejected.
        if (std::fabs(*d) > FLT_MAX) return fail(value.StringValue() + " is out of single-precision range");
        stored = Single(*d);
    }
    if (stored < key.minimum || (key.minimumExcluded && stored == key.minimum))
        return fail(value.StringValue() + " is out of range (must be " + (key.minimumExcluded ? "above " : "at least ") +
                    FormatNumber(key.minimum) + ")");
    return stored == 0 ? 0.0 : stored;  // no negative zero
}

void RemoteConfigManager::SetRemoteConfigDefaults(engine::Engine& engine) {
    services::RemoteConfig* rc = Service(engine);
    if (!rc) {
        GameLog::LogError("Error fetching remote config: no remote-config service");
        return;
    }
    // The map is filled by seeding; service values are read only after this task has succeeded.
    rc->SetDefaultsAsync(defaults, [&engine](services::TaskStatus status) {
        if (status != services::TaskStatus::RanToCompletion) {
            GameLog::LogError("Error fetching remote config: SetDefaultsAsync ended with status '" +
                              std::string(engine::EnumName(status)) + "'");
            return;
        }
        services::RemoteConfig* rc = Service(engine);
        if (!rc) {
            GameLog::LogError("Error fetching remote config: no remote-config service");
            return;
        }
        // Started before the store is looked up, so hasInitialized can still become true when
        // there is no store. The loop below does not wait for this fetch, and its continuation
        // copies nothing into the store.
        FetchRemoteConfig(engine, [&engine] { InitializeCommonDataAndStartGame(engine); });
        RemoteData* store = RemoteData::Instance;
        if (!store) {
            GameLog::LogError("Error fetching remote config: no RemoteData to store the values in");
            return;
        }
        // Each key stands alone: a rejected value logs a warning, leaves that entry as it was and
        // does not stop the others.
        for (const char* name : kReadBackOrder) {
            const RemoteKey* key = FindKey(name);
            services::ConfigValue value = rc->GetValue(name);
            if (key->kind == Kind::Bool) {
                if (auto b = value.BooleanValue()) {
                    store->AddOrUpdateValue(name, std::make_shared<BooleanValue>(*b));
                } else {
                    GameLog::LogWarning(std::string("Remote value for key '") + name + "' ignored: \"" +
                                        value.StringValue() + "\" is not a boolean; the default stays.");
                }
                continue;
            }
            std::string problem;
            if (auto d = CheckRemoteDouble(*key, value, &problem))
                store->AddOrUpdateValue(name, std::make_shared<DoubleValue>(*d));
            else
                GameLog::LogWarning(std::string("Remote value for key '") + name + "' ignored: " + problem +
                                    "; the default stays.");
        }
        // Only the event is limited to once; the store above is updated on every run. The flag is
        // set before raising, so a listener that leads back here cannot raise it twice. The event
        // also fires when some values were rejected.
        if (fetchCompleteRaised_) return;
        fetchCompleteRaised_ = true;
        onRemoteFetchComplete.Raise();
    });
}

// Runs as the second fetch's continuation, after its activation, so app stays null until then.
void RemoteConfigManager::InitializeCommonDataAndStartGame(engine::Engine& engine) {
    hasInitialized = true;
    app = Service(engine);
}

// Also drops the event's listeners, which must subscribe again. The RemoteData store is separate
// and is not cleared here.
void RemoteConfigManager::ResetState() {
    hasInitialized = false;
    app = nullptr;
    defaults.clear();
    onRemoteFetchComplete.Clear();
    fetchCompleteRaised_ = false;
}

}  // namespace QuillmoorMonetization::AdsManagement
