#pragma once
// The persistent storage of a running game, reachable from any component:
//
//     auto& prefs = engine().Get<engine::Storage>()->prefs();
//
// Owns the preference store (`prefs.sqlite3` in the data directory) and the data directory
// itself (JSON save files). The host opens it before the first scene loads.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/storage/DataDir.h"
#include "engine/storage/Prefs.h"

namespace engine {

class Storage : public Subsystem {
public:
    static constexpr const char* kPrefsFile = "prefs.sqlite3";

    /// Opens both under `root` (created if missing). Null with `error` naming the file on failure.
    static std::unique_ptr<Storage> Open(const std::filesystem::path& root, Trace* trace, std::string* error) {
        auto dataDir = DataDir::Open(root, trace, error);
        if (!dataDir) return nullptr;
        // The store's file and its write-ahead companions are not data files.
        dataDir->Reserve({kPrefsFile, std::string(kPrefsFile) + "-wal", std::string(kPrefsFile) + "-shm",
                          std::string(kPrefsFile) + "-journal"});
        auto prefs = Prefs::Open(root / kPrefsFile, trace, error);
        if (!prefs) return nullptr;
        return std::unique_ptr<Storage>(new Storage(std::move(prefs), std::move(dataDir)));
    }

    Prefs& prefs() { return *prefs_; }
    /// Where both trace their writes from now on (null: nowhere).
    void SetTrace(Trace* trace) {
        prefs_->SetTrace(trace);
        files_->SetTrace(trace);
    }
    DataDir& files() { return *files_; }

    /// Reads a built-in text resource (a file under `content/resources/`), like chapter data.
    static std::optional<std::string> LoadResourceText(const Engine& engine, const std::string& name);

private:
    Storage(std::unique_ptr<Prefs> prefs, std::unique_ptr<DataDir> files)
        : prefs_(std::move(prefs)), files_(std::move(files)) {}
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<DataDir> files_;
};

inline std::optional<std::string> Storage::LoadResourceText(const Engine& engine, const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return std::nullopt;
    for (const char* ext : {"", ".json", ".txt"}) {
        std::ifstream in(engine.contentDir() / "resources" / (name + ext), std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    return std::nullopt;
}

}  // namespace engine
