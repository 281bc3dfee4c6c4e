// Preference write latency: the SQLite store against the obvious alternative of keeping every
// key in one JSON file and rewriting it whole on each write, paired at equal durability:
//   crash-safe (survives the process dying): WAL with NORMAL sync vs write-and-rename;
//   power-safe (survives the machine losing power): WAL with FULL sync vs write, fsync, rename.
// Both hold the same 200 keys; each iteration changes one of them. Counters give the median and
// p99 of a single write in microseconds.
//
// The files go to $QM_BENCH_DIR when set, else the system temporary directory; fsync costs
// depend entirely on that file system.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/storage/DataDir.h"
#include "engine/storage/Prefs.h"

namespace {

constexpr int kKeys = 200;

// This run's own directory; each benchmark works in a fresh folder below it.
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
    void Report(benchmark::State& state) {
        if (samples_.empty()) return;
        std::sort(samples_.begin(), samples_.end());
        auto at = [&](double q) { return samples_[static_cast<std::size_t>(q * static_cast<double>(samples_.size() - 1))]; };
        state.counters["median_us"] = at(0.5);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = samples_.back();
    }

private:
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

void BM_JsonRewriteSetInt(benchmark::State& state) {
    auto dir = FreshDir("json");
    JsonFileStore store(dir);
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
void BM_JsonRewriteSetInt_NoSync(benchmark::State& state) {
    auto dir = FreshDir("json-nosync");
    nlohmann::json values = nlohmann::json::object();
    auto write = [&](int key, int value) {
        values[Key(key)] = value;
        const auto tmp = dir / "prefs.json.tmp";
        {
            std::FILE* f = std::fopen(tmp.c_str(), "wb");
            if (!f) return false;
            const std::string text = values.dump();
            const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            if (std::fclose(f) != 0 || !ok) return false;
        }
        std::error_code ec;
        std::filesystem::rename(tmp, dir / "prefs.json", ec);
        return !ec;
    };
    for (int i = 0; i < kKeys; ++i) write(i, i);
    Latencies latencies;
    int n = 0;
    for (auto _ : state) {
        ++n;
        latencies.Time([&] { benchmark::DoNotOptimize(write(n % kKeys, n)); });
    }
    latencies.Report(state);
    std::filesystem::remove_all(dir);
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
BENCHMARK(BM_PrefsGetInt);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(RunDir(), ec);  // the run leaves no folder behind
    return 0;
}
