#include "engine/storage/Prefs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include <sqlite3.h>

#include "engine/core/Reflection.h"
#include "engine/core/Trace.h"

namespace engine {
namespace {

using Value = std::variant<int, float, std::string>;

// Heterogeneous lookup, so reads by string_view don't allocate.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
struct KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

constexpr const char* kTypeInt = "int";
constexpr const char* kTypeFloat = "float";
constexpr const char* kTypeString = "string";

// The trace shows a float as the shortest decimal that reads back as the same float (0.15, not
// 0.15000000596046448), so traces compare with the values the game wrote.
Json FloatForTrace(float value) {
    if (!std::isfinite(value)) return nullptr;
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return static_cast<double>(value);
    *end = '\0';
    return std::strtod(buffer, nullptr);
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { Finalize(); }
    void Finalize() {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
};

// Resets a statement when a use of it ends, whatever the outcome.
struct ResetOnExit {
    sqlite3_stmt* stmt;
    ~ResetOnExit() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

}  // namespace

struct Prefs::Impl {
    std::filesystem::path file;
    Trace* trace = nullptr;
    sqlite3* db = nullptr;
    Statement upsert;
    Statement remove;
    Statement removeAll;
    std::unordered_map<std::string, Value, KeyHash, KeyEqual> values;
    // Keys whose last disk write failed: the file may not hold what `values` says, so the next
    // write of such a key goes to disk even when it asks for the value already in memory.
    std::unordered_set<std::string, KeyHash, KeyEqual> unsaved;
    std::string lastError;
    // While a transaction is open: the keys it wrote, and whether any write of it failed.
    bool inTransaction = false;
    bool transactionFailed = false;
    std::unordered_set<std::string, KeyHash, KeyEqual> transactionKeys;

    ~Impl() {
        // Statements first: a connection with live statements does not close.
        upsert.Finalize();
        remove.Finalize();
        removeAll.Finalize();
        if (db) sqlite3_close_v2(db);
    }

    std::string Describe(std::string_view what) const {
        std::string message = "preference store '" + file.string() + "': " + std::string(what);
        if (db) {
            message += ": ";
            message += sqlite3_errmsg(db);
        }
        return message;
    }

    bool Exec(const char* sql, std::string* error) {
        char* message = nullptr;
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            if (error) {
                *error = "preference store '" + file.string() + "': " + sql + ": " +
                         (message ? message : sqlite3_errstr(rc));
            }
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    bool Prepare(const char* sql, Statement* out, std::string* error) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &out->stmt, nullptr) !=
            SQLITE_OK) {
            if (error) *error = Describe(std::string("cannot prepare \"") + sql + "\"");
            return false;
        }
        return true;
    }

    void Warn(const std::string& text) {
        if (trace) trace->Write("log", {{"level", "warning"}, {"text", text}});
    }

    bool Failed(std::string_view what) {
        lastError = Describe(what);
        if (trace) trace->Write("log", {{"level", "error"}, {"text", lastError}});
        return false;
    }

    bool Load(std::string* error) {
        Statement select;
        if (!Prepare("SELECT key, type, value FROM prefs", &select, error)) return false;
        int rc;
        while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
            const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 0));
            std::string key(keyText ? keyText : "", sqlite3_column_bytes(select.stmt, 0));
            const auto* typeText = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 1));
            std::string_view type = typeText ? typeText : "";
            int storage = sqlite3_column_type(select.stmt, 2);
            if (type == kTypeInt && storage == SQLITE_INTEGER) {
                sqlite3_int64 v = sqlite3_column_int64(select.stmt, 2);
                if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
                    values[key] = static_cast<int>(v);
                    continue;
                }
            } else if (type == kTypeFloat && (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)) {
                // An infinity is stored as one; a finite value beyond float range was never a
                // float this store wrote.
                double v = sqlite3_column_double(select.stmt, 2);
                float f = 0;
                if (std::isinf(v) || NumberToFloat(v, f)) {
                    values[key] = std::isinf(v) ? static_cast<float>(v) : f;
                    continue;
                }
            } else if (type == kTypeFloat && storage == SQLITE_NULL) {
                // SQLite keeps a NaN as NULL.
                values[key] = std::numeric_limits<float>::quiet_NaN();
                continue;
            } else if (type == kTypeString && storage == SQLITE_TEXT) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 2));
                values[key] = std::string(text ? text : "", sqlite3_column_bytes(select.stmt, 2));
                continue;
            }
            // A row no version of this store writes: leave it on disk, serve the default.
            Warn("preference store '" + file.string() + "': key '" + key +
                 "' has an unreadable value of type '" + std::string(type) + "'; it reads as absent");
        }
        if (rc != SQLITE_DONE) {
            if (error) *error = Describe("cannot read the stored values");
            return false;
        }
        return true;
    }

    // Binds the key to ?1, the type to ?2, and lets `bindValue` bind ?3.
    template <typename BindValue>
    bool Write(std::string_view key, const char* type, BindValue bindValue) {
        sqlite3_stmt* stmt = upsert.stmt;
        ResetOnExit reset{stmt};
        if (sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC) !=
                SQLITE_OK ||
            sqlite3_bind_text(stmt, 2, type, -1, SQLITE_STATIC) != SQLITE_OK ||
            bindValue(stmt) != SQLITE_OK) {
            return Failed("cannot store key '" + std::string(key) + "'");
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            return Failed("cannot store key '" + std::string(key) + "'");
        }
        return true;
    }

    // Records whether the disk now holds what memory says for `key`.
    bool Saved(std::string_view key, bool stored) {
        if (inTransaction) {
            // Not on disk until the commit: keep the key unsaved so a repeated write of the same
            // value inside the transaction still writes, and settle it at the commit.
            transactionKeys.emplace(key);
            if (!stored) transactionFailed = true;
            unsaved.emplace(key);
            return stored;
        }
        if (stored) {
            if (auto it = unsaved.find(key); it != unsaved.end()) unsaved.erase(it);
        } else {
            unsaved.emplace(key);
        }
        return stored;
    }

    // Stores `value` in memory, then on disk unless it is already stored as it is (a game may
    // write the same value every frame).
    template <typename T, typename BindValue>
    bool Set(std::string_view key, T value, const char* type, Json traced, BindValue bindValue) {
        // Traced once the write is on disk (or known to be there), so every traced write is one a
        // crash cannot take back.
        auto record = [&] {
            if (trace) trace->Write("pref", {{"key", std::string(key)}, {"type", type}, {"value", std::move(traced)}});
        };
        auto found = values.find(key);
        if (found != values.end() && unsaved.find(key) == unsaved.end()) {
            if (const T* current = std::get_if<T>(&found->second);
                current && SameValue(*current, value)) {
                record();
                return true;
            }
        }
        bool stored = Saved(key, Write(key, type, bindValue));
        record();
        if (found != values.end()) {
            found->second = std::move(value);
        } else {
            values.emplace(std::string(key), std::move(value));
        }
        return stored;
    }

    template <typename T>
    static bool SameValue(const T& a, const T& b) {
        if constexpr (std::is_same_v<T, float>) {
            // Bitwise, so 0.0 and -0.0 stay distinct and a NaN compares equal to itself.
            return std::memcmp(&a, &b, sizeof a) == 0;
        } else {
            return a == b;
        }
    }

    template <typename T>
    const T* Find(std::string_view key) const {
        auto found = values.find(key);
        return found == values.end() ? nullptr : std::get_if<T>(&found->second);
    }
};

Prefs::Prefs(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Prefs::~Prefs() = default;

std::unique_ptr<Prefs> Prefs::Open(const std::filesystem::path& file, Trace* trace,
                                   std::string* error, const PrefsOptions& options) {
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    impl->trace = trace;

    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            if (error) {
                *error = "preference store '" + file.string() + "': cannot create its directory: " +
                         ec.message();
            }
            return nullptr;
        }
    }
    if (std::filesystem::is_directory(file, ec)) {
        if (error) *error = "preference store '" + file.string() + "': is a directory";
        return nullptr;
    }

    int rc = sqlite3_open_v2(file.c_str(), &impl->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = impl->Describe("cannot open");
        return nullptr;
    }
    sqlite3_extended_result_codes(impl->db, 1);
    // A second launch may start while the first is still closing the file.
    sqlite3_busy_timeout(impl->db, 5000);
    const bool flushed = options.sync == PrefsOptions::Sync::Full;
    if (flushed) {
        // A flushed write should cost the disk's one flush and little else. Holding the file's
        // lock for the whole session keeps the log's index in this process's memory, so a
        // commit takes no shared-memory locks (six fcntl calls each); a second process waits
        // for the first to close, as two live writers were never kept in sync anyway. Small
        // pages make a one-key commit a 1 KiB log frame that mostly fits one disk block, where
        // a 4 KiB page's frame (page plus header) always dirties two; they apply to a new file
        // only, an existing one keeps its page size.
        if (!impl->Exec("PRAGMA locking_mode=EXCLUSIVE", error) || !impl->Exec("PRAGMA page_size=1024", error)) {
            return nullptr;
        }
    }

    // The first statement reads the file header: a file that is not a database fails here.
    // Whatever is there is checked before anything is written, so a failed open leaves the file
    // as it was (switching to write-ahead logging rewrites the header).
    {
        Statement schema;
        if (!impl->Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", &schema,
                           error) ||
            sqlite3_step(schema.stmt) != SQLITE_ROW) {
            if (error) *error = impl->Describe("cannot open");
            return nullptr;
        }
        if (sqlite3_column_int(schema.stmt, 0) > 0) {
            Statement columns;
            if (!impl->Prepare("SELECT key, type, value FROM prefs LIMIT 0", &columns, nullptr)) {
                if (error) *error = impl->Describe("is not a preference store (its prefs table has other columns)");
                return nullptr;
            }
        }
    }
    {
        Statement journal;
        if (!impl->Prepare("PRAGMA journal_mode=WAL", &journal, error)) return nullptr;
        if (sqlite3_step(journal.stmt) != SQLITE_ROW) {
            if (error) *error = impl->Describe("cannot open");
            return nullptr;
        }
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(journal.stmt, 0));
        if (!mode || std::string_view(mode) != "wal") {
            if (error) {
                *error = "preference store '" + file.string() +
                         "': cannot switch to write-ahead logging (journal mode is '" +
                         (mode ? mode : "") + "')";
            }
            return nullptr;
        }
    }
    if (!impl->Exec(flushed ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", error)) return nullptr;
    if (flushed) {
        // A commit that grows the log makes its flush wait for a file-system journal commit as
        // well as the data; a log that is checkpointed and restarted early is rewritten in place,
        // so each flush is just the written frame (half the cost over a launch's first thousand
        // writes). The log is kept to about 256 KiB: 256 one-key writes between checkpoints
        // with small pages, 64 in a file made with 4 KiB pages.
        Statement pageSize;
        if (!impl->Prepare("PRAGMA page_size", &pageSize, error)) return nullptr;
        const int page = sqlite3_step(pageSize.stmt) == SQLITE_ROW ? sqlite3_column_int(pageSize.stmt, 0) : 0;
        const std::string checkpoint =
            "PRAGMA wal_autocheckpoint=" + std::to_string(std::max(16, (256 * 1024) / std::max(page, 512)));
        if (!impl->Exec(checkpoint.c_str(), error)) return nullptr;
    }
    if (!impl->Exec("CREATE TABLE IF NOT EXISTS prefs("
                    "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID",
                    error)) {
        return nullptr;
    }
    if (!impl->Prepare("INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                       &impl->upsert, error) ||
        !impl->Prepare("DELETE FROM prefs WHERE key = ?1", &impl->remove, error) ||
        !impl->Prepare("DELETE FROM prefs", &impl->removeAll, error)) {
        return nullptr;
    }
    if (!impl->Load(error)) return nullptr;
    return std::unique_ptr<Prefs>(new Prefs(std::move(impl)));
}

int Prefs::GetInt(std::string_view key, int defaultValue) const {
    const int* value = impl_->Find<int>(key);
    return value ? *value : defaultValue;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) const {
    const float* value = impl_->Find<float>(key);
    return value ? *value : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) const {
    const std::string* value = impl_->Find<std::string>(key);
    return value ? *value : std::string(defaultValue);
}

bool Prefs::SetInt(std::string_view key, int value) {
    return impl_->Set(key, value, kTypeInt, Json(value),
                      [value](sqlite3_stmt* stmt) { return sqlite3_bind_int(stmt, 3, value); });
}

bool Prefs::SetFloat(std::string_view key, float value) {
    return impl_->Set(key, value, kTypeFloat, FloatForTrace(value), [value](sqlite3_stmt* stmt) {
        return sqlite3_bind_double(stmt, 3, static_cast<double>(value));
    });
}

bool Prefs::SetString(std::string_view key, std::string_view value) {
    return impl_->Set(key, std::string(value), kTypeString, Json(std::string(value)),
                      [value](sqlite3_stmt* stmt) {
                          return sqlite3_bind_text(stmt, 3, value.data(),
                                                   static_cast<int>(value.size()), SQLITE_STATIC);
                      });
}

bool Prefs::HasKey(std::string_view key) const { return impl_->values.find(key) != impl_->values.end(); }

bool Prefs::DeleteKey(std::string_view key) {
    auto found = impl_->values.find(key);
    if (found == impl_->values.end() && impl_->unsaved.find(key) == impl_->unsaved.end()) return true;
    if (found != impl_->values.end()) impl_->values.erase(found);
    sqlite3_stmt* stmt = impl_->remove.stmt;
    ResetOnExit reset{stmt};
    if (sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC) !=
            SQLITE_OK ||
        sqlite3_step(stmt) != SQLITE_DONE) {
        return impl_->Saved(key, impl_->Failed("cannot delete key '" + std::string(key) + "'"));
    }
    return impl_->Saved(key, true);
}

bool Prefs::Transaction(const std::function<void()>& writes) {
    Impl& impl = *impl_;
    if (impl.inTransaction) {
        writes();
        return !impl.transactionFailed;
    }
    if (!impl.Exec("BEGIN IMMEDIATE", &impl.lastError)) {
        if (impl.trace) impl.trace->Write("log", {{"level", "error"}, {"text", impl.lastError}});
        // Without a transaction the writes still happen, one commit each.
        writes();
        return false;
    }
    impl.inTransaction = true;
    impl.transactionFailed = false;
    impl.transactionKeys.clear();
    // The trace brackets the writes, so a reader knows they count only once committed.
    if (impl.trace) impl.trace->Write("store", {{"op", "begin"}});
    auto finish = [&](bool commit) {
        impl.inTransaction = false;
        bool ok = commit && impl.Exec("COMMIT", &impl.lastError);
        if (impl.trace) impl.trace->Write("store", {{"op", ok ? "commit" : "rollback"}});
        if (!ok) {
            if (commit && impl.trace) impl.trace->Write("log", {{"level", "error"}, {"text", impl.lastError}});
            std::string ignored;
            impl.Exec("ROLLBACK", &ignored);
        }
        // Committed: the disk holds what memory says. Rolled back: every key stays unsaved.
        if (ok) {
            for (auto& key : impl.transactionKeys) impl.unsaved.erase(key);
        }
        impl.transactionKeys.clear();
        return ok;
    };
    try {
        writes();
    } catch (...) {
        finish(false);
        throw;
    }
    return finish(!impl.transactionFailed);
}

bool Prefs::DeleteAll() {
    impl_->values.clear();
    sqlite3_stmt* stmt = impl_->removeAll.stmt;
    ResetOnExit reset{stmt};
    if (sqlite3_step(stmt) != SQLITE_DONE) return impl_->Failed("cannot delete all keys");
    if (!impl_->inTransaction) impl_->unsaved.clear();
    return true;
}

void Prefs::SetTrace(Trace* trace) { impl_->trace = trace; }

std::size_t Prefs::Count() const { return impl_->values.size(); }

std::vector<std::pair<std::string, std::string>> Prefs::Snapshot() const {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(impl_->values.size());
    for (const auto& [key, value] : impl_->values) {
        std::string text;
        if (const int* i = std::get_if<int>(&value)) text = std::string(kTypeInt) + " " + std::to_string(*i);
        else if (const float* f = std::get_if<float>(&value)) text = std::string(kTypeFloat) + " " + FloatForTrace(*f).dump();
        else text = std::string(kTypeString) + " " + std::get<std::string>(value);
        out.emplace_back(key, std::move(text));
    }
    std::sort(out.begin(), out.end());
    return out;
}
const std::filesystem::path& Prefs::File() const { return impl_->file; }
const std::string& Prefs::LastError() const { return impl_->lastError; }

}  // namespace engine
