#pragma once
// Remote configuration: seeds the remote data store with local defaults, fetches overrides from
// the remote-config service once Firebase is ready, and announces fresh values once per process
// with `onRemoteFetchComplete`. The store is usable from the moment InitRemoteDefaultValues has
// run, whether or not the network or the service ever answer.
//
// Remote values are checked before they replace a default: a value of the wrong kind, a
// non-finite number, or one outside its key's range (health must be above 0, every other number
// at least 0) is ignored with a warning naming the key, and the store keeps what it had.
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "monetization/AdsSetting.h"
#include "monetization/Event.h"
#include "services/RemoteConfig.h"

struct ConfigData;

namespace engine {
class Engine;
}

namespace QuillmoorMonetization::AdsManagement {

class RemoteConfigManager {
public:
    /// Set when the second fetch has been activated.
    static bool hasInitialized;
    /// The remote-config service, kept for reference once initialized.
    static services::RemoteConfig* app;
    /// The in-app defaults handed to the service (booleans as bool, the others as double).
    static std::map<std::string, services::DefaultValue> defaults;
    /// Raised at most once per process, after the first successful fetch and activation.
    static Event<> onRemoteFetchComplete;

    /// Seeds RemoteData::Instance and `defaults` with every remote key. The ads manager calls it
    /// first thing at start-up with its settings and its current show-app-open-on-load flag.
    static void InitRemoteDefaultValues(const AdsSetting& settings, bool showAppOpenOnLoad);

    /// Starts the fetch sequence on `engine`'s remote-config service (a listener of
    /// FirebaseManager::FirebaseEvent). Each step asks the same engine's service.
    static void Initialize(engine::Engine& engine);
    static void FetchRemoteConfig(engine::Engine& engine, std::function<void()> onFetchAndActivateSuccessful);
    static void ActivateRetrievedRemoteConfigValues(engine::Engine& engine,
                                                    std::function<void()> onFetchAndActivateSuccessful);
    static void SetRemoteConfigDefaults(engine::Engine& engine);
    static void InitializeCommonDataAndStartGame(engine::Engine& engine);

    /// Back to the state of a fresh process (a new engine in the same process: tests, tools).
    static void ResetState();

    enum class Kind { Bool, Double };
    /// How a double read back from the service is stored.
    enum class Rounding { Single, Truncate };
    struct RemoteKey {
        const char* key;
        Kind kind;
        /// Read back from the service after a fetch ("DirectInGameOnFirstOpen" is local only).
        bool remote = true;
        Rounding rounding = Rounding::Single;
        /// Smallest value accepted from the service, and whether it is itself excluded.
        double minimum = 0;
        bool minimumExcluded = false;
    };
    /// The local default of `key` that the scene's ConfigData holds, as seeding stores it
    /// (rounded where the key is); nothing for keys whose default lives elsewhere or unknown keys.
    static std::optional<services::DefaultValue> SceneDefault(const std::string& key, const ConfigData& config);
    /// Every remote key, in seeding order.
    static std::span<const RemoteKey> Keys();
    static const RemoteKey* FindKey(const std::string& key);
    /// The order keys are read back after a fetch.
    static std::span<const char* const> ReadBackOrder();

    /// The value to store for `key` from a service value, or nothing (with `problem` set) when
    /// it must be ignored.
    static std::optional<double> CheckRemoteDouble(const RemoteKey& key, const services::ConfigValue& value,
                                                   std::string* problem);

private:
    static bool fetchCompleteRaised_;
};

}  // namespace QuillmoorMonetization::AdsManagement
