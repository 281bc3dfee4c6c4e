/*
 * Runs the library on a real engine that is ticked by hand at 60 frames a second, and lets tests
 * read the outcome from the trace kept in memory. Launch must come before Run and the trace
 * readers, since it creates the engine. Launching again keeps the data directory but leaves the
 * static state alone, so a test that wants that cleared calls ResetLibrary itself.
 */
#pragma once
// An engine with the outside services, device facts and storage in a fresh directory, and the
// library's process-wide state reset, so each test starts as a fresh installation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/storage/Storage.h"
#include "monetization/FirebaseManager.h"
#include "monetization/QM_Extensions.h"
#include "monetization/RemoteConfigManager.h"
#include "monetization/RemoteData.h"
#include "services/OutsideServices.h"

namespace monetizationtest {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-monetization-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs a buffer it may change.
        dir = ::mkdtemp(pattern.data());
        ResetLibrary();
    }
    void TearDown() override {
        // The engine goes first, because it may still write its counters into the directory
        // removed below.
        e.reset();
        ResetLibrary();
        std::filesystem::remove_all(dir);
    }
    static void ResetLibrary() {
        QuillmoorMonetization::AdsManagement::RemoteConfigManager::ResetState();
        QuillmoorMonetization::AdsManagement::FirebaseManager::ResetState();
        QuillmoorMonetization::QM_Extensions::SetAdsSettings(nullptr, nullptr);
        RemoteData::Instance = nullptr;
    }
    /// A new launch over the same data directory.
    void Launch(services::ServiceScenario sc = {}, engine::Json device = engine::Json::object()) {
        // The old engine must be gone before the new one opens the same directory, so that its
        // last writes are there to be read.
        e.reset();
        const char* content = std::getenv("QM_CONTENT_DIR");
        e = std::make_unique<engine::Engine>(engine::EngineOptions{content ? content : QM_CONTENT_DIR});
        e->trace().KeepInMemory(true);
        std::string error;
        auto storage = engine::Storage::Open(dir, &e->trace(), &error);
        ASSERT_TRUE(storage) << error;
        e->AddSubsystem<engine::Storage>(std::move(*storage));
        auto& dev = e->AddSubsystem<engine::DeviceServices>(*e);
        ASSERT_TRUE(dev.info().FromJson(device, &error)) << error;
        hub = &e->AddSubsystem<services::OutsideServices>(*e, std::move(sc));
    }
    void Run(double seconds) {
        // Rounded, because a product such as 2.35 * 60 can land just under a whole number and
        // truncation would lose a frame.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) e->Tick(1.0 / 60);
    }
    std::vector<std::string> Logs(const std::string& level) const {
        std::vector<std::string> out;
        for (auto& r : e->trace().Records())
            if (r["kind"] == "log" && r["level"] == level) out.push_back(r["text"].get<std::string>());
        return out;
    }
    bool Logged(const std::string& level, const std::string& text) const {
        for (auto& l : Logs(level))
            if (l == text) return true;
        return false;
    }
    std::vector<engine::Json> Records(const std::string& kind) const {
        std::vector<engine::Json> out;
        for (auto& r : e->trace().Records())
            if (r["kind"] == kind) out.push_back(r);
        return out;
    }

    std::filesystem::path dir;
    std::unique_ptr<engine::Engine> e;
    // Belongs to the engine, so it is good only until the next Launch or the teardown.
    services::OutsideServices* hub = nullptr;
};

}  // namespace monetizationtest
