#pragma once
// Where the host plugs the engine's facilities and the outside-service simulations in. One
// place, so adding a facility touches one file.
#include <string>

#include <nlohmann/json.hpp>

namespace host {

class Host;
struct Scenario;

/// Adds every subsystem and applies the scenario's device, remote and ads settings.
bool AddFacilities(Host& host, const Scenario* scenario, std::string* error);
/// Applies one input (Host::Deliver's form) to the engine's input facilities; false for a kind
/// this build cannot apply.
bool ApplyInput(Host& host, const nlohmann::json& input, const std::string& where);

}  // namespace host
