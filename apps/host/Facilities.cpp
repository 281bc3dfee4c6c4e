#include "apps/host/Facilities.h"

#include "apps/host/Host.h"

namespace host {

void RegisterAllTypes() {}

bool AddFacilities(Host& host, const Scenario* scenario, std::string* error) { return true; }

bool ApplyInputStep(Host& host, const ScenarioStep& step, const std::string& where) { return false; }

}  // namespace host
