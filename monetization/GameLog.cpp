/*
 * Passes finished text to the engine log, one severity per method; the header's templates end
 * here.
 */
#include "monetization/GameLog.h"

#include "engine/core/Log.h"

namespace Debugger {

void GameLog::Log(const std::string& message) { engine::Log::Info(message); }
void GameLog::LogWarning(const std::string& message) { engine::Log::Warning(message); }
void GameLog::LogError(const std::string& message) { engine::Log::Error(message); }

}  // namespace Debugger
