#pragma once
// Shared fixtures of the engine core tests: a component that records every callback it gets,
// and a throw-away content directory.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace coretest {

/// One shared, ordered record of "<object>.<Callback>" lines.
using CallLog = std::vector<std::string>;

/// Records each lifecycle callback into a log, and runs optional hooks inside them so a test
/// can create, destroy or deactivate things mid-callback.
class Recorder : public engine::Component {
public:
    Recorder() = default;
    explicit Recorder(CallLog* l) : log(l) {}
    CallLog* log = nullptr;
    std::function<void(Recorder&)> onAwake, onEnable, onStart, onUpdate, onLateUpdate, onDisable, onDestroy;
    int updates = 0;
    int fixedUpdates = 0;
    int lateUpdates = 0;

    void Awake() override { Note("Awake", onAwake); }
    void OnEnable() override { Note("OnEnable", onEnable); }
    void Start() override { Note("Start", onStart); }
    void FixedUpdate() override {
        ++fixedUpdates;
        Note("FixedUpdate", nullptr);
    }
    void Update() override {
        ++updates;
        Note("Update", onUpdate);
    }
    void LateUpdate() override {
        ++lateUpdates;
        Note("LateUpdate", onLateUpdate);
    }
    void OnDisable() override { Note("OnDisable", onDisable); }
    void OnDestroy() override { Note("OnDestroy", onDestroy); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume", nullptr); }

private:
    void Note(const char* what, const std::function<void(Recorder&)>& hook) {
        if (log) log->push_back(name() + "." + what);
        if (hook) hook(*this);
    }
};

/// A component with no per-frame callbacks: only creation and destruction are recorded.
class Idle : public engine::Component {
public:
    CallLog* log = nullptr;
    void Awake() override {
        if (log) log->push_back(name() + ".Awake");
    }
    void OnDestroy() override {
        if (log) log->push_back(name() + ".OnDestroy");
    }
};

/// Entries of `log` that start with `prefix`, in order.
inline CallLog Only(const CallLog& log, const std::string& prefix) {
    CallLog out;
    for (auto& line : log)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

/// A fresh content directory per test, removed afterwards.
class TempContent {
public:
    TempContent() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-core-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data())) path_ = buffer.data();
    }
    ~TempContent() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempContent(const TempContent&) = delete;
    TempContent& operator=(const TempContent&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    void Write(const std::string& relative, const std::string& text) const {
        auto full = path_ / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary | std::ios::trunc) << text;
    }

private:
    std::filesystem::path path_;
};

/// Keeps the console quiet while tests provoke errors on purpose.
struct QuietLog {
    QuietLog() { engine::Log::SetConsole(false); }
    ~QuietLog() { engine::Log::SetConsole(true); }
};

constexpr double kFrame = 1.0 / 60.0;

inline void RunFrames(engine::Engine& e, int frames, double dt = kFrame) {
    for (int i = 0; i < frames; ++i) e.Tick(dt);
}

}  // namespace coretest
