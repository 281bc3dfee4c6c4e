#pragma once
// Content that passed the start-up check, remembered so that the next start with the very same
// content and the very same program skips building every scene to check it again. A pass is
// remembered under a digest of every content file's bytes and names and of every loaded
// program image's build identity: any change to either misses and the full check runs. Only
// passes are remembered; refused content is checked (and refused) every time.
#include <filesystem>
#include <string>

namespace host {

/// Where passes are remembered: $QM_CACHE_DIR, else $XDG_CACHE_HOME/quillmoor-ops, else
/// $HOME/.cache/quillmoor-ops, each with "checked-content" under it. Empty when the environment
/// names none of them, or QM_CACHE_DIR is "off".
std::filesystem::path CheckedContentDir();

/// The digest the check of `contentDir` is remembered under (hex SHA-256), or empty when it
/// cannot be worked out (a file that cannot be read, a program image without a build id): the
/// check then always runs.
std::string CheckedContentKey(const std::filesystem::path& contentDir);

/// True when `key` was remembered as passed in `dir`.
bool ContentCheckedBefore(const std::filesystem::path& dir, const std::string& key);

/// Remembers a pass (best effort: a cache place that cannot be written only costs the next
/// start its check). Keeps the directory to the most recent few dozen passes.
void RememberContentChecked(const std::filesystem::path& dir, const std::string& key);

}  // namespace host
