#pragma once
// Helpers both ad networks share: the SDK's format for a library format, and guards that keep
// an SDK callback from reaching a network that was destroyed or an ad object that was replaced.
#include <memory>
#include <utility>

#include "monetization/AdTypes.h"
#include "services/AdServices.h"

namespace QuillmoorMonetization::AdsManagement::detail {

inline services::AdFormat FormatOf(AdType type) {
    switch (type) {
        case AdType::Banner: return services::AdFormat::Banner;
        case AdType::Mrec: return services::AdFormat::Mrec;
        case AdType::Interstitial: return services::AdFormat::Interstitial;
        case AdType::Rewarded: return services::AdFormat::Rewarded;
        default: return services::AdFormat::AppOpen;
    }
}

/// `fn` runs only while `alive` (the network's token) still exists.
template <class Fn>
auto Guarded(const std::shared_ptr<int>& alive, Fn fn) {
    return [weak = std::weak_ptr<int>(alive), fn = std::move(fn)](auto&&... args) {
        if (weak.expired()) return;
        fn(std::forward<decltype(args)>(args)...);
    };
}

}  // namespace QuillmoorMonetization::AdsManagement::detail
