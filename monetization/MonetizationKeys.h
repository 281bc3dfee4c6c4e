#pragma once
// The preference-store keys the monetization library reads and writes itself: name, type and
// default in one place. The library cannot see the game, so these are its own rows; the game's
// key table (game::StoredKeys) takes its rows for these keys from here, so each name and default
// exists once. Code reads and writes them only through these functions:
//
//     if (!MonetizationKeys::Has(engine(), MonetizationKeys::ShowAppOpenAfterwards)) ...
//
// Unlike the game's table, a write without a store is dropped silently: the library runs in
// engines without storage (tools, some tests) and has never logged there.
#include <string>
#include <string_view>

namespace engine {
class Engine;
class Prefs;
}

namespace QuillmoorMonetization::MonetizationKeys {

struct IntKey {
    const char* name;
    int defaultValue;
};
struct StringKey {
    const char* name;
    const char* defaultValue;
};
/// A key whose presence is the whole value (written as int 1).
struct PresenceKey {
    const char* name;
};

/// Present after the first query of QM_Extensions::ShowAppOpenAfterwards.
inline constexpr PresenceKey ShowAppOpenAfterwards{"ShowAppOpenAfterwards"};
/// 1 once the first interstitial waiting gap has elapsed.
inline constexpr IntKey InterGapOver{"InterGapOver", 0};
/// 1 once the advertising consent flow has finished.
inline constexpr IntKey ConsentAcquired{"ConsentAcquired", 0};
/// The consent platform's purpose string ('1' per granted purpose) and whether GDPR applies;
/// written by the consent flow, read when consent is forwarded.
inline constexpr StringKey IABTCF_PurposeConsents{"IABTCF_PurposeConsents", ""};
inline constexpr IntKey IABTCF_gdprApplies{"IABTCF_gdprApplies", 0};
/// Sessions started, seconds played and currency transactions since installation.
inline constexpr IntKey SessionCount{"SessionCount", 0};
inline constexpr IntKey TotalPlayTime{"TotalPlayTime", 0};
inline constexpr IntKey UserTransactionCountSoFar{"UserTransactionCountSoFar", 0};
/// Present once the first-launch analytics have been sent.
inline constexpr PresenceKey FirstTime_QM_EventsTrackerRun{"FirstTime_QM_EventsTrackerRun"};
inline constexpr StringKey InstallSource{"InstallSource", "undefined"};

/// The engine's preference store; null when the engine has no storage.
engine::Prefs* Store(engine::Engine& engine);
/// Reads with the key's default; without a store, the default.
int Get(engine::Engine& engine, const IntKey& key);
std::string Get(engine::Engine& engine, const StringKey& key);
bool Has(engine::Engine& engine, const PresenceKey& key);
/// Writes at once; without a store, nothing.
void Set(engine::Engine& engine, const IntKey& key, int value);
void Set(engine::Engine& engine, const StringKey& key, std::string_view value);
void Mark(engine::Engine& engine, const PresenceKey& key);
/// A key whose name comes from data (the ads settings' analytics preference names), with the
/// caller's default; without a store, the default.
int GetNamed(engine::Engine& engine, std::string_view name, int defaultValue);

}  // namespace QuillmoorMonetization::MonetizationKeys
