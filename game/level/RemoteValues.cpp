/*
 * Holds one shared event, created on the first call.
 */
#include "game/level/RemoteValues.h"

namespace game::RemoteValues {

kit::Event<>& OnFetchComplete() {
    static kit::Event<> event;
    return event;
}

}  // namespace game::RemoteValues
