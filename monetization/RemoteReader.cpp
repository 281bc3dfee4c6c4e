#include "monetization/RemoteReader.h"

#include <cmath>
#include <limits>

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

bool RemoteReader::ReadBool(const std::string& key, bool& target) {
    if (!RemoteData::Instance) return false;
    auto v = RemoteData::Instance->GetValue<BooleanValue>(key);
    if (!v) return false;
    target = v->value;
    return true;
}

bool RemoteReader::ReadDouble(const std::string& key, double& target) {
    if (!RemoteData::Instance) return false;
    auto v = RemoteData::Instance->GetValue<DoubleValue>(key);
    if (!v) return false;
    target = v->value;
    return true;
}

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
