#pragma once
// Small device questions (network reachability, memory size), the one stored flag of the first
// app-open ad, AdMob's published test ad units, debug toasts, consent forwarding to Firebase
// Analytics and Adjust, and the string and enumeration helpers used to build analytics names.
// Main thread only; every device or service question names the engine it asks. No state apart
// from the stored key ShowAppOpenAfterwards and the running ads manager's debug settings.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Reflection.h"
#include "monetization/AdTypes.h"
#include "monetization/GameLog.h"

namespace QuillmoorMonetization {

namespace AdsManagement {
class AdsSetting;
}

class QM_Extensions {
public:
    /// True when `engine`'s device reports any network reachability. No request is made.
    static bool InternetAvailable(engine::Engine& engine);
    /// Whether "ShowAppOpenAfterwards" is stored in `engine`'s preferences; when it is not,
    /// stores it (1) and answers false. So the first read of an installation is false and every
    /// later one true. False without storage.
    static bool ShowAppOpenAfterwards(engine::Engine& engine);
    /// AdMob's published test unit for the format; nothing for an undeclared value.
    static std::optional<std::string> GetAdmobTestID(AdType type);

    /// Platform of `engine`'s device (its device facts when it has them, else the build target).
    static bool IOSPlatform(engine::Engine& engine);
    static bool AndroidPlatform(engine::Engine& engine);
    static bool EditorPlatform(engine::Engine& engine);
    static bool NotEditor(engine::Engine& engine) { return !EditorPlatform(engine); }

    /// The settings of the running ads manager and the engine it runs in, for LogDebug. The ads
    /// manager sets them when it wakes and clears them (null, null) when it is destroyed.
    static void SetAdsSettings(const AdsManagement::AdsSetting* settings, engine::Engine* engine);
    static const AdsManagement::AdsSetting* adsSettings();

    /// Shows the message as a toast on the ads manager's device when its settings have both
    /// debugLogs and showDebugOnToast; otherwise nothing. Never writes to the log.
    template <class T>
    static void LogDebug(const T& message) { LogDebugText(Debugger::ToText(message)); }
    /// Accepts an error message and produces no output.
    template <class T>
    static void LogError(const T&) {}

    /// A short toast on `engine`'s device (trace `toast`); nothing when it has no device.
    static void ShowAndroidToast(engine::Engine& engine, const std::string& message, bool logOnDebug = false);

    /// One consent update to `engine`'s Firebase Analytics: analytics storage, ad storage, ad
    /// user data and ad personalization, all granted when `ad_Personalization` is '1', else all
    /// denied. Nothing without outside services.
    static void SendFirebaseConsentDetail(engine::Engine& engine, char ad_Personalization);
    /// One Adjust partner-sharing record for "google_dma": "eea" = isEurArea as given,
    /// "ad_personalization" and "ad_user_data" = "1" for '1', else "0". The overall state is
    /// left unset.
    static void UpdateAdjustConsentOptions(engine::Engine& engine, const std::string& isEurArea, char isAdsPersonalized,
                                           char isAdUserData);

    /// Device memory in GB, rounded up to tenths (3800 MB: 3.8; 2048 MB: 2.0; 2049 MB: 2.1).
    static float RamSize(engine::Engine& engine);
    static float RamSizeFromMegabytes(long long megabytes);

    /// `input` with its first character lower-cased / upper-cased (ASCII letters; other
    /// characters unchanged). An empty input stays empty.
    static std::string FirstLetterSmall(std::string_view input);
    static std::string FirstLetterCapital(std::string_view input);

    /// "{key : value, key : value}" in enumeration order; "{}" when empty. Strings without quotes,
    /// null as empty text, other values as JSON text.
    using Dictionary = std::vector<std::pair<std::string, engine::Json>>;
    static std::string DictionaryToString(const Dictionary& dictionary);
    static std::string DictionaryToString(const nlohmann::ordered_json& object);
    static std::string DictionaryToString(const engine::Json& object);

    /// Position of `value` among the declared members (sorted by value); -1 when undeclared.
    template <engine::NamedEnum T>
    static int EnumIndex(T value) {
        auto count = EnumNamesOf(static_cast<T*>(nullptr)).size();
        auto i = static_cast<long long>(value);
        return i >= 0 && static_cast<std::size_t>(i) < count ? static_cast<int>(i) : -1;
    }

private:
    static void LogDebugText(const std::string& text);
};

}  // namespace QuillmoorMonetization
