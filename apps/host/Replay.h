#pragma once
// Recorded sessions: what a player (or a scenario) put into a run, frame by frame, so that the
// run can be played again exactly and checked against the state it had.
//
// The file is JSON lines, written as the run goes (a crash keeps what came before it):
//   {"replay": 1, "seed": 7, "fps": 60, "content_hash": "…", "autoplay": false, "scenario": {…}}
//   {"frame": 12, "input": "touch", "id": 0, "phase": "began", "x": 310, "y": 200}
//   {"frame": 60, "hash": "…", "parts": ["…", "…", "…", "…"]}
//   {"end": 361}
// An input line's frame is the frame count when it reached the game: it takes effect in the
// next frame the host runs; "from" names the scenario step it came from, if one did. A hash line is the state after that frame (see StateHash.h); the
// header's scenario is the set-up only (its steps are recorded as inputs).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/host/StateHash.h"

namespace host {

using Json = nlohmann::json;

/// A fingerprint of every file of the content directory (names and bytes), 16 hex digits.
std::string HashContent(const std::filesystem::path& contentDir);

struct Recording {
    std::string file;  // for messages
    Json header;
    std::vector<Json> inputs;  // in file order, each with its "frame"
    std::map<std::int64_t, Json> hashes;  // frame -> hash line
    std::optional<std::int64_t> end;      // the frame count when the recorded run ended

    /// Reads a recording; null with "file: line N: problem" when it is unusable.
    static std::optional<Recording> Load(const std::string& path, std::string* error);
    /// The last frame the recording knows of.
    std::int64_t lastFrame() const;
};

class Recorder {
public:
    /// Creates (truncating) the file and writes the header. Null with a message on failure.
    static std::unique_ptr<Recorder> Open(const std::string& path, const Json& header, std::string* error);
    ~Recorder();
    void Input(std::int64_t frame, Json input);
    void Hash(std::int64_t frame, const StateHash& hash);
    /// Writes the end line and closes; later calls do nothing.
    void Close(std::int64_t frames);

private:
    void Line(const Json& j);
    std::ofstream out_;
    bool closed_ = false;
};

/// The parts of a hash line as hex texts, for comparing with a live hash.
Json HashLine(const StateHash& hash);

}  // namespace host
