#pragma once
// Remote tuning as the level reads it: a boolean by key, answered from the remote data store
// with the in-app default when the key has no fetched value. Every read is logged.
#include <string>

#include "kit/Event.h"

namespace game::RemoteValues {

bool GetBool(const std::string& key);
/// Raised when a remote fetch completed; the level re-reads its keys then.
kit::Event<>& OnFetchComplete();

}  // namespace game::RemoteValues
