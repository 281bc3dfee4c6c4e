#pragma once
// The preference store: int, float and string values under case-sensitive keys, kept in one
// file of the persistent data directory. Every write is its own committed transaction before
// the call returns, so a value that a Set call reported as stored survives the process being
// killed the next instant. Writes that only make sense together go in one Transaction: after a
// crash the file holds all of them or none. Reads come from an in-memory copy (write-through), so they cost a
// hash lookup and never touch the disk.
//
// One thread: a Prefs object is used from the thread that owns it. Two launches of one
// installation may open the same file one after the other; two live processes writing the
// same file at once are not kept in sync (each serves reads from its own copy).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Trace;

struct PrefsOptions {
    /// How far a committed write is pushed before Set returns.
    enum class Sync {
        /// The write is in the operating system's hands (survives the process being killed,
        /// not necessarily a power cut; the file stays consistent either way). No fsync per
        /// write, so writing every frame is affordable.
        Normal,
        /// The write is flushed to the device (fsync) before Set returns: survives a power cut,
        /// at the price of one flush per write. The store keeps its file to itself while open:
        /// another process's Open waits for it to close (up to 5 s, then fails naming the file).
        Full,
    };
    Sync sync = Sync::Normal;
};

class Prefs {
public:
    /// Opens (creating if missing, with its parent directories) the store at `file`. On failure
    /// returns null and, when `error` is given, a message that names the file and the problem
    /// (for example a file that is not a store at all). A failed open never deletes or changes
    /// the file.
    static std::unique_ptr<Prefs> Open(const std::filesystem::path& file, Trace* trace,
                                       std::string* error, const PrefsOptions& options = {});
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    /// The stored value, or `defaultValue` when the key is absent or holds another type.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

    /// Stores the value (replacing one of any type under the key) and traces a `pref` record.
    /// Returns false when the disk write failed: the value is then still visible to reads in
    /// this run but will not survive a restart, and `LastError` says why (a `log` error record
    /// is traced too). The next Set of that key writes to disk again, even with the same value.
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    /// Removes the key if present. Returns false only when the disk write failed.
    bool DeleteKey(std::string_view key);
    /// Removes every key. Returns false only when the disk write failed.
    bool DeleteAll();

    /// Runs `writes` (Set and Delete calls on this store) as one transaction, committed when it
    /// returns: after a crash at any moment the file holds every one of those writes or none.
    /// Reads inside see the new values. Returns false when any of the writes or the commit
    /// failed: then none of them is on disk, the values stay visible in this run, and the next
    /// write of each such key goes to disk again. A transaction inside a transaction joins it.
    /// An exception from `writes` rolls the disk back and propagates. The trace shows a `store`
    /// record with op "begin" before the writes and "commit" or "rollback" after them.
    bool Transaction(const std::function<void()>& writes);

    /// Where writes and problems are traced from now on (null: nowhere).
    void SetTrace(Trace* trace);

    std::size_t Count() const;
    /// Every stored key with its type and value as text ("int 5", "float 0.5", "string abc"),
    /// sorted by key: what state hashes and dumps compare.
    std::vector<std::pair<std::string, std::string>> Snapshot() const;
    const std::filesystem::path& File() const;
    /// The message of the last failed write; empty when none failed.
    const std::string& LastError() const;

    struct Impl;

private:
    explicit Prefs(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
