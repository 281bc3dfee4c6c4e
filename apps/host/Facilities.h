#pragma once
// Where the host plugs the engine's facilities and the outside-service simulations in. One
// place, so adding a facility touches one file.
#include <string>

namespace host {

class Host;
struct Scenario;
struct ScenarioStep;

/// Adds every subsystem and applies the scenario's device, remote and ads settings.
bool AddFacilities(Host& host, const Scenario* scenario, std::string* error);
/// Applies press, release, touch, tap and key steps; false when the step kind has no facility.
bool ApplyInputStep(Host& host, const ScenarioStep& step, const std::string& where);

}  // namespace host
