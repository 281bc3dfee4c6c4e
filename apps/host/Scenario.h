#pragma once
// Scenario files of the headless runner: a JSON object whose keys set up a run and script it.
// Parsing is strict: an unknown key, step kind or wrong type is an error naming the file and
// the place in it, so a typo never passes silently.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Calls.h"

namespace host {

using Json = nlohmann::json;

struct ScenarioStep {
    double at = 0;        // real seconds since the start
    std::string kind;     // call, press, release, touch, tap, key, app
    std::string target;   // Type.Operation, button name, object name, key name, pause/resume
    Json args = Json::array();  // call arguments
    engine::CallName call;      // call: the target read as [ObjectName/]Type.Operation
    Json touch;           // touch: {"id", "phase", "x", "y"}
    std::string state;    // key: down/up
    std::string where;    // "steps[3]" for messages
};

/// The longest run a scenario or --max-seconds may ask for (about 11 days of real time): the
/// frame count must stay a plain number.
inline constexpr double kMaxRunSeconds = 1e6;

struct ScenarioUntil {
    std::optional<double> seconds;
    std::string traceKind;
    std::string traceName;
};

struct Scenario {
    std::string file;  // for messages
    Json source;       // the parsed file, as written
    std::optional<std::uint64_t> seed;
    std::optional<int> fps;
    Json startScene;   // null, index or name
    Json device;       // object or null
    Json prefs;        // object or null
    Json files;        // object or null
    Json remote;       // object or null
    Json ads;          // object or null
    bool autoplay = false;
    std::vector<ScenarioStep> steps;
    ScenarioUntil until;
};

/// Parses scenario text. On error returns nullopt and sets `error` to "file: place: problem".
std::optional<Scenario> ParseScenario(const std::string& text, const std::string& file, std::string* error);
/// Reads and parses a scenario file.
std::optional<Scenario> LoadScenario(const std::string& path, std::string* error);

}  // namespace host
