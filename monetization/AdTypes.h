#pragma once
// Enumerations of the library's global scope that more than one area of the library uses, and
// the by-name data form of bit-set enumerations.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Reflection.h"

/// Format of an ad.
enum class AdType { Banner, Mrec, Interstitial, Rewarded, AppOpen, NativeAd };
QM_ENUM_NAMES(AdType, "Banner", "Mrec", "Interstitial", "Rewarded", "AppOpen", "NativeAd")

/// AdMob banner width: full-width adaptive, or a 320-wide adaptive banner.
enum class BannerWidth { Full, Half };
QM_ENUM_NAMES(BannerWidth, "Full", "Half")

/// Analytics receivers (a bit set).
enum class SDKType : std::uint32_t { None = 0, GoogleAnalytics = 1, GameAnalytics = 2, AppMetrica = 4 };

namespace QuillmoorMonetization {

/// One named member of a bit-set enumeration. A member may cover several bits.
struct FlagName {
    const char* name;
    std::uint32_t bits;
};

template <class E>
concept FlagEnum = std::is_enum_v<E> && requires(E* e) { FlagNamesOf(e); };

/// True when `set` holds every bit of `flag` (a member covering several bits needs them all).
template <FlagEnum E>
constexpr bool HasFlag(E set, E flag) {
    auto f = static_cast<std::uint32_t>(flag);
    return (static_cast<std::uint32_t>(set) & f) == f;
}
template <FlagEnum E>
constexpr E operator|(E a, E b) {
    return static_cast<E>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

}  // namespace QuillmoorMonetization

using QuillmoorMonetization::operator|;

inline std::span<const QuillmoorMonetization::FlagName> FlagNamesOf(SDKType*) {
    static const QuillmoorMonetization::FlagName names[] = {{"GoogleAnalytics", 1}, {"GameAnalytics", 2}, {"AppMetrica", 4}};
    return names;
}

namespace engine {

/// Bit sets in data: an array of member names (["Firebase", "Adjust"]); an empty array is None.
template <QuillmoorMonetization::FlagEnum E>
struct FieldCodec<E, void> {
    static std::string Name() { return "flags"; }
    static void Read(const Json& j, E& out, LoadContext& ctx, const std::string& path) {
        if (!j.is_array()) return ctx.Error(path, "expected an array of flag names, found " + JsonTypeName(j));
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < j.size(); ++i) {
            bool found = false;
            if (j[i].is_string())
                for (auto& f : FlagNamesOf(static_cast<E*>(nullptr)))
                    if (j[i].get<std::string>() == f.name) bits |= f.bits, found = true;
            if (!found) {
                std::string known;
                for (auto& f : FlagNamesOf(static_cast<E*>(nullptr))) known += (known.empty() ? "" : ", ") + std::string(f.name);
                return ctx.Error(path + "[" + std::to_string(i) + "]", "unknown flag " + j[i].dump() + " (one of: " + known + ")");
            }
        }
        out = static_cast<E>(bits);
    }
    /// Written as the single-bit members it holds, so a composite member reads back the same.
    static Json Write(E v) {
        Json a = Json::array();
        for (auto& f : FlagNamesOf(static_cast<E*>(nullptr)))
            if (f.bits != 0 && (f.bits & (f.bits - 1)) == 0 && (static_cast<std::uint32_t>(v) & f.bits)) a.push_back(f.name);
        return a;
    }
};

}  // namespace engine
