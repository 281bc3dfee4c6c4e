#pragma once
// Diagnostic lines of the game and the engine: to spdlog and to the trace (`log` records).
#include <string>
#include <string_view>

namespace engine {

class Trace;

enum class LogLevel { Info, Warning, Error };

namespace Log {
/// Where lines go besides spdlog; the engine binds its trace here while it runs.
void BindTrace(Trace* trace);
void Write(LogLevel level, std::string_view text);
inline void Info(std::string_view text) { Write(LogLevel::Info, text); }
inline void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
inline void Error(std::string_view text) { Write(LogLevel::Error, text); }
/// Silences the console copy (tests and the runner keep the trace copy).
void SetConsole(bool enabled);
}  // namespace Log

}  // namespace engine
