/*
 * Sends each line to spdlog while the console is on and, independently, to the bound trace as a
 * `log` record.
 */
#include "engine/core/Log.h"

#include <spdlog/spdlog.h>

#include "engine/core/Trace.h"

namespace engine::Log {

namespace {
// Not owned: the trace must outlive its binding. BindTrace(nullptr) ends the trace copy.
Trace* g_trace = nullptr;
bool g_console = true;
}  // namespace

void BindTrace(Trace* trace) { g_trace = trace; }
void SetConsole(bool enabled) { g_console = enabled; }

void Write(LogLevel level, std::string_view text) {
    const char* name = level == LogLevel::Info ? "info" : level == LogLevel::Warning ? "warning" : "error";
    if (g_console) {
        switch (level) {
            case LogLevel::Info: spdlog::info("{}", text); break;
            case LogLevel::Warning: spdlog::warn("{}", text); break;
            case LogLevel::Error: spdlog::error("{}", text); break;
        }
    }
    if (g_trace) g_trace->Write("log", {{"level", name}, {"text", std::string(text)}});
}

}  // namespace engine::Log
