/*
 * Appends JSON records as lines to one capped file per service. Append drives the rest: it opens
 * the file when out_ is null, rotates it through Close, rename and Open, and keeps size_ in step
 * with what was written.
 */
#include "services/EventLog.h"

#include <system_error>

namespace services {

EventLog::EventLog(std::filesystem::path directory, std::string service, std::uintmax_t capBytes)
    : file_(std::move(directory) / (std::move(service) + ".jsonl")), cap_(capBytes) {}

EventLog::~EventLog() { Close(); }

void EventLog::Close() {
    if (out_) std::fclose(out_);
    out_ = nullptr;
}

bool EventLog::Open(std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    out_ = std::fopen(file_.c_str(), "ab");
    if (!out_) {
        if (error) *error = file_.string() + ": cannot open the event log for appending";
        return false;
    }
    // Appending continues an existing file, so its present size counts toward the cap.
    auto size = std::filesystem::file_size(file_, ec);
    size_ = ec ? 0 : size;
    return true;
}

bool EventLog::Append(const engine::Json& record, std::string* error) {
    std::string line = record.dump() + "\n";
    if (!out_ && !Open(error)) return false;
    // A line may fill the file exactly to the cap; one byte more rotates first. The size_ > 0 test
    // lets a record larger than the cap go whole into an empty file.
    if (size_ > 0 && size_ + line.size() > cap_) {
        Close();
        std::error_code ec;
        std::filesystem::rename(file_, rotatedFile(), ec);
        if (ec) {
            if (error) *error = file_.string() + ": cannot rotate the event log: " + ec.message();
            // Keep appending to the old file rather than dropping records.
        }
        if (!Open(error)) return false;
    }
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::fflush(out_) != 0) {
        if (error) *error = file_.string() + ": write failed";
        Close();
        return false;
    }
    size_ += line.size();
    return true;
}

}  // namespace services
