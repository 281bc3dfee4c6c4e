// The runner as a program: exit codes, one-line errors, and data directories shared by launches.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sqlite3.h>
#include <sys/wait.h>

#include "apps/host/Host.h"
#include "engine/storage/Storage.h"

namespace fs = std::filesystem;

namespace {

// The outcome of one launch. The tests expect status 0 for a completed run, 1 for a replay whose
// state differs from its recording, and 2 for input that is refused. The initial -1 stays when the
// pipe could not be opened, so a failed launch never matches an expected status.
struct Result {
    int status = -1;
    std::string output;  // stdout and stderr
};

// Launches the runner through popen and waits for it to end. The arguments reach the shell
// unquoted, so it splits them at spaces and interprets its special characters; paths and flags
// passed here must contain none that need quoting. The child inherits this process's environment,
// which the cache test relies on to pass QM_CACHE_DIR.
Result RunSim(const std::string& args) {
    // The redirection puts stderr into the pipe that popen reads, since error messages would
    // otherwise bypass the captured output.
    std::string cmd = std::string(QM_SIM_PATH) + " " + args + " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    // A line longer than 4095 characters arrives in several pieces, which the loop appends back to
    // back, so the buffer size does not limit what a test can see.
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) r.output += buf.data();
    // pclose comes only after the output has been read to its end; closing earlier could cut off a
    // child that is still writing. It returns a wait status, not an exit code, so 2 must be
    // unpacked with WEXITSTATUS. A crash by signal shows up as -1 here, or as a value above 128 if
    // the shell reports it, and neither is a status the tests accept.
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Owns one directory for the length of a test. Its destructor deletes the whole tree, so hosts and
// stores that use files inside should be gone by then; declaring the TempDir first in a scope
// ensures this, because locals are destroyed in reverse order.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place with a unique suffix, so it needs a
        // writable string, not a literal. The name it makes belongs to this test alone, even when
        // several test processes run at once.
        std::string tmpl = (fs::temp_directory_path() / "qm-runner-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
    // Replaces the file if it exists and returns its full path, ready to be joined to a flag. The
    // name may contain subdirectories, but they must have been created before. The stream is a
    // temporary that closes at the end of its statement, so the text is on disk before a launch
    // can read it.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name) << text;
        return (path / name).string();
    }
    fs::path path;
};

TEST(Runner, ExitCodes) {
    TempDir dir;
    // An empty message means that only the exit status is checked. A non-empty one is a part of
    // the expected output, and also turns on the one-line and length checks below.
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // The files are written while this table is built, so each needs its own name or a later entry
    // would overwrite an earlier one. Columns in number errors point at the last digit: in the
    // huge.json text, 11e308 fills columns 10 to 15, hence column 15. In deep.json the object is
    // level 1 and its brackets start at column 12, so columns 12 to 266 hold levels 2 to 256 and
    // column 267 opens the first level too many.
    const std::vector<Case> cases = {
        {"--max-seconds 0.2", 0, ""},
        {"--scenario " + dir.Write("ok.json", R"({"until": {"seconds": 0.1}})"), 0, ""},
        {"--scenario " + dir.Write("typo.json", R"({"untill": {"seconds": 1}})"), 2, "typo.json: unknown key \"untill\""},
        {"--scenario " + dir.Write("broken.json", "{\"seed\": "), 2, "broken.json: line 1, column 9: malformed JSON"},
        {"--scenario " + (dir.path / "missing.json").string(), 2, "missing.json: cannot be read"},
        {"--scenario " + dir.Write("scene.json", R"({"start_scene": "Nowhere"})"), 2, "start_scene: no scene named"},
        {"--scenario " + dir.Write("op.json", R"({"steps": [{"at": 1, "call": "GameManager.Fly"}]})"), 2,
         "op.json: steps[0].call: GameManager has no operation \"Fly\""},
        {"--scenario " + dir.Write("obj.json", R"({"steps": [{"at": 1, "call": "Nobody/GameManager.SettingsScreen"}]})"), 2,
         "obj.json: steps[0].call: no object named \"Nobody\""},
        {"--fps 0", 2, "--fps"},
        {"--no-such-flag", 2, "no-such-flag"},
        {"--content " + (dir.path / "nocontent").string(), 2, "content directory not found"},
        // Input that once crashed the runner or ran it wrongly.
        {"--scenario " + dir.Write("huge.json", R"({"seed": 11e308})"), 2,
         "huge.json: line 1, column 15: number '11e308' is out of range"},
        {"--scenario " + dir.Write("deep.json", "{\"device\": " + std::string(200000, '[') + "}"), 2,
         "deep.json: line 1, column 267: arrays and objects nest deeper than 256 levels"},
        {"--scenario " + dir.Write("long.json", R"({"until": {"seconds": 1e300}})"), 2,
         "long.json: until.seconds: at most 1000000 seconds"},
        {"--scenario " + dir.Write("key.json", "{\"" + std::string(10 << 20, 'k') + "\": 1}"), 2,
         "key.json: unknown key \"kkkk"},
        {"--scenario " + dir.Write("newline.json", R"({"a\nb": 1})"), 2, R"(newline.json: unknown key "a\nb")"},
        {"--max-seconds 1e300", 2, "--max-seconds"},
        {"--seed -1", 2, "--seed"},
        {"--scenario " + dir.Write("store.json", R"({"files": {"prefs.sqlite3": "text"}})"), 2,
         "store.json: files.prefs.sqlite3: data directory"},
        {"--scenario " + dir.Write("wal.json", R"({"files": {"prefs.sqlite3-wal": "text"}})"), 2,
         "reserved for the preference store"},
    };
    for (const auto& c : cases) {
        Result r = RunSim(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        if (!c.message.empty()) {
            EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
            // One newline means one message on one line. The newline.json case depends on this:
            // its key holds a real line break once the JSON is decoded, and the message has to
            // print it escaped again.
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
            // The limit matters for key.json, whose unknown key is 10 MiB long (10 << 20
            // characters): the message may quote only its beginning. The failure text here is cut
            // to 80 characters of the arguments for the same sort of reason, to stay readable.
            EXPECT_LT(r.output.size(), 400u) << c.args.substr(0, 80);
        }
    }
}

TEST(Runner, BrokenContentIsRefusedWithFileAndPath) {
    TempDir dir;
    fs::create_directories(dir.path / "content" / "scenes");
    // This content is complete apart from the component type in its only scene, so the refusal can
    // come from nothing else. The expected message names the scene file relative to the content
    // directory, followed by the place inside it.
    dir.Write("content/scenes/build.json", R"({"scenes": [{"name": "Menu", "file": "scenes/Menu.json"}]})");
    dir.Write("content/scenes/Menu.json", R"({"objects": [{"name": "A", "components": [{"type": "NoSuchType"}]}]})");
    Result r = RunSim("--content " + (dir.path / "content").string());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("scenes/Menu.json: objects[0].components[0]: unknown component type \"NoSuchType\""),
              std::string::npos)
        << r.output;
}

// Content that cannot work is refused at the start (exit 2, one line naming file and place),
// wherever in the build list it sits, before a frame runs.
TEST(Runner, TheWholeBuildListAndTheFilesItUsesAreCheckedAtTheStart) {
    // Each case starts from a small valid content directory and adds or replaces the listed files,
    // so the one defect is the only reason for a refusal.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // content files over the base
        std::string message;
    };
    // Level stands second in the build list and Menu, the scene started first, is empty and never
    // leads to it. A defect in Level is therefore found only if the start-up check goes through
    // the whole list.
    const std::string later = R"({"scenes": [{"name": "Menu", "file": "scenes/Menu.json"},
                                            {"name": "Level", "file": "scenes/Level.json"}]})";
    // Wraps one component in an object that is first in the scene, which is why the expected
    // places begin with objects[0].components[0].
    auto level = [](const std::string& components) {
        return R"({"objects": [{"name": "A", "components": [)" + components + "]}]}";
    };
    // The number cases fail at different stages. 1e39 fits a double but not a float, whose largest
    // value is about 3.4e38, so the text parses and the error names the component's field. 1e400
    // and 1e999 exceed a double as well, so they are refused with a line and column. The layer key
    // "8a" shows that a number followed by other characters is not accepted as layer 8.
    const std::vector<Case> cases = {
        {"broken later scene", {{"scenes/Level.json", level(R"({"type": "NoSuchType"})")}},
         "scenes/Level.json: objects[0].components[0]: unknown component type \"NoSuchType\""},
        {"malformed later scene", {{"scenes/Level.json", "{\"objects\": ["}}, "scenes/Level.json: line 1, column 13: malformed JSON"},
        {"broken prefab", {{"scenes/Level.json", R"({"objects": [{"name": "A", "prefab": "prefabs/P.json"}]})"},
                            {"prefabs/P.json", R"({"name": "P", "components": [{"type": "Animator", "speed": 1e39}]})"}},
         "prefabs/P.json: components[0].speed: number 1e+39 is out of range for a float"},
        {"scene outside the content", {{"scenes/build.json", R"({"scenes": [{"name": "H", "file": "/etc/hostname"}]})"}},
         "scenes/build.json: scenes[0].file: the path must be relative to the content directory"},
        {"scene above the content", {{"scenes/build.json", R"({"scenes": [{"name": "H", "file": "../../etc/hostname"}]})"}},
         "scenes/build.json: scenes[0].file: the path must stay inside the content directory"},
        {"controller outside the content", {{"scenes/Level.json", level(R"({"type": "Animator", "controller": "/etc/hostname"})")}},
         "scenes/Level.json: objects[0].components[0].controller: /etc/hostname: the path must be relative"},
        {"broken controller", {{"scenes/Level.json", level(R"({"type": "Animator", "controller": "anim/c.json"})")},
                               {"anim/c.json", "[1e400]"}},
         "anim/c.json: line 1, column 6: number '1e400' is out of range"},
        {"ads settings outside the content", {{"scenes/Level.json", level(R"({"type": "AdsManager", "adsSettingsPath": "/etc/hostname"})")}},
         "/etc/hostname: the path must be relative to the content directory"},
        {"broken ads settings", {{"scenes/Level.json", level(R"({"type": "AdsManager", "adsSettingsPath": "settings/Ads.json"})")},
                                 {"settings/Ads.json", "{"}},
         "settings/Ads.json: line 1, column 1: malformed JSON"},
        {"broken layers", {{"settings/layers.json", R"({"layers": {"8a": "Enemy"}})"}},
         "settings/layers.json: layers.8a: expected a layer number 0..31"},
        {"broken clip list", {{"audio/clips.json", "{\"clips\": [1e999]}"}},
         "audio/clips.json: line 1, column 16: number '1e999' is out of range"},
        {"broken autoplay buttons", {{"settings/autoplay.json", R"({"buttons": ["Next", 7]})"}},
         "settings/autoplay.json: buttons[1]: expected a button name, found an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the files of one case from hiding or causing the
        // error of the next.
        TempDir dir;
        for (const char* sub : {"content/scenes", "content/prefabs", "content/anim", "content/settings", "content/audio"})
            fs::create_directories(dir.path / sub);
        dir.Write("content/scenes/build.json", later);
        dir.Write("content/scenes/Menu.json", R"({"objects": []})");
        dir.Write("content/scenes/Level.json", R"({"objects": []})");
        for (auto& [name, text] : c.files) dir.Write("content/" + name, text);
        // The second of play is a limit for the failing case: if a defect got past the check, the
        // run would end by itself with another status instead of hanging the test.
        Result r = RunSim("--max-seconds 1 --content " + (dir.path / "content").string());
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}

// A passed start-up check is remembered under the digest of the content's bytes: the same bytes
// start without checking again, any change is checked (and refused) afresh, and a refusal is
// never remembered.
TEST(Runner, APassedContentCheckHoldsOnlyForTheSameBytes) {
    TempDir dir;
    fs::create_directories(dir.path / "content" / "scenes");
    dir.Write("content/scenes/build.json", R"({"scenes": [{"name": "Menu", "file": "scenes/Menu.json"},
                                                          {"name": "Level", "file": "scenes/Level.json"}]})");
    dir.Write("content/scenes/Menu.json", R"({"objects": []})");
    const std::string good = R"({"objects": [{"name": "A"}]})";
    dir.Write("content/scenes/Level.json", good);
    // The place under QM_CACHE_DIR where passes are remembered. It is outside the content
    // directory, so a new mark does not change the bytes that the digest covers.
    const fs::path marks = dir.path / "cache" / "checked-content";
    auto run = [&] {
        return RunSim("--max-seconds 0 --data-dir " + (dir.path / "data").string() + " --content " +
                      (dir.path / "content").string());
    };
    // Counts the remembered passes. A directory that does not exist sets the error code and counts
    // as 0, so a missing cache appears as a wrong count and not as an exception.
    auto markCount = [&] {
        std::error_code ec;
        std::size_t n = 0;
        for (fs::directory_iterator it(marks, ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    };
    // Set before the first launch so that each child process inherits it and the marks go to this
    // test's directory. It is cleared at the end, because later tests in the same process would
    // pass it on to their launches too.
    ASSERT_EQ(setenv("QM_CACHE_DIR", (dir.path / "cache").c_str(), 1), 0);
    struct Step {
        const char* name;
        std::string level;  // Level.json's text
        int status;
        const char* message;  // expected in the output (refusals)
        std::size_t marks;    // remembered passes afterwards
    };
    // The order matters, since marks add up from step to step. The good text leaves 1 mark and
    // reusing it adds none; the two refusals leave the count at 1; the last text differs from the
    // first only by a trailing space, which JSON ignores but the digest does not, so the count
    // becomes 2.
    const std::vector<Step> steps = {
        {"first start: checked, remembered", good, 0, "", 1},
        {"same bytes: passes again", good, 0, "", 1},
        {"a later scene broken: checked afresh", R"({"objects": [{"name": "A", "components": [{"type": "NoSuchType"}]}]})", 2,
         "scenes/Level.json: objects[0].components[0]: unknown component type \"NoSuchType\"", 1},
        {"still broken: refused again", R"({"objects": [{"name": "A", "components": [{"type": "NoSuchType"}]}]})", 2,
         "unknown component type", 1},
        {"one byte more, still fine: a new pass", R"({"objects": [{"name": "A"}]} )", 0, "", 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        dir.Write("content/scenes/Level.json", step.level);
        Result r = run();
        EXPECT_EQ(r.status, step.status) << r.output;
        // Passing steps have an empty message, which find locates at position 0, so this check has
        // an effect only for refusals.
        EXPECT_NE(r.output.find(step.message), std::string::npos) << r.output;
        EXPECT_EQ(markCount(), step.marks);
    }
    // Marks named by anything else than a pass of this content mean nothing to it.
    fs::remove_all(marks);
    fs::create_directories(marks);
    std::ofstream(marks / "0000") << "passed\n";
    // Uses the broken text of the third step, so that entry has to stay at index 2. With the real
    // marks deleted and only a foreign one present, a check that merely looked for some mark would
    // let this content start.
    dir.Write("content/scenes/Level.json", steps[2].level);
    Result r = run();
    EXPECT_EQ(r.status, 2) << r.output;
    unsetenv("QM_CACHE_DIR");
}

TEST(Runner, ContentWithoutScenesIsRefused) {
    TempDir dir;
    fs::create_directories(dir.path / "content" / "scenes");
    dir.Write("content/scenes/build.json", R"({"scenes": []})");
    // Calls the host directly in this process, without the runner: Create returns nothing usable
    // and puts the reason in the error string.
    host::HostOptions options;
    options.contentDir = dir.path / "content";
    std::string error;
    EXPECT_FALSE(host::Host::Create(options, &error));
    EXPECT_NE(error.find("scenes/build.json: the build list has no scenes"), std::string::npos) << error;
}

// Reads the file in binary mode, so that comparisons are byte for byte. A file that cannot be
// opened gives an empty string and no error.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A short stretch of the first level with the bot playing and steps of several kinds, so that
// characters move, health drops, prefs are written and waves count.
constexpr const char* kPlayed = R"({"prefs": {"StartCutScene": 6676}, "autoplay": true, "seed": 5,
    "steps": [{"at": 2, "call": "GameManager.SettingsScreen"}, {"at": 2.5, "tap": "CloseButton"},
              {"at": 3, "touch": {"id": 1, "phase": "began", "x": 900, "y": 400}},
              {"at": 3.2, "touch": {"id": 1, "phase": "ended", "x": 950, "y": 420}}],
    "until": {"seconds": 12}})";

TEST(Runner, SameScenarioAndSeedGiveTheSameTraceByteForByte) {
    TempDir dir;
    const std::string sc = dir.Write("played.json", kPlayed);
    for (const char* name : {"a.jsonl", "b.jsonl"}) {
        Result r = RunSim("--scenario " + sc + " --trace " + (dir.path / name).string());
        ASSERT_EQ(r.status, 0) << r.output;
    }
    const std::string a = ReadFile(dir.path / "a.jsonl"), b = ReadFile(dir.path / "b.jsonl");
    // More than 100 lines, a hit and a state hash show that the session really played. Without
    // these checks, two empty or idle traces would compare equal and prove nothing.
    EXPECT_GT(std::count(a.begin(), a.end(), '\n'), 100) << "a run that did something";
    EXPECT_NE(a.find("\"kind\":\"hit\""), std::string::npos) << "the bot shot";
    EXPECT_NE(a.find("\"kind\":\"hash\""), std::string::npos) << "state hashes are in the trace";
    // Compared as a bool because EXPECT_EQ would print both traces in full when they differ.
    EXPECT_TRUE(a == b) << "the two traces differ";
}

TEST(Runner, RecordedSessionReplaysWithEqualHashesAndTheSameTrace) {
    TempDir dir;
    const std::string rec = (dir.path / "session.qmr").string();
    Result r = RunSim("--scenario " + dir.Write("played.json", kPlayed) + " --record " + rec + " --trace " +
                      (dir.path / "recorded.jsonl").string());
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string recording = ReadFile(rec);
    EXPECT_NE(recording.find("\"input\":\"touch\""), std::string::npos) << recording.substr(0, 400);
    // The 12 comes from the "until" of the shared scenario: 12 s times 60 frames is 720. Changing
    // the scenario's length means changing this number as well.
    EXPECT_NE(recording.find("\"end\":720"), std::string::npos) << "12 s at 60 frames per second";

    // The replay gets only the recording, with neither the scenario nor a seed, so an equal trace
    // shows that the recording holds all the set-up it needs.
    r = RunSim("--replay " + rec + " --trace " + (dir.path / "replayed.jsonl").string());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ReadFile(dir.path / "recorded.jsonl") == ReadFile(dir.path / "replayed.jsonl"));

    // A replay plays the recording's own set-up; the flags that would change it are refused.
    const std::vector<std::string> refused = {"--seed 2", "--autoplay", "--scenario " + dir.Write("x.json", "{}")};
    // Each flag here is valid by itself, and x.json is a valid empty scenario, so the refusal is
    // due to the combination with --replay, which the message has to name.
    for (const std::string& extra : refused) {
        r = RunSim("--replay " + rec + " " + extra);
        EXPECT_EQ(r.status, 2) << extra << "\n" << r.output;
        EXPECT_NE(r.output.find("--replay"), std::string::npos) << r.output;
    }
}

// A session recorded on a lived-in installation (progress, settings, save files) replays on a
// fresh data directory: the recording carries what the directory held at the start.
TEST(Runner, RecordingCarriesTheInstallationItStartedFrom) {
    TempDir dir;
    const std::string data = (dir.path / "installed").string();
    const std::string setup = dir.Write("setup.json", R"({"prefs": {"StartCutScene": 6676, "UnlockedLevels": 1,
        "sfxVolume": 0.3, "InstallSource": "organic"}, "files": {"Glock_ProgressionData.json": "{\"isGun\":true}"},
        "until": {"seconds": 0.5}})");
    // This launch only fills the data directory with prefs and a save file. It has to finish
    // first, since the recorded launch below opens the same directory.
    ASSERT_EQ(RunSim("--scenario " + setup + " --data-dir " + data).status, 0);
    const std::string rec = (dir.path / "lived-in.qmr").string();
    // The scenario of the recorded launch mentions no prefs or files, so what the header shows of
    // them can only come from the data directory.
    Result r = RunSim("--scenario " + dir.Write("play.json", R"({"autoplay": true, "until": {"seconds": 8}})") +
                      " --data-dir " + data + " --record " + rec);
    ASSERT_EQ(r.status, 0) << r.output;
    // The header is the recording's first line. It holds the state at the start, and prefs appear
    // there with their type and with the value written as text, as in "value":"1" for an int.
    const std::string header = ReadFile(rec).substr(0, ReadFile(rec).find('\n'));
    EXPECT_NE(header.find("\"UnlockedLevels\":{\"type\":\"int\",\"value\":\"1\"}"), std::string::npos) << header;
    EXPECT_NE(header.find("Glock_ProgressionData.json"), std::string::npos) << header;
    // No --data-dir is given, so the replay cannot reach the installed directory and depends on
    // what the recording carries.
    r = RunSim("--replay " + rec);
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(Runner, ReplayOnChangedContentNamesTheFirstDivergingFrameAndPart) {
    TempDir dir;
    const std::string rec = (dir.path / "session.qmr").string();
    // Recorded on the default content, from which the changed copy below is made, so the one
    // edited value is the only difference between recording and replay.
    ASSERT_EQ(RunSim("--scenario " + dir.Write("played.json", kPlayed) + " --record " + rec).status, 0);
    // The same content, but the rifle enemy starts with one more health point.
    fs::copy(host::DefaultContentDir(), dir.path / "changed", fs::copy_options::recursive);
    const fs::path rifle = dir.path / "changed" / "prefabs" / "enemies" / "rifle.json";
    std::string text = ReadFile(rifle);
    const std::string from = "\"Health\": 30,";
    // Without this check, a prefab with another health value would make find return npos and
    // replace would throw, which says little about the cause.
    ASSERT_NE(text.find(from), std::string::npos) << "the rifle enemy's health moved; update this test";
    text.replace(text.find(from), from.size(), "\"Health\": 31,");
    std::ofstream(rifle, std::ios::binary | std::ios::trunc) << text;

    const std::string trace = (dir.path / "replayed.jsonl").string();
    Result r = RunSim("--replay " + rec + " --content " + (dir.path / "changed").string() + " --trace " + trace);
    // Status 1, not 2: the recording was accepted and played, and only its state turned out
    // different.
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string replayed = ReadFile(trace);
    // The enemies' health first differs on the frame the level scene takes effect (scene 0, the
    // menu, comes first).
    long levelFrame = -1;
    {
        // Takes the expected frame from the replay's own trace, so the test survives changes in
        // how long the menu lasts. It stops at the first "loaded" record for Level, because the
        // trace also has "load" records, and later loads of the same scene would give later
        // frames.
        std::istringstream lines(replayed);
        for (std::string line; levelFrame < 0 && std::getline(lines, line);) {
            auto record = nlohmann::json::parse(line, nullptr, false);
            if (record.value("kind", "") == "scene" && record.value("op", "") == "loaded" &&
                record.value("name", "") == "Level")
                levelFrame = record.value("frame", -1L);
        }
    }
    // Rules out both -1, when no such record was found, and frame 0, where the menu starts.
    ASSERT_GT(levelFrame, 0);
    // The " (" after the number belongs to the match: if the level loads at frame 41, a report
    // about frame 412 would otherwise be accepted too.
    EXPECT_NE(r.output.find("replay: the state differs from the recording at frame " + std::to_string(levelFrame) +
                            " ("),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("): health"), std::string::npos) << r.output;
    EXPECT_NE(replayed.find("the content differs from the recorded session's"), std::string::npos);
    EXPECT_NE(replayed.find("\"text\":\"replay: the state differs"), std::string::npos) << "in the trace too";
}

TEST(Runner, UnusableRecordingsAreRefusedWithFileAndLine) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "empty"},
        {"{\"seed\": 1}\n", "line 1: not a recorded session"},
        {"{\"replay\": 1, \"seed\": 1, \"fps\": 0}\n", "line 1: fps"},
        {"{\"replay\": 1, \"seed\": 1, \"fps\": 60}\nnot json\n", "line 2: expected one JSON object per line"},
        {"{\"replay\": 1, \"seed\": 1, \"fps\": 60}\n{\"frame\": 5, \"input\": \"tap\"}\n{\"frame\": 2, "
         "\"input\": \"tap\"}\n",
         "line 3: inputs must be in frame order"},
        {"{\"replay\": 1, \"seed\": 1, \"fps\": 60}\n{\"frame\": 5, \"hash\": \"0\"}\n", "line 2: a hash line needs"},
        {"{\"replay\": 1, \"seed\": 1, \"fps\": 60, \"scenario\": {\"sead\": 1}}\n", "scenario: unknown key \"sead\""},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string file = dir.Write("r" + std::to_string(i++) + ".qmr", c.text);
        Result r = RunSim("--replay " + file);
        EXPECT_EQ(r.status, 2) << c.text << "\n" << r.output;
        // The name must appear as it was given on the command line, in full. Each case has its own
        // file, r0.qmr onwards, so a message cannot name the right file by accident.
        EXPECT_NE(r.output.find(file), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}

// The trace is open before the store is read, so what the store reports at its opening is in
// the trace; and each record is whole on its line.
TEST(Runner, ProblemsOfOpeningTheStoreReachTheTrace) {
    TempDir dir;
    const fs::path data = dir.path / "data";
    {
        // Opening the store once creates the database with its prefs table. The inner scope closes
        // it again before the file is changed directly through SQLite.
        std::string error;
        auto storage = engine::Storage::Open(data, nullptr, &error);
        ASSERT_TRUE(storage) << error;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data / "prefs.sqlite3").c_str(), &db), SQLITE_OK);
    // A row that the preference API would not produce: its type says int but its value is not a
    // number. The launch below must report it and still end with status 0.
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO prefs(key, type, value) VALUES('Coins', 'int', 'many')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::string trace = (dir.path / "trace.jsonl").string();
    Result r = RunSim("--max-seconds 0.1 --data-dir " + data.string() + " --trace " + trace);
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(trace);
    std::string line, first;
    bool warned = false;
    // parse throws on text that is not valid JSON, so reading the whole file this way also checks
    // that no record is broken across lines or mixed with another.
    while (std::getline(in, line)) {
        auto record = nlohmann::json::parse(line);
        if (first.empty()) first = record.value("kind", "");
        if (record.value("kind", "") == "log" && record.value("text", "").find("key 'Coins'") != std::string::npos)
            warned = true;
    }
    EXPECT_TRUE(warned);
    EXPECT_EQ(first, "log") << "the store's warning comes before the first scene record";
}

TEST(Runner, TraceGoesToFileWithSceneRecords) {
    TempDir dir;
    std::string trace = (dir.path / "trace.jsonl").string();
    Result r = RunSim("--max-seconds 0.1 --trace " + trace);
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(trace);
    std::string first;
    // Only the first line is read: with a fresh store that has nothing to report, the trace starts
    // with the request to load scene 0.
    std::getline(in, first);
    auto record = nlohmann::json::parse(first);
    EXPECT_EQ(record["kind"], "scene");
    EXPECT_EQ(record["op"], "load");
    EXPECT_EQ(record["index"], 0);
    EXPECT_TRUE(record.contains("t") && record.contains("frame"));
}

// The runner leaves without freeing its world, but what the teardown writes (the prefs saved
// when the objects go) still reaches the trace and the store, as when a host is destroyed.
TEST(Runner, LeavingWritesWhatTheTeardownSaves) {
    TempDir dir;
    const fs::path data = dir.path / "data";
    // Both traces lie beside the data directory, not in it, so they survive its removal between
    // the two runs.
    const std::string inProcess = (dir.path / "in-process.jsonl").string();
    {
        // The reference run: a host in this process, destroyed in the ordinary way at the end of
        // the scope, which is when its teardown writes the last records.
        host::HostOptions options;
        options.dataDir = data;
        options.tracePath = inProcess;
        options.maxSeconds = 0.5;
        std::string error;
        auto h = host::Host::Create(options, &error);
        ASSERT_TRUE(h) << error;
        h->Run();
    }
    // The runner has to start from the same empty store. With the prefs of the first run still
    // there, the two traces could differ for reasons unrelated to leaving.
    fs::remove_all(data);
    const std::string runner = (dir.path / "runner.jsonl").string();
    Result r = RunSim("--max-seconds 0.5 --data-dir " + data.string() + " --trace " + runner);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string expected = ReadFile(inProcess), got = ReadFile(runner);
    EXPECT_EQ(got, expected);
    // Finds the last line of a text that ends in a newline. The search starts at size - 2, just
    // before that newline: in "a\nbc\n" (size 5) it starts at 3, finds the newline at 1 and takes
    // the text from 2, which is "bc\n". With a single line, npos + 1 wraps to 0 and the whole text
    // is taken.
    const auto lastLine = expected.substr(expected.rfind('\n', expected.size() - 2) + 1);
    EXPECT_EQ(nlohmann::json::parse(lastLine)["kind"], "pref") << "the teardown's writes are the last records";
    std::string problem;
    // Opened only after the runner has exited, so what is found here was written to disk and not
    // just held in its memory.
    auto store = engine::Storage::Open(data, nullptr, &problem);
    ASSERT_TRUE(store) << problem;
    EXPECT_TRUE(store->prefs().HasKey("TotalPlayTime"));
}

TEST(Runner, TwoLaunchesOnOneDataDirectorySeeEachOther) {
    TempDir dir;
    {
        host::HostOptions options;
        options.dataDir = dir.path / "data";
        std::string error;
        options.scenario = host::ParseScenario(R"({"prefs": {"UnlockedLevels": 5, "Coins": 250}})", "a.json", &error);
        auto first = host::Host::Create(options, &error);
        ASSERT_TRUE(first) << error;
        // Adds a pref through the running host, while the other two come from the scenario. Run is
        // never called, so all three must be stored by creating and destroying the host alone.
        first->engine().Get<engine::Storage>()->prefs().SetString("InstallSource", "organic");
    }
    host::HostOptions options;
    options.dataDir = dir.path / "data";
    std::string error;
    // This host gets no scenario, and the defaults asked for below are 0, so the values 5 and 250
    // can only have come from the first host's store.
    auto second = host::Host::Create(options, &error);
    ASSERT_TRUE(second) << error;
    auto& prefs = second->engine().Get<engine::Storage>()->prefs();
    EXPECT_EQ(prefs.GetInt("UnlockedLevels", 0), 5);
    EXPECT_EQ(prefs.GetInt("Coins", 0), 250);
    EXPECT_EQ(prefs.GetString("InstallSource"), "organic");
    EXPECT_TRUE(fs::exists(dir.path / "data" / "prefs.sqlite3"));
}

TEST(Runner, DefaultDataDirectoryIsFreshAndRemoved) {
    // Declared outside the scope because the path is needed after the host is destroyed, when the
    // directory should no longer exist.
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
