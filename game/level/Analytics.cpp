#include "game/level/Analytics.h"

#include "engine/core/Engine.h"

namespace game::Analytics {

void Design(const std::string& name) {
    if (auto* e = engine::Engine::Current()) e->trace().Write("design", {{"name", name}});
}

void Design(const std::string& name, const engine::Json& fields) {
    if (auto* e = engine::Engine::Current()) e->trace().Write("design", {{"name", name}, {"fields", fields}});
}

}  // namespace game::Analytics
