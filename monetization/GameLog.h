#pragma once
// A thin facade over the platform log (engine::Log: spdlog and the trace's `log` records).
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "monetization/DataValue.h"

namespace engine {
class GameObject;
}

namespace Debugger {

/// The text of a loggable value: strings as they are, numbers in their shortest form, booleans
/// as true/false, other types through operator<<.
template <class T>
std::string ToText(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_arithmetic_v<T>) {
        return FormatNumber(static_cast<double>(value));
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

class GameLog {
public:
    static void Log(const std::string& message);
    template <class T>
    static void Log(const T& message) { Log(ToText(message)); }
    /// `context` names the scene object the message concerns; it does not change the text.
    template <class T>
    static void Log(const T& message, const engine::GameObject* context) { Log(ToText(message)); }

    static void LogWarning(const std::string& message);

    static void LogError(const std::string& message);
    template <class T>
    static void LogError(const T& message) { LogError(ToText(message)); }
    template <class T>
    static void LogError(const T& message, const engine::GameObject* context) { LogError(ToText(message)); }
};

}  // namespace Debugger
