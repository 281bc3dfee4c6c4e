/*
 * Turns a run into a file of JSON lines and back into a checked Recording, and hashes a content
 * directory. The Recorder writes the header when it opens, input and hash lines while the run
 * goes, and an end line at Close, after which it ignores calls. Load tells the kinds of line apart
 * by their keys, so what the Recorder writes and what Load accepts must change together.
 */
#include "apps/host/Replay.h"

#include <algorithm>
#include <sstream>

#include "engine/core/JsonReader.h"

namespace host {

namespace fs = std::filesystem;

// Files are mixed in the order of their sorted paths relative to contentDir: directory iteration
// has no fixed order, and where the directory lies must not change the result.
std::string HashContent(const fs::path& contentDir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(contentDir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), contentDir));
    std::sort(files.begin(), files.end());
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 1099511628211ull;
        }
    };
    for (const fs::path& f : files) {
        const std::string name = f.generic_string();
        // The size + 1 takes in the terminating zero, which parts the name from the bytes: file
        // "a" holding "bc" and file "ab" holding "c" would otherwise mix the same bytes.
        mix(name.c_str(), name.size() + 1);
        std::ifstream in(contentDir / f, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        mix(data.data(), data.size());
    }
    return StateHash::Hex(h);
}

Json HashLine(const StateHash& hash) {
    Json parts = Json::array();
    for (std::uint64_t p : hash.parts) parts.push_back(StateHash::Hex(p));
    return {{"hash", StateHash::Hex(hash.value)}, {"parts", parts}};
}

std::optional<Recording> Recording::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot be read (missing or not accessible)";
        return std::nullopt;
    }
    Recording r;
    r.file = path;
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) -> std::optional<Recording> {
        if (error) *error = path + ": line " + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        std::string problem;
        auto parsed = engine::ParseJson(line, "", &problem);
        if (!parsed || !parsed->is_object()) return fail("expected one JSON object per line");
        Json j = std::move(*parsed);
        if (number == 1) {
            if (!j.contains("replay") || j["replay"] != 1) return fail("not a recorded session (no \"replay\": 1 header)");
            if (!j.contains("seed") || !j["seed"].is_number_unsigned()) return fail("seed: expected a non-negative integer");
            if (!j.contains("fps") || !j["fps"].is_number_integer() || j["fps"].get<long long>() < 1 ||
                j["fps"].get<long long>() > 1000)
                return fail("fps: expected an integer 1..1000");
            if (j.contains("scenario") && !j["scenario"].is_object() && !j["scenario"].is_null())
                return fail("scenario: expected an object");
            r.header = std::move(j);
            continue;
        }
        // An end line carries no "frame", so it has to be recognized before the frame check below.
        if (j.contains("end")) {
            if (!j["end"].is_number_integer()) return fail("end: expected a frame count");
            r.end = j["end"].get<std::int64_t>();
            continue;
        }
        if (!j.contains("frame") || !j["frame"].is_number_integer() || j["frame"].get<long long>() < 0)
            return fail("frame: expected a non-negative frame count");
        const std::int64_t frame = j["frame"].get<std::int64_t>();
        if (j.contains("hash")) {
            if (!j["hash"].is_string() || !j.contains("parts") || !j["parts"].is_array() ||
                j["parts"].size() != StateHash::kParts.size())
                return fail("a hash line needs \"hash\" and " + std::to_string(StateHash::kParts.size()) + " \"parts\"");
            r.hashes[frame] = std::move(j);
        } else if (j.contains("input") && j["input"].is_string()) {
            // Equal frames are fine, since several inputs can arrive between two frames: 12, 12,
            // 13 passes, while 13, 12 is refused.
            if (!r.inputs.empty() && r.inputs.back()["frame"].get<std::int64_t>() > frame)
                return fail("inputs must be in frame order");
            r.inputs.push_back(std::move(j));
        } else {
            return fail("expected an input, a hash or the end");
        }
    }
    if (number == 0) {
        if (error) *error = path + ": empty (not a recorded session)";
        return std::nullopt;
    }
    return r;
}

// Without an end line the answer comes from the lines there are. An input at frame 70 takes effect
// in the next one, so it counts as 71; with the last hash at 60 the result is 71.
std::int64_t Recording::lastFrame() const {
    if (end) return *end;
    std::int64_t last = 0;
    if (!inputs.empty()) last = inputs.back()["frame"].get<std::int64_t>() + 1;
    if (!hashes.empty()) last = std::max(last, hashes.rbegin()->first);
    return last;
}

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, const Json& header, std::string* error) {
    std::unique_ptr<Recorder> r(new Recorder());
    r->out_.open(path, std::ios::binary | std::ios::trunc);
    if (!r->out_) {
        if (error) *error = path + ": cannot open the recording for writing";
        return nullptr;
    }
    r->Line(header);
    return r;
}

// Writes no end line: a recorder destroyed without Close leaves a file that loads with `end`
// unset.
Recorder::~Recorder() = default;

// dump() without an indent escapes line breaks inside strings, so a record stays on one line, as
// Load's getline needs.
void Recorder::Line(const Json& j) {
    out_ << j.dump() << '\n';
    out_.flush();
}

void Recorder::Input(std::int64_t frame, Json input) {
    if (closed_) return;
    Json line = {{"frame", frame}};
    // The input's keys are copied after "frame" is set, so an input with a "frame" of its own
    // would replace the count given here.
    for (auto& [k, v] : input.items()) line[k] = v;
    Line(line);
}

void Recorder::Hash(std::int64_t frame, const StateHash& hash) {
    if (closed_) return;
    Json line = HashLine(hash);
    line["frame"] = frame;
    Line(line);
}

void Recorder::Close(std::int64_t frames) {
    if (closed_) return;
    Line({{"end", frames}});
    out_.close();
    closed_ = true;
}

}  // namespace host
