#include "engine/core/Trace.h"

#include <cmath>
#include <iostream>

namespace engine {

Trace::Trace() = default;
Trace::~Trace() { Close(); }

bool Trace::OpenFile(const std::string& path) {
    Close();
    if (path == "-") {
        out_ = &std::cout;
        return true;
    }
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!*file) return false;
    file_ = std::move(file);
    out_ = file_.get();
    return true;
}

void Trace::OpenStream(std::ostream* out) {
    Close();
    out_ = out;
}

void Trace::Close() {
    if (out_) out_->flush();
    out_ = nullptr;
    file_.reset();
}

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
    if (out_) {
        // t, frame and kind lead each line so the file reads well; the rest follow.
        nlohmann::ordered_json line;
        line["t"] = record["t"];
        line["frame"] = record["frame"];
        line["kind"] = record["kind"];
        for (auto& [key, value] : record.items())
            if (key != "t" && key != "frame" && key != "kind") line[key] = value;
        *out_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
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
