#include "apps/host/Facilities.h"

#include <filesystem>

#include "apps/host/Host.h"
#include "engine/navigation/Navigation.h"
#include "game/pool/PoolManager.h"

namespace host {

void RegisterAllTypes() {
    engine::RegisterNavigationTypes();
    game::RegisterPoolTypes();
}

bool AddFacilities(Host& host, const Scenario* scenario, std::string* error) {
    engine::Engine& e = host.engine();
    engine::NavigationOptions nav;
    // Built meshes are a cache, not saved progress: they live outside the data directory.
    nav.cache.directory = (std::filesystem::temp_directory_path() / "quillmoor-navcache").string();
    e.AddSubsystem<engine::NavigationSystem>(e, nav);
    return true;
}

bool ApplyInputStep(Host& host, const ScenarioStep& step, const std::string& where) { return false; }

}  // namespace host
