#include "monetization/RemoteReader.h"

#include <cmath>
#include <limits>
#include <variant>

#include "monetization/RemoteConfigManager.h"
#include "monetization/RemoteData.h"

namespace QuillmoorMonetization {

using AdsManagement::RemoteConfigManager;

void RemoteReader::Enable() {
    if (listener_) return;
    listener_ = RemoteConfigManager::onRemoteFetchComplete.Add([this] { Read(); });
}

void RemoteReader::Disable() {
    if (!listener_) return;
    RemoteConfigManager::onRemoteFetchComplete.Remove(listener_);
    listener_ = 0;
}

namespace {

// The one rule of every remote read: the store's value once the key is in it (seeded at start-up,
// replaced by a fetch); before that the scene's default for the key, as seeding will store it;
// without a store, nothing (the caller's value stays).
template <class Value, class T>
bool ReadStored(const std::string& key, T& target) {
    RemoteData* store = RemoteData::Instance;
    if (!store) return false;
    if (store->FetchedData.count(key)) {
        auto v = store->GetValue<Value>(key);  // another kind warns
        if (!v) return false;
        target = v->value;
        return true;
    }
    auto local = RemoteConfigManager::SceneDefault(key, store->ConfigData);
    if (!local || !std::holds_alternative<T>(*local)) return false;
    target = std::get<T>(*local);
    return true;
}

}  // namespace

bool RemoteReader::ReadBool(const std::string& key, bool& target) { return ReadStored<BooleanValue>(key, target); }

bool RemoteReader::ReadDouble(const std::string& key, double& target) { return ReadStored<DoubleValue>(key, target); }

bool RemoteReader::ReadFloat(const std::string& key, float& target) {
    double d = target;
    if (!ReadDouble(key, d)) return false;
    target = static_cast<float>(d);
    return true;
}

bool RemoteReader::ReadInt(const std::string& key, int& target) {
    double d = 0;
    if (!ReadDouble(key, d)) return false;
    if (!std::isfinite(d) || std::trunc(d) < std::numeric_limits<int>::min() ||
        std::trunc(d) > std::numeric_limits<int>::max())
        return false;
    target = static_cast<int>(std::trunc(d));
    return true;
}

}  // namespace QuillmoorMonetization
