#pragma once
// An engine with a preference store and data directory in a fresh temporary directory, its trace
// kept in memory, the console quiet. Facilities beyond storage are the test's to add.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "tests/support/TempDir.h"

namespace testsupport {

struct EngineWithStorage {
    TempDir dir;
    std::unique_ptr<engine::Engine> e;

    explicit EngineWithStorage(engine::EngineOptions options = {}, const std::string& prefix = "qm-test")
        : dir(prefix) {
        engine::Log::SetConsole(false);
        e = std::make_unique<engine::Engine>(std::move(options));
        e->trace().KeepInMemory(true);
        std::string error;
        auto storage = engine::Storage::Open(dir.Path(), &e->trace(), &error);
        EXPECT_TRUE(storage) << error;
        if (storage) e->AddSubsystem<engine::Storage>(std::move(*storage));
    }
    engine::Engine& engine() { return *e; }
    engine::Prefs& prefs() { return e->Get<engine::Storage>()->prefs(); }
    const std::vector<engine::Json>& records() { return e->trace().Records(); }
};

}  // namespace testsupport
