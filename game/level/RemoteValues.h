#pragma once
// The remote fetch-complete event as a kit event, for code that listens with kit events. The
// level itself listens to RemoteConfigManager::onRemoteFetchComplete through RemoteReader; the
// live EnemyManager passes each fetch on here.
#include "kit/Event.h"

namespace game::RemoteValues {

/// Raised after RemoteConfigManager::onRemoteFetchComplete while a level runs.
kit::Event<>& OnFetchComplete();

}  // namespace game::RemoteValues
