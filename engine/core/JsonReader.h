#pragma once
// The one way data text becomes JSON. Every reader of files, scenarios, stored records and
// server bodies goes through ParseJson, so they share the same rules and the same wording:
//
//   - a number beyond double range is an error naming its line and column, never an exception
//     or an infinity;
//   - nesting is bounded (kMaxJsonDepth arrays/objects inside each other) and the document is
//     built without recursion, so no input can run the stack out;
//   - errors read "<shown name>: line L, column C: <problem>", on one line.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

using Json = nlohmann::json;

/// Deepest nesting of arrays and objects that data may use.
inline constexpr int kMaxJsonDepth = 256;

/// Parses `text`. On failure returns nullopt and sets `error` (when given) to
/// "<shownName>: line L, column C: <problem>".
std::optional<Json> ParseJson(std::string_view text, std::string_view shownName, std::string* error,
                              int maxDepth = kMaxJsonDepth);

/// Text from data made fit for one log line: control characters (newlines included) are shown
/// as escapes and anything past `maxBytes` is cut with "...", so an error line stays one line of
/// readable length whatever the input held.
std::string QuoteForLog(std::string_view text, std::size_t maxBytes = 80);

}  // namespace engine
