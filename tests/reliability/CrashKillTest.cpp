// The game killed with SIGKILL at random instants during autoplay, and at every commit and file
// replacement of a run, with one data directory across launches. After every kill:
//   - every acknowledged preference write is on disk (the trace tells which were acknowledged);
//   - the store passes `PRAGMA integrity_check` and every JSON file in the directory parses;
//   - progress (playthrough, level) never goes backwards;
//   - the next launch plays: no "not in the level list", and levels complete again.
// QM_RANDOM_KILLS and QM_BOUNDARY_SECONDS make the run longer (scripts/crash-kill.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/JsonReader.h"
#include "engine/storage/Prefs.h"

extern char** environ;

namespace fs = std::filesystem;
using engine::Json;

namespace {

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atol(v) : fallback;
}

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "qm-crash-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

struct Launch {
    bool killed = false;
    int exitStatus = -1;
};

// Runs the game on autoplay; kills it after `killAfter` of wall time when given.
Launch RunGame(const fs::path& dataDir, const fs::path& trace, double seconds, std::uint64_t seed,
               std::optional<std::chrono::microseconds> killAfter, std::vector<std::string> extraEnv = {}) {
    std::vector<std::string> args = {QM_SIM_PATH, "--autoplay", "--data-dir", dataDir.string(), "--trace",
                                     trace.string(), "--max-seconds", std::to_string(seconds), "--seed",
                                     std::to_string(seed)};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (auto& e : extraEnv) env.push_back(e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    Launch out;
    if (posix_spawn(&pid, QM_SIM_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) return out;
    posix_spawn_file_actions_destroy(&actions);
    if (killAfter) {
        std::this_thread::sleep_for(*killAfter);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    out.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

struct Figures {
    int launches = 0, kills = 0, ackedChecked = 0, lost = 0, integrityFailures = 0, badJson = 0,
        cutRecords = 0, backwards = 0, softLocks = 0, repairs = 0;
};

// What the store must hold, learnt from the traces of every launch of one data directory.
class Ledger {
public:
    // Reads one launch's trace: a write outside a transaction is acknowledged once any later
    // record exists (its Set returned); writes inside one once its commit is traced.
    void Absorb(const fs::path& tracePath, Figures& figures, std::vector<std::string>& logs) {
        std::ifstream in(tracePath);
        std::string line;
        std::optional<Json> last;
        bool inTransaction = false;
        std::vector<Json> transaction;
        maybe_.clear();
        while (std::getline(in, line)) {
            std::string error;
            auto record = engine::ParseJson(line, "trace", &error);
            if (!record) {
                ++figures.cutRecords;
                continue;
            }
            if (last) Acknowledge(*last);
            last.reset();
            const std::string kind = record->value("kind", "");
            if (kind == "pref") {
                if (inTransaction) transaction.push_back(*record);
                else last = *record;
            } else if (kind == "store") {
                const std::string op = record->value("op", "");
                if (op == "begin") {
                    inTransaction = true;
                    transaction.clear();
                } else {
                    if (op == "commit")
                        for (auto& w : transaction) Acknowledge(w);
                    inTransaction = false;
                    transaction.clear();
                }
            } else if (kind == "log") {
                const std::string text = record->value("text", "");
                if (record->value("level", "") != "info") logs.push_back(text);
            }
        }
        // The tail may or may not have reached the disk.
        if (last) maybe_.push_back(*last);
        for (auto& w : transaction) maybe_.push_back(w);
    }

    // Compares the store with what was acknowledged; afterwards the store is the truth.
    void Verify(const fs::path& dataDir, Figures& figures) {
        std::string error;
        auto prefs = engine::Prefs::Open(dataDir / "prefs.sqlite3", nullptr, &error);
        ASSERT_TRUE(prefs) << error;
        // A write is traced once it is on disk, so the one write after the last record may have
        // landed untraced and replaced one acknowledged value: one key may differ, no more.
        std::vector<Json> differing;
        for (auto& [key, write] : acked_) {
            ++figures.ackedChecked;
            bool ok = Holds(*prefs, write);
            for (auto& m : maybe_)
                if (!ok && m["key"] == key) ok = Holds(*prefs, m);
            if (!ok && prefs->HasKey(key)) differing.push_back(write);
            else if (!ok) {
                ++figures.lost;
                ADD_FAILURE() << "acknowledged write lost: " << write.dump();
            }
        }
        if (differing.size() > 1) {
            figures.lost += static_cast<int>(differing.size());
            for (auto& w : differing) ADD_FAILURE() << "acknowledged write lost: " << w.dump();
        }
        for (auto& w : differing) acked_[w["key"].get<std::string>()] = Current(*prefs, w);
        for (auto& m : maybe_) {
            const std::string key = m["key"];
            if (prefs->HasKey(key)) acked_[key] = Current(*prefs, m);
            else acked_.erase(key);  // the write never landed and nothing came before it
        }
        maybe_.clear();
        const std::pair<int, int> progress{prefs->GetInt("PlaythroughNumber"), prefs->GetInt("UnlockedLevels")};
        // A repaired level counts as the new playthrough it starts.
        if (progress < progress_) {
            ++figures.backwards;
            ADD_FAILURE() << "progress went back from " << progress_.first << "/" << progress_.second << " to "
                          << progress.first << "/" << progress.second;
        }
        progress_ = std::max(progress_, progress);
    }

    std::pair<int, int> progress() const { return progress_; }

private:
    void Acknowledge(const Json& write) { acked_[write["key"].get<std::string>()] = write; }
    static bool Holds(const engine::Prefs& prefs, const Json& write) {
        const std::string key = write["key"], type = write["type"];
        if (!prefs.HasKey(key)) return false;
        if (type == "int") return prefs.GetInt(key, ~0) == write["value"].get<int>();
        if (type == "float") {
            if (write["value"].is_null()) return true;  // non-finite values are traced as null
            return prefs.GetFloat(key) == static_cast<float>(write["value"].get<double>());
        }
        return prefs.GetString(key) == write["value"].get<std::string>();
    }
    static Json Current(const engine::Prefs& prefs, Json write) {
        const std::string key = write["key"], type = write["type"];
        if (type == "int") write["value"] = prefs.GetInt(key);
        else if (type == "float") write["value"] = prefs.GetFloat(key);
        else write["value"] = prefs.GetString(key);
        return write;
    }

    std::map<std::string, Json> acked_;
    std::vector<Json> maybe_;
    std::pair<int, int> progress_{0, 0};
};

void CheckFiles(const fs::path& dataDir, Figures& figures) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir / "prefs.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (result != "ok") {
        ++figures.integrityFailures;
        ADD_FAILURE() << "integrity_check: " << result;
    }
    for (auto& entry : fs::recursive_directory_iterator(dataDir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!engine::ParseJson(text.str(), entry.path().string(), &error)) {
            ++figures.badJson;
            ADD_FAILURE() << error;
        }
    }
}

// One launch after which everything is checked; the launch's own log tells about soft-locks.
void CheckLaunch(Ledger& ledger, const fs::path& dataDir, const fs::path& trace, Figures& figures) {
    std::vector<std::string> logs;
    ledger.Absorb(trace, figures, logs);
    for (auto& text : logs) {
        if (text.find("is not in the level list (") != std::string::npos &&
            text.rfind("Stored level", 0) != 0) {
            ++figures.softLocks;
            ADD_FAILURE() << "soft-locked: " << text;
        }
        if (text.rfind("Stored level", 0) == 0) ++figures.repairs;
        if (text.find("preference store") != std::string::npos) ADD_FAILURE() << text;
    }
    CheckFiles(dataDir, figures);
    ledger.Verify(dataDir, figures);
}

void Report(const char* what, const Figures& f) {
    std::printf("%s: %d launches, %d kills, %d acknowledged values checked, %d lost, %d integrity failures, "
                "%d unparsable JSON files, %d cut trace records, %d times backwards, %d soft-locks, %d repairs\n",
                what, f.launches, f.kills, f.ackedChecked, f.lost, f.integrityFailures, f.badJson, f.cutRecords,
                f.backwards, f.softLocks, f.repairs);
}

// The save plays again: a clean launch from it completes at least one more level. The kills can
// leave the save deep in the second playthrough, where a level takes the bot several tries.
void ExpectItPlaysOn(Ledger& ledger, const fs::path& dataDir, const fs::path& trace, Figures& figures) {
    auto before = ledger.progress();
    RunGame(dataDir, trace, 600, 1, std::nullopt);
    CheckLaunch(ledger, dataDir, trace, figures);
    EXPECT_GT(ledger.progress(), before) << "no level completed after the kills";
}

TEST(CrashKill, RandomKillsDuringAutoplayLoseNothing) {
    const long kills = EnvNumber("QM_RANDOM_KILLS", 60);
    TempDir dir;
    const fs::path data = dir.path / "data", trace = dir.path / "trace.jsonl";
    Ledger ledger;
    Figures figures;
    std::mt19937 random(12345);
    // Each launch would play many playthroughs; kills land anywhere in them (the random wall
    // time is far shorter than a whole launch even on a fast, idle machine, so every launch is
    // killed).
    std::uniform_int_distribution<int> wall(5'000, 800'000);
    for (long i = 0; i < kills; ++i) {
        Launch launch = RunGame(data, trace, 5000, static_cast<std::uint64_t>(i + 1), std::chrono::microseconds(wall(random)));
        ++figures.launches;
        if (launch.killed) ++figures.kills;
        if (!fs::exists(data / "prefs.sqlite3")) continue;  // killed before the store existed
        CheckLaunch(ledger, data, trace, figures);
        if (HasFailure()) break;
    }
    ExpectItPlaysOn(ledger, data, trace, figures);
    Report("random kills", figures);
    EXPECT_GT(figures.kills, kills / 2);
}

// A reference run shows where its writes are; then the same run from the same start is killed
// right after the record before each of them (before the write lands), after the write's own
// record and after the next one, and the directory is checked and played on each time.
TEST(CrashKill, KillsAtEveryCommitAndReplacementLoseNothing) {
#if defined(__SANITIZE_ADDRESS__)
    // The kill shim is preloaded before the sanitizer runtime, which refuses to start then.
    GTEST_SKIP() << "the preloaded kill shim cannot run under the address sanitizer";
#endif
    const double seconds = static_cast<double>(EnvNumber("QM_BOUNDARY_SECONDS", 70));
    const fs::path shim = QM_KILL_SHIM_PATH;
    TempDir dir;
    const fs::path trace = dir.path / "trace.jsonl";
    RunGame(dir.path / "reference", trace, seconds, 1, std::nullopt);
    std::vector<long> boundaries;
    {
        std::ifstream in(trace);
        std::string line;
        long index = 1;
        for (; std::getline(in, line); ++index) {
            auto record = engine::ParseJson(line, "trace", nullptr);
            const std::string kind = record ? record->value("kind", "") : "";
            if (kind == "pref" || kind == "store" || kind == "file") {
                // Writes are traced once on disk: the record before is the instant just before it.
                if (index > 1) boundaries.push_back(index - 1);
                boundaries.push_back(index);
                boundaries.push_back(index + 1);
            }
        }
        // A write that is the run's last record has no record after it to kill at.
        std::erase_if(boundaries, [&](long at) { return at >= index; });
    }
    ASSERT_FALSE(boundaries.empty());
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    Figures figures;
    for (long at : boundaries) {
        SCOPED_TRACE("killed after trace record " + std::to_string(at));
        const fs::path data = dir.path / ("b" + std::to_string(at));
        Ledger ledger;
        Launch launch = RunGame(data, trace, seconds, 1, std::nullopt,
                                {"LD_PRELOAD=" + shim.string(), "QM_KILL_TRACE=" + trace.string(),
                                 "QM_KILL_AFTER_RECORD=" + std::to_string(at)});
        ++figures.launches;
        if (launch.killed) ++figures.kills;
        CheckLaunch(ledger, data, trace, figures);
        ExpectItPlaysOn(ledger, data, trace, figures);
        fs::remove_all(data);
        if (HasFailure()) break;
    }
    Report("boundary kills", figures);
    EXPECT_EQ(figures.kills, static_cast<int>(boundaries.size()));
}

}  // namespace
