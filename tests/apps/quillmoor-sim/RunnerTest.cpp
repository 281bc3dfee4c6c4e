// The runner as a program: exit codes, one-line errors, and data directories shared by launches.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "apps/host/Host.h"
#include "engine/storage/Storage.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string output;  // stdout and stderr
};

Result RunSim(const std::string& args) {
    std::string cmd = std::string(QM_SIM_PATH) + " " + args + " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) r.output += buf.data();
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "qm-runner-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name) << text;
        return (path / name).string();
    }
    fs::path path;
};

TEST(Runner, ExitCodes) {
    TempDir dir;
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"--max-seconds 0.2", 0, ""},
        {"--scenario " + dir.Write("ok.json", R"({"until": {"seconds": 0.1}})"), 0, ""},
        {"--scenario " + dir.Write("typo.json", R"({"untill": {"seconds": 1}})"), 2, "typo.json: unknown key \"untill\""},
        {"--scenario " + dir.Write("broken.json", "{\"seed\": "), 2, "broken.json: malformed JSON"},
        {"--scenario " + (dir.path / "missing.json").string(), 2, "missing.json: cannot be read"},
        {"--scenario " + dir.Write("scene.json", R"({"start_scene": "Nowhere"})"), 2, "start_scene: no scene named"},
        {"--scenario " + dir.Write("op.json", R"({"steps": [{"at": 1, "call": "GameManager.Fly"}]})"), 2,
         "op.json: steps[0].call: GameManager has no operation \"Fly\""},
        {"--scenario " + dir.Write("obj.json", R"({"steps": [{"at": 1, "call": "Nobody/GameManager.SettingsScreen"}]})"), 2,
         "obj.json: steps[0].call: no object named \"Nobody\""},
        {"--fps 0", 2, "--fps"},
        {"--no-such-flag", 2, "no-such-flag"},
        {"--content " + (dir.path / "nocontent").string(), 2, "content directory not found"},
    };
    for (const auto& c : cases) {
        Result r = RunSim(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        if (!c.message.empty()) {
            EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        }
    }
}

TEST(Runner, BrokenContentIsRefusedWithFileAndPath) {
    TempDir dir;
    fs::create_directories(dir.path / "content" / "scenes");
    dir.Write("content/scenes/build.json", R"({"scenes": [{"name": "Menu", "file": "scenes/Menu.json"}]})");
    dir.Write("content/scenes/Menu.json", R"({"objects": [{"name": "A", "components": [{"type": "NoSuchType"}]}]})");
    Result r = RunSim("--content " + (dir.path / "content").string());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("scenes/Menu.json: objects[0].components[0]: unknown component type \"NoSuchType\""),
              std::string::npos)
        << r.output;
}

TEST(Runner, ContentWithoutScenesIsRefused) {
    TempDir dir;
    fs::create_directories(dir.path / "content" / "scenes");
    dir.Write("content/scenes/build.json", R"({"scenes": []})");
    host::HostOptions options;
    options.contentDir = dir.path / "content";
    std::string error;
    EXPECT_FALSE(host::Host::Create(options, &error));
    EXPECT_NE(error.find("scenes/build.json: the build list has no scenes"), std::string::npos) << error;
}

TEST(Runner, TraceGoesToFileWithSceneRecords) {
    TempDir dir;
    std::string trace = (dir.path / "trace.jsonl").string();
    Result r = RunSim("--max-seconds 0.1 --trace " + trace);
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(trace);
    std::string first;
    std::getline(in, first);
    auto record = nlohmann::json::parse(first);
    EXPECT_EQ(record["kind"], "scene");
    EXPECT_EQ(record["op"], "load");
    EXPECT_EQ(record["index"], 0);
    EXPECT_TRUE(record.contains("t") && record.contains("frame"));
}

TEST(Runner, TwoLaunchesOnOneDataDirectorySeeEachOther) {
    TempDir dir;
    {
        host::HostOptions options;
        options.dataDir = dir.path / "data";
        std::string error;
        options.scenario = host::ParseScenario(R"({"prefs": {"UnlockedLevels": 5, "sfxVolume": 0.25}})", "a.json", &error);
        auto first = host::Host::Create(options, &error);
        ASSERT_TRUE(first) << error;
        first->engine().Get<engine::Storage>()->prefs().SetString("InstallSource", "organic");
    }
    host::HostOptions options;
    options.dataDir = dir.path / "data";
    std::string error;
    auto second = host::Host::Create(options, &error);
    ASSERT_TRUE(second) << error;
    auto& prefs = second->engine().Get<engine::Storage>()->prefs();
    EXPECT_EQ(prefs.GetInt("UnlockedLevels", 0), 5);
    EXPECT_FLOAT_EQ(prefs.GetFloat("sfxVolume", 1), 0.25f);
    EXPECT_EQ(prefs.GetString("InstallSource"), "organic");
    EXPECT_TRUE(fs::exists(dir.path / "data" / "prefs.sqlite3"));
}

TEST(Runner, DefaultDataDirectoryIsFreshAndRemoved) {
    fs::path used;
    {
        std::string error;
        auto h = host::Host::Create({}, &error);
        ASSERT_TRUE(h) << error;
        used = h->dataDir();
        EXPECT_TRUE(fs::exists(used / "prefs.sqlite3"));
    }
    EXPECT_FALSE(fs::exists(used));
}

}  // namespace
