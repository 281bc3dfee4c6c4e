#include "engine/core/Trace.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/core/FileWrite.h"

namespace engine {

Trace::Trace() = default;
Trace::~Trace() { Close(); }

bool Trace::OpenFile(const std::string& path) {
    Close();
    if (path == "-") {
        out_ = &std::cout;
        return true;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    fd_ = fd;
    return true;
}

void Trace::OpenStream(std::ostream* out) {
    Close();
    out_ = out;
}

void Trace::Close() {
    if (out_) out_->flush();
    out_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

// A value the game held as a float reaches the record as the double nearest to it
// (0.3f -> 0.30000001192092896). The line shows it as the shortest text that reads back as the
// same float instead. A double that is exactly a float but was never one is shown no
// differently, since the text still reads back to the same float.
void ShortenFloats(nlohmann::ordered_json& root) {
    std::vector<nlohmann::ordered_json*> pending{&root};
    while (!pending.empty()) {
        nlohmann::ordered_json* value = pending.back();
        pending.pop_back();
        if (value->is_structured()) {
            for (auto& child : *value) pending.push_back(&child);
        } else if (value->is_number_float()) {
            double d = value->get<double>();
            float f = static_cast<float>(d);
            if (!std::isfinite(d) || static_cast<double>(f) != d) continue;
            char buffer[64];
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, f);
            if (ec != std::errc()) continue;
            *end = '\0';
            *value = std::strtod(buffer, nullptr);
        }
    }
}

}  // namespace

void Trace::Write(std::string_view kind, Json fields) {
    if (!IsOpen()) return;
    Json record = Json::object();
    double t = clock_.realTime ? clock_.realTime() : 0.0;
    record["t"] = std::round(t * 1000.0) / 1000.0;
    record["frame"] = clock_.frame ? clock_.frame() : 0;
    record["kind"] = std::string(kind);
    if (fields.is_object()) {
        for (auto& [key, value] : fields.items()) record[key] = std::move(value);
    }
    if (out_ || fd_ >= 0) {
        // t, frame and kind lead each line so the file reads well; the rest follow.
        nlohmann::ordered_json line;
        line["t"] = record["t"];
        line["frame"] = record["frame"];
        line["kind"] = record["kind"];
        for (auto& [key, value] : record.items())
            if (key != "t" && key != "frame" && key != "kind") line[key] = value;
        ShortenFloats(line);
        std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        text += '\n';
        if (fd_ >= 0) {
            WriteAll(fd_, text);
        } else {
            *out_ << text;
            out_->flush();
        }
    }
    if (keep_) records_.push_back(record);
    // Copy: a listener may add or remove listeners.
    auto listeners = listeners_;
    for (auto& [id, listener] : listeners) listener(record);
}

int Trace::AddListener(Listener listener) {
    int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Trace::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace engine
