#pragma once
// The content check: everything the game reads from the content directory, loaded the way the
// runner loads it, with every problem reported (the runner stops at the first).
#include <filesystem>
#include <string>
#include <vector>

namespace content {

/// Every problem of the content under `dir`, one line each: "file: JSON path: what is wrong".
/// Empty when the content is clean.
std::vector<std::string> CheckContent(const std::filesystem::path& dir);

}  // namespace content
