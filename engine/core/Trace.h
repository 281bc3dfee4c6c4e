#pragma once
// The trace: one JSON object per line, in the order things happened. Every record carries `t`
// (real seconds since start, to the millisecond), `frame` and `kind`; the rest are the record's
// own fields. Writing to a closed trace costs a branch.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

using Json = nlohmann::json;

class Trace {
public:
    /// Where `t` and `frame` come from; the engine sets it.
    struct Clock {
        std::function<double()> realTime;
        std::function<std::int64_t()> frame;
    };

    Trace();
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    /// Sends records to a file ("-" is standard output). Returns false when it cannot be opened.
    /// Each record reaches the file whole, in one write, before Write returns, so a crash at any
    /// moment leaves every earlier record complete and no record cut.
    bool OpenFile(const std::string& path);
    /// Sends records to a stream owned by the caller.
    void OpenStream(std::ostream* out);
    /// Keeps records in memory too (tests read them with `Records`).
    void KeepInMemory(bool keep) { keep_ = keep; }
    void Close();
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    bool IsOpen() const { return out_ != nullptr || fd_ >= 0 || keep_ || !listeners_.empty(); }

    /// Writes one record; `fields` must be a JSON object (or null for none).
    void Write(std::string_view kind, Json fields = nullptr);

    /// Called after each record is written, with the complete record.
    using Listener = std::function<void(const Json& record)>;
    int AddListener(Listener listener);
    void RemoveListener(int id);

    const std::vector<Json>& Records() const { return records_; }
    void ClearRecords() { records_.clear(); }

private:
    Clock clock_;
    int fd_ = -1;
    std::ostream* out_ = nullptr;
    bool keep_ = false;
    std::vector<Json> records_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

}  // namespace engine
