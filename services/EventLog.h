#pragma once
// A durable local log of what an analytics service accepted: one JSON object per line, one file
// per service under `analytics/` in the data directory, so an upload pipeline can ingest it
// later. Every record is flushed to the operating system before Append returns (a crash loses
// at most the line being written, never an earlier one). When a file would grow past its cap it
// is renamed to "<name>.1" (replacing the previous one) and a new file is started, so the log
// never holds more than about twice the cap.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/Reflection.h"

namespace services {

class EventLog {
public:
    /// Logs into `directory` / (`service` + ".jsonl"). Nothing is opened until the first record.
    EventLog(std::filesystem::path directory, std::string service, std::uintmax_t capBytes = kDefaultCap);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    static constexpr std::uintmax_t kDefaultCap = 4u << 20;

    /// Appends one record as a line. False when the file cannot be opened or written; `error`
    /// then names the file (the record is lost for the log, never for the trace).
    bool Append(const engine::Json& record, std::string* error = nullptr);

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path rotatedFile() const { return file_.string() + ".1"; }
    std::uintmax_t capBytes() const { return cap_; }

private:
    bool Open(std::string* error);
    void Close();
    std::filesystem::path file_;
    std::uintmax_t cap_;
    std::FILE* out_ = nullptr;
    std::uintmax_t size_ = 0;
};

}  // namespace services
