// Preference write latency: the SQLite store against the obvious alternative of keeping every
// key in one JSON file and rewriting it whole on each write, paired at equal durability:
//   crash-safe (survives the process dying): WAL with NORMAL sync vs write-and-rename;
//   power-safe (survives the machine losing power): WAL with FULL sync vs write, fsync, rename.
// Both hold the same 200 keys; each iteration changes one of them. Counters give the median and
// p99 of a single write in microseconds.
//
// The disk's flush cost swings by ten times within minutes when other work shares the disk, so
// the ratios come from the paired benchmarks: one store write and one rewrite alternate inside
// each iteration and the ratio is of their medians. The floor a power-safe write cannot go below
// is one 4 KiB overwrite of an allocated block plus fdatasync: the power-safe pairing takes it
// in turn with its two sides (`floor_median_us`, `store_over_floor`), BM_DiskFlush on its own.
//
// The files go to $QM_BENCH_DIR when set, else the system temporary directory, in one folder
// per run that is removed when the run ends; fsync costs depend entirely on that file system.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/storage/DataDir.h"
#include "engine/storage/Prefs.h"

namespace {

constexpr int kKeys = 200;

// This run's folder; main removes it when the benchmarks are done.
std::filesystem::path RunDir() {
    const char* base = std::getenv("QM_BENCH_DIR");
    std::filesystem::path root = base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    return root / ("qm-bench-storage-" + std::to_string(::getpid()));
}

std::filesystem::path FreshDir(const char* name) {
    auto dir = RunDir() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string Key(int i) { return "Key_" + std::to_string(i); }

// Per-write timings, reported as counters when the benchmark ends.
class Latencies {
public:
    template <typename Op>
    void Time(Op op) {
        auto start = std::chrono::steady_clock::now();
        op();
        auto end = std::chrono::steady_clock::now();
        samples_.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    void Report(benchmark::State& state, const std::string& prefix = {}) {
        if (samples_.empty()) return;
        state.counters[prefix + "median_us"] = At(0.5);
        state.counters[prefix + "p99_us"] = At(0.99);
        state.counters[prefix + "max_us"] = At(1.0);
    }
    double Median() { return samples_.empty() ? 0.0 : At(0.5); }

private:
    double At(double q) {
        std::sort(samples_.begin(), samples_.end());
        return samples_[static_cast<std::size_t>(q * static_cast<double>(samples_.size() - 1))];
    }

    std::vector<double> samples_;
};

// Every key in one JSON document, rewritten whole (atomic replace, fsync) on each write.
class JsonFileStore {
public:
    explicit JsonFileStore(const std::filesystem::path& dir) : dir_(engine::DataDir::Open(dir, nullptr, nullptr)) {}
    bool SetInt(const std::string& key, int value) {
        values_[key] = value;
        return dir_->WriteText("prefs.json", values_.dump(), nullptr);
    }

private:
    std::unique_ptr<engine::DataDir> dir_;
    nlohmann::json values_ = nlohmann::json::object();
};

void PrefsWrite(benchmark::State& state, engine::PrefsOptions::Sync sync) {
    auto dir = FreshDir(sync == engine::PrefsOptions::Sync::Full ? "prefs-full" : "prefs-normal");
    std::string error;
    auto prefs = engine::Prefs::Open(dir / "prefs.sqlite3", nullptr, &error, {sync});
    if (!prefs) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < kKeys; ++i) prefs->SetInt(Key(i), i);
    Latencies latencies;
    int n = 0;
    for (auto _ : state) {
        ++n;
        latencies.Time([&] { benchmark::DoNotOptimize(prefs->SetInt(Key(n % kKeys), n)); });
    }
    latencies.Report(state);
    prefs.reset();
    std::filesystem::remove_all(dir);
}

void BM_PrefsSetInt_WalNormal(benchmark::State& state) { PrefsWrite(state, engine::PrefsOptions::Sync::Normal); }
void BM_PrefsSetInt_WalFull(benchmark::State& state) { PrefsWrite(state, engine::PrefsOptions::Sync::Full); }

// One rewrite store on its own: every key written once, then one key changed per iteration.
template <typename Rewrite>
void RewriteWrite(benchmark::State& state, const char* name) {
    auto dir = FreshDir(name);
    Rewrite store(dir);
    for (int i = 0; i < kKeys; ++i) store.SetInt(Key(i), i);
    Latencies latencies;
    int n = 0;
    for (auto _ : state) {
        ++n;
        latencies.Time([&] { benchmark::DoNotOptimize(store.SetInt(Key(n % kKeys), n)); });
    }
    latencies.Report(state);
    std::filesystem::remove_all(dir);
}

// The same document replaced by rename without any fsync: atomic for a process crash, not for a
// power cut (the rename may reach the disk before the data).
class JsonFileStoreNoSync {
public:
    explicit JsonFileStoreNoSync(std::filesystem::path dir) : dir_(std::move(dir)) {}
    bool SetInt(const std::string& key, int value) {
        values_[key] = value;
        const auto tmp = dir_ / "prefs.json.tmp";
        {
            std::FILE* f = std::fopen(tmp.c_str(), "wb");
            if (!f) return false;
            const std::string text = values_.dump();
            const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            if (std::fclose(f) != 0 || !ok) return false;
        }
        std::error_code ec;
        std::filesystem::rename(tmp, dir_ / "prefs.json", ec);
        return !ec;
    }

private:
    std::filesystem::path dir_;
    nlohmann::json values_ = nlohmann::json::object();
};

void BM_JsonRewriteSetInt(benchmark::State& state) { RewriteWrite<JsonFileStore>(state, "json"); }
void BM_JsonRewriteSetInt_NoSync(benchmark::State& state) { RewriteWrite<JsonFileStoreNoSync>(state, "json-nosync"); }

// What one power-safe write costs at the least on this disk: a 4 KiB overwrite of an already
// written block and one fdatasync (no size or allocation change, so no file-system journal
// commit). The power-safe store cannot go below this.
class DiskFloor {
public:
    explicit DiskFloor(const std::filesystem::path& dir) {
        const auto path = dir / "blocks";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) return;
        for (int i = 0; i < kBlocks; ++i) (void)!::pwrite(fd_, block_.data(), block_.size(), Offset(i));
        ::fsync(fd_);
    }
    ~DiskFloor() {
        if (fd_ >= 0) ::close(fd_);
    }
    DiskFloor(const DiskFloor&) = delete;
    DiskFloor& operator=(const DiskFloor&) = delete;
    bool ok() const { return fd_ >= 0; }
    void Write(int n) {
        (void)!::pwrite(fd_, block_.data(), block_.size(), Offset(n % kBlocks));
        benchmark::DoNotOptimize(::fdatasync(fd_));
    }

private:
    static constexpr int kBlocks = 256;
    static off_t Offset(int i) { return static_cast<off_t>(i) * 4096; }
    int fd_ = -1;
    std::vector<char> block_ = std::vector<char>(4096, 'x');
};

void BM_DiskFlush(benchmark::State& state) {
    auto dir = FreshDir("flush");
    {
        DiskFloor floor(dir);
        if (!floor.ok()) {
            state.SkipWithError("cannot create the file");
            return;
        }
        Latencies latencies;
        int n = 0;
        for (auto _ : state) {
            ++n;
            latencies.Time([&] { floor.Write(n); });
        }
        latencies.Report(state);
    }
    std::filesystem::remove_all(dir);
}

// One store write and one rewrite of equal durability per iteration, their order alternating,
// so both sides meet the same disk. `ratio` is the rewrite's median over the store's. With
// `withFloor` the disk's floor takes its turn in the same rotation, so the store is measured
// against the flush cost of the same moments.
template <typename Rewrite>
void PairedWrite(benchmark::State& state, engine::PrefsOptions::Sync sync, const char* name, bool withFloor) {
    auto dir = FreshDir(name);
    {
        std::string error;
        auto prefs = engine::Prefs::Open(dir / "prefs.sqlite3", nullptr, &error, {sync});
        if (!prefs) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::filesystem::create_directories(dir / "json");
        Rewrite rewrite(dir / "json");
        std::optional<DiskFloor> floor;
        if (withFloor) floor.emplace(dir);
        for (int i = 0; i < kKeys; ++i) {
            prefs->SetInt(Key(i), i);
            rewrite.SetInt(Key(i), i);
        }
        Latencies store, file, flush;
        int n = 0;
        for (auto _ : state) {
            ++n;
            const std::string key = Key(n % kKeys);
            auto storeWrite = [&] { benchmark::DoNotOptimize(prefs->SetInt(key, n)); };
            auto fileWrite = [&] { benchmark::DoNotOptimize(rewrite.SetInt(key, n)); };
            auto floorWrite = [&] { floor->Write(n); };
            if (!floor) {
                if (n % 2) {
                    store.Time(storeWrite);
                    file.Time(fileWrite);
                } else {
                    file.Time(fileWrite);
                    store.Time(storeWrite);
                }
                continue;
            }
            // Each side goes first, second and third in turn.
            switch (n % 3) {
            case 0: store.Time(storeWrite); file.Time(fileWrite); flush.Time(floorWrite); break;
            case 1: file.Time(fileWrite); flush.Time(floorWrite); store.Time(storeWrite); break;
            default: flush.Time(floorWrite); store.Time(storeWrite); file.Time(fileWrite); break;
            }
        }
        store.Report(state, "store_");
        file.Report(state, "rewrite_");
        if (store.Median() > 0) state.counters["ratio"] = file.Median() / store.Median();
        if (floor) {
            flush.Report(state, "floor_");
            if (flush.Median() > 0) state.counters["store_over_floor"] = store.Median() / flush.Median();
        }
    }
    std::filesystem::remove_all(dir);
}

void BM_PairedWrite_CrashSafe(benchmark::State& state) {
    PairedWrite<JsonFileStoreNoSync>(state, engine::PrefsOptions::Sync::Normal, "paired-crash-safe", false);
}
void BM_PairedWrite_PowerSafe(benchmark::State& state) {
    PairedWrite<JsonFileStore>(state, engine::PrefsOptions::Sync::Full, "paired-power-safe", true);
}

void BM_PrefsGetInt(benchmark::State& state) {
    auto dir = FreshDir("prefs-read");
    auto prefs = engine::Prefs::Open(dir / "prefs.sqlite3", nullptr, nullptr);
    if (!prefs) {
        state.SkipWithError("cannot open the store");
        return;
    }
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i) {
        keys.push_back(Key(i));
        prefs->SetInt(keys.back(), i);
    }
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(prefs->GetInt(keys[static_cast<std::size_t>(n++ % kKeys)]));
    prefs.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_PrefsSetInt_WalNormal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrefsSetInt_WalFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonRewriteSetInt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonRewriteSetInt_NoSync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairedWrite_CrashSafe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairedWrite_PowerSafe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiskFlush)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrefsGetInt);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Every benchmark removes its own folder; this removes the run's folder around them (and
    // whatever a benchmark that stopped early left).
    std::error_code ec;
    std::filesystem::remove_all(RunDir(), ec);
    return 0;
}
