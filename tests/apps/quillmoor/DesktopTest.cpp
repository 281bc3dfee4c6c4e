// End to end: the desktop game in a real X server (Xvfb, started here when there is no display),
// its screenshots checked for a drawn 3D scene and interface, and the no-display fallback.
// Screenshots stay in the build directory (QM_ARTIFACT_DIR) for people to look at.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb_image.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProcessResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

/// Runs a program to its end with `env` as its whole environment.
ProcessResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    ProcessResult r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        close(pipeFd[0]);
        close(pipeFd[1]);
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::vector<std::string> BaseEnvironment() {
    std::vector<std::string> env;
    for (const char* key : {"PATH", "HOME", "LANG", "TMPDIR", "QM_CONTENT_DIR"})
        if (const char* v = std::getenv(key)) env.push_back(std::string(key) + "=" + v);
    return env;
}

/// The X display the tests draw on: the caller's, or an Xvfb of our own that only this
/// environment stops (by its own process id).
class Display : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            name_ = d;
            return;
        }
        for (int n = 87; n < 120 && name_.empty(); ++n) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            std::string display = ":" + std::to_string(n);
            std::vector<std::string> args = {"/usr/bin/Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            // Spawned directly (no shell), so the id is the X server's own.
            if (posix_spawn(&xvfb_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
                posix_spawn_file_actions_destroy(&actions);
                return;
            }
            posix_spawn_file_actions_destroy(&actions);
            for (int i = 0; i < 100; ++i) {
                if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                    name_ = display;
                    break;
                }
                int status = 0;
                if (waitpid(xvfb_, &status, WNOHANG) == xvfb_) {  // lost a race for the number
                    xvfb_ = 0;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (name_.empty() && xvfb_) Stop();
        }
    }
    void TearDown() override { Stop(); }
    static const std::string& name() { return name_; }

private:
    void Stop() {
        if (xvfb_ <= 0) return;
        kill(xvfb_, SIGTERM);
        int status = 0;
        waitpid(xvfb_, &status, 0);
        xvfb_ = 0;
    }
    static inline std::string name_;
    pid_t xvfb_ = 0;
};

const auto* const gDisplay = ::testing::AddGlobalTestEnvironment(new Display);

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const { return &rgb[static_cast<std::size_t>((y * w + x) * 3)]; }
    /// Distinct colours in a region, quantised to 5 bits a channel.
    std::size_t Colours(int x0, int y0, int x1, int y1) const {
        std::set<int> s;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = At(x, y);
                s.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
            }
        return s.size();
    }
    /// Pixels brighter than `min` on every channel / darker than `max` on every channel.
    int Count(int x0, int y0, int x1, int y1, bool bright, int limit) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = At(x, y);
                bool all = bright ? (p[0] > limit && p[1] > limit && p[2] > limit)
                                  : (p[0] < limit && p[1] < limit && p[2] < limit);
                n += all;
            }
        return n;
    }
};

/// Pixels where two same-sized images differ by more than `threshold` on some channel.
int Differing(const Image& a, const Image& b, int threshold = 24) {
    if (a.w != b.w || a.h != b.h) return -1;
    int n = 0;
    for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(a.rgb[i + k]) - int(b.rgb[i + k])));
        n += d > threshold;
    }
    return n;
}

Image Load(const fs::path& file) {
    Image img;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &img.w, &img.h, &channels, 3);
    if (!data) return img;
    img.rgb.assign(data, data + img.w * img.h * 3);
    stbi_image_free(data);
    return img;
}

class DesktopGame : public ::testing::Test {
protected:
    void SetUp() override {
        if (Display::name().empty()) GTEST_SKIP() << "no X display and Xvfb could not start";
        fs::create_directories(QM_ARTIFACT_DIR);
        dataDir_ = fs::path(QM_ARTIFACT_DIR) / ("data-" + std::to_string(getpid()));
        fs::remove_all(dataDir_);
    }
    void TearDown() override { fs::remove_all(dataDir_); }

    /// Launches the game, takes one screenshot at `at` seconds (and the 3D view alone beside it,
    /// in `scene`), and returns the image.
    Image Shoot(const std::string& content, double at, const std::string& png, std::vector<std::string> extra = {},
                Image* scene = nullptr) {
        return Shoot(content, std::to_string(at), png, std::move(extra), scene,
                     {"--quit-after", std::to_string(at + 0.2)});
    }
    /// The same with the screenshot's time as the game reads it: seconds, or seconds after a
    /// trace record ("ui:object=SplashScreen,op=hide+1"); the game closes once it is written.
    Image Shoot(const std::string& content, const std::string& when, const std::string& png,
                std::vector<std::string> extra = {}, Image* scene = nullptr,
                std::vector<std::string> quit = {"--quit-after-screenshots", "--quit-after", "60"}) {
        fs::path file = fs::path(QM_ARTIFACT_DIR) / png;
        fs::path sceneFile = fs::path(file).replace_extension(".scene.png");
        fs::remove(file);
        fs::remove(sceneFile);
        std::vector<std::string> args = {QM_QUILLMOOR_EXE, "--screenshot", when, file.string(), "--screenshot-layers",
                                         "--data-dir", dataDir_.string()};
        args.insert(args.end(), quit.begin(), quit.end());
        if (!content.empty()) args.insert(args.end(), {"--content", content});
        args.insert(args.end(), extra.begin(), extra.end());
        auto env = BaseEnvironment();
        env.push_back("DISPLAY=" + Display::name());
        // In sanitizer builds: the window's system libraries (D-Bus, the GL driver) keep some
        // allocations until exit, which the leak checker would count against the game.
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        ProcessResult r = RunProgram(args, env);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("screenshot at"), std::string::npos) << r.output;
        if (scene) *scene = Load(sceneFile);
        return Load(file);
    }

    fs::path dataDir_;
};

TEST_F(DesktopGame, LevelScreenshotShowsTheLitSceneAndTheInterface) {
    Image img = Shoot(QM_TEST_CONTENT_DIR, 1.5, "level.png");
    ASSERT_EQ(img.w, 1280) << "no readable PNG";
    ASSERT_EQ(img.h, 720);
    // The 3D view: sky at the top, a textured, lit and shadowed scene in the middle.
    EXPECT_GT(img.Colours(0, 0, img.w, 150), 3u) << "the sky is a gradient";
    EXPECT_GT(img.Colours(200, 250, 1080, 560), 200u) << "meshes with textures, light and shadow";
    const unsigned char* sky = img.At(640, 20);
    EXPECT_GT(sky[2], sky[0]) << "sky is blue at the top";
    // The interface: light text on a dark badge in the bottom-right corner.
    EXPECT_GT(img.Count(1180, 680, 1280, 720, true, 170), 20) << "hint text";
    EXPECT_GT(img.Count(1180, 680, 1280, 720, false, 100), 200) << "hint panel";
}

TEST_F(DesktopGame, YardShowsWorldSpaceBarsAndInterfaceSprites) {
    Image scene;
    Image img = Shoot(QM_TEST_CONTENT_DIR, 1.0, "yard-sprites.png", {}, &scene);
    ASSERT_EQ(img.w, 1280);
    ASSERT_EQ(scene.w, 1280) << "no 3D-only layer written";
    // The yard's interface: a coin sprite top-left (gold), a rounded button top-centre (blue), a
    // green ring crosshair in the middle, and an enemy's world-space health bar (green fill).
    auto golden = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = img.At(x, y);
                n += p[0] > 200 && p[1] > 150 && p[2] < 90;
            }
        return n;
    };
    auto green = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = img.At(x, y);
                n += p[1] > 180 && p[0] < 130 && p[2] < 130;
            }
        return n;
    };
    EXPECT_GT(golden(14, 14, 66, 66), 300) << "coin sprite";
    EXPECT_GT(green(380, 220, 520, 300), 80) << "the left enemy's health bar, 60% full";
    EXPECT_GT(green(590, 310, 690, 410), 150) << "ring crosshair";
    EXPECT_GT(Differing(img, scene), 4000) << "the interface is drawn over the 3D view";
    EXPECT_LT(Differing(img, scene), img.w * img.h / 3) << "but does not cover it";
    EXPECT_GT(Differing(img, scene, 60), 500) << "with strong shapes, not a faint wash";
}

// A start with a level done: the splash (dark, the gold title, the bar) covers everything, then
// the menu stands in its place.
TEST_F(DesktopGame, MainMenuOfTheProjectContentDraws) {
    fs::path scenario = fs::path(QM_ARTIFACT_DIR) / "main-menu.json";
    std::ofstream(scenario) << R"({"prefs": {"UnlockedLevels": 1}})";
    Image splash = Shoot("", 1.5, "splash.png", {"--scenario", scenario.string()});
    ASSERT_EQ(splash.w, 1280) << "no readable PNG";
    int gold = 0;
    for (int y = 225; y < 310; ++y)
        for (int x = 370; x < 910; ++x) {
            const unsigned char* p = splash.At(x, y);
            gold += p[0] > 200 && p[1] > 160 && p[2] < 140;
        }
    EXPECT_GT(gold, 2000) << "the splash's title";
    // The bar's fill slides in from the left of its track (340..940 at this size) and shows only
    // inside it.
    auto fill = [&](int x0, int x1) {
        int n = 0;
        for (int y = 462; y < 486; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = splash.At(x, y);
                n += p[0] > 200 && p[1] > 140 && p[1] < 220 && p[2] < 110;
            }
        return n;
    };
    EXPECT_GT(fill(345, 420), 1000) << "the fill has started along its track";
    EXPECT_EQ(fill(0, 336), 0) << "nothing of it left of the track";
    EXPECT_GT(splash.Count(0, 0, splash.w, splash.h, false, 45), splash.w * splash.h * 7 / 10) << "over a dark screen";

    fs::remove_all(dataDir_);
    Image scene;
    Image img = Shoot("", "ui:object=SplashScreen,op=hide+0.2", "main-menu.png", {"--scenario", scenario.string()}, &scene);
    ASSERT_EQ(img.w, 1280) << "no readable PNG";
    EXPECT_GT(img.Colours(0, 0, img.w, img.h), 2u) << "not a blank frame";
    EXPECT_GT(Differing(img, scene), 500) << "the menu's interface (title) is drawn";
    EXPECT_GT(Differing(img, splash), img.w * img.h / 4) << "the menu, no longer the splash";
}

// A phone game lays its tabs out above the banner strip: the menu's footer rises while the
// banner shows, so the orange Play tab is whole above the banner and none of it is under it.
TEST_F(DesktopGame, TheMenuFooterStandsAboveTheBanner) {
    fs::path scenario = fs::path(QM_ARTIFACT_DIR) / "menu-banner.json";
    std::ofstream(scenario) << R"({"prefs": {"UnlockedLevels": 1}})";
    Image img = Shoot("", "ad:network=applovin,op=show,format=Banner+1.0", "menu-banner.png", {"--scenario", scenario.string()});
    ASSERT_EQ(img.w, 1280) << "no readable PNG";
    auto count = [&](int y0, int y1, auto pred) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.w; ++x) n += pred(img.At(x, y));
        return n;
    };
    // The banner's yellow tape and the tab's orange: told apart by how much green they carry.
    auto tape = [](const unsigned char* p) { return p[0] > 170 && p[1] * 10 > p[0] * 8 && p[2] < 90; };
    auto tab = [](const unsigned char* p) { return p[0] > 190 && p[1] * 10 > p[0] * 5 && p[1] * 10 < p[0] * 7 && p[2] < 90; };
    EXPECT_GT(count(670, 720, tape), 1500) << "the banner along the bottom";
    EXPECT_GT(count(560, 668, tab), 10000) << "the Play tab above it";
    EXPECT_LT(count(672, 720, tab), 200) << "no part of a tab under the banner";
}

TEST_F(DesktopGame, MenuScreensAreDistinctAndCarryTheirTexts) {
    // One run per screen: scene 0 with two levels done, the screen opened by its own button.
    struct Screen {
        const char* name;
        const char* button;  // empty: the chapter screen the menu opens on
        int x0, y0, x1, y1;  // where the screen's gold title stands at 1280x720
    };
    const Screen screens[] = {{"chapter", "", 240, 160, 450, 225},
                              {"weapon", "WeaponTabButton", 980, 155, 1130, 205},
                              {"character", "AgentTabButton", 600, 90, 730, 150},
                              {"settings", "SettingsButton", 520, 135, 760, 190}};
    std::vector<Image> shots;
    for (const Screen& sc : screens) {
        SCOPED_TRACE(sc.name);
        fs::path scenario = fs::path(QM_ARTIFACT_DIR) / (std::string("menu-") + sc.name + ".json");
        std::string steps = *sc.button ? std::string(R"([{"at": 1.0, "tap": ")") + sc.button + R"("}])" : "[]";
        std::ofstream(scenario) << R"({"prefs": {"UnlockedLevels": 1, "Coins": 450}, "steps": )" << steps << "}";
        fs::remove_all(dataDir_);
        // A fresh start shows the splash over the menu first: the screen is taken once it is gone.
        Image img = Shoot("", "ui:object=SplashScreen,op=hide+1", std::string("menu-") + sc.name + ".png",
                          {"--scenario", scenario.string()});
        ASSERT_EQ(img.w, 1280) << "no readable PNG";
        int gold = 0;
        for (int y = sc.y0; y < sc.y1; ++y)
            for (int x = sc.x0; x < sc.x1; ++x) {
                const unsigned char* p = img.At(x, y);
                gold += p[0] > 200 && p[1] > 160 && p[2] < 140;
            }
        EXPECT_GT(gold, 150) << "the screen's title is drawn in gold text";
        EXPECT_GT(img.Count(0, 0, img.w, img.h, true, 200), 1500) << "light text and labels";
        shots.push_back(std::move(img));
    }
    for (std::size_t a = 0; a < shots.size(); ++a)
        for (std::size_t b = a + 1; b < shots.size(); ++b)
            EXPECT_GT(Differing(shots[a], shots[b]), 40000) << screens[a].name << " vs " << screens[b].name;
}

// Each chapter is played in a location of its own: the first level of every chapter, drawn
// without the interface, differs from every other chapter's in its colours (sky, light, fog,
// surfaces), not just in a few pixels.
TEST_F(DesktopGame, EveryChapterLooksDifferent) {
    struct Shot {
        std::string chapter;
        std::vector<double> histogram = std::vector<double>(512);  // 8 levels a channel, shares of the frame
        double mean[3] = {};
    };
    std::vector<std::pair<std::string, int>> starts;  // chapter, index of its first level
    for (const auto& entry : fs::directory_iterator(fs::path(QM_PROJECT_CONTENT_DIR) / "resources" / "ChapterData")) {
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto at = text.find("\"startingIndexForLevel\":");
        ASSERT_NE(at, std::string::npos) << entry.path();
        starts.push_back({entry.path().stem().string(), std::stoi(text.substr(at + 24))});
    }
    std::sort(starts.begin(), starts.end());
    ASSERT_GE(starts.size(), 2u);
    std::vector<Shot> shots;
    for (const auto& [chapter, first] : starts) {
        SCOPED_TRACE(chapter);
        fs::path scenario = fs::path(QM_ARTIFACT_DIR) / ("look-" + chapter + ".json");
        std::ofstream(scenario) << R"({"start_scene": 1, "prefs": {"StartCutScene": 6676, "tutorialFirstStep": 1, "UnlockedLevels": )"
                                << first << "}}";
        fs::remove_all(dataDir_);
        Image scene;
        Shoot("", 1.5, "look-" + chapter + ".png", {"--scenario", scenario.string()}, &scene);
        ASSERT_EQ(scene.w, 1280) << "no 3D-only layer written";
        Shot shot;
        shot.chapter = chapter;
        const double n = static_cast<double>(scene.w) * scene.h;
        for (int y = 0; y < scene.h; ++y)
            for (int x = 0; x < scene.w; ++x) {
                const unsigned char* p = scene.At(x, y);
                shot.histogram[static_cast<std::size_t>((p[0] >> 5) * 64 + (p[1] >> 5) * 8 + (p[2] >> 5))] += 1 / n;
                for (int k = 0; k < 3; ++k) shot.mean[k] += p[k] / n;
            }
        shots.push_back(shot);
        RecordProperty("mean_rgb_" + chapter, std::to_string(static_cast<int>(shot.mean[0])) + "," +
                                                   std::to_string(static_cast<int>(shot.mean[1])) + "," +
                                                   std::to_string(static_cast<int>(shot.mean[2])));
    }
    for (std::size_t a = 0; a < shots.size(); ++a)
        for (std::size_t b = a + 1; b < shots.size(); ++b) {
            double distance = 0;  // half the L1 distance: the share of the frame whose colours moved
            for (std::size_t i = 0; i < 512; ++i) distance += std::abs(shots[a].histogram[i] - shots[b].histogram[i]) / 2;
            EXPECT_GT(distance, 0.4) << shots[a].chapter << " vs " << shots[b].chapter;
        }
}

TEST_F(DesktopGame, ProjectLevelInPlayShowsTheSceneAndTheInterface) {
    Image scene;
    Image img = Shoot("", 6.0, "level-in-play.png", {"--autoplay"}, &scene);
    ASSERT_EQ(img.w, 1280) << "no readable PNG";
    ASSERT_EQ(scene.w, 1280) << "no 3D-only layer written";
    // The level's 3D view alone: lit, textured geometry over most of the frame.
    EXPECT_GT(scene.Colours(0, 0, scene.w, scene.h), 300u) << "a lit, textured level";
    EXPECT_GT(scene.Colours(320, 180, 960, 540), 100u) << "geometry in the middle of the view";
    // And the interface over it: touch controls, counters and texts change many pixels.
    EXPECT_GT(Differing(img, scene), 10000) << "interface drawn over the level";
    EXPECT_LT(Differing(img, scene), img.w * img.h / 2) << "the level is still visible under it";
}

// A session played in the window is a file the headless runner plays again, frame for frame:
// the runner checks the recorded state hash of every frame and exits 1 on the first difference.
TEST_F(DesktopGame, RecordedSessionReplaysHeadlessWithEqualHashes) {
    const fs::path dir = fs::path(QM_ARTIFACT_DIR);
    const fs::path scenario = dir / "recorded-session.json", recording = dir / "recorded-session.qmr";
    std::ofstream(scenario, std::ios::trunc) << R"({"prefs": {"StartCutScene": 6676}, "seed": 4,
        "steps": [{"at": 2, "call": "GameManager.SettingsScreen"}, {"at": 2.5, "tap": "CloseButton"}]})";
    auto env = BaseEnvironment();
    env.push_back("DISPLAY=" + Display::name());
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    ProcessResult played = RunProgram({QM_QUILLMOOR_EXE, "--scenario", scenario.string(), "--autoplay", "--record",
                                       recording.string(), "--quit-after", "6", "--data-dir", dataDir_.string()},
                                      env);
    ASSERT_EQ(played.exitCode, 0) << played.output;
    std::ifstream in(recording);
    std::string line;
    int hashes = 0;
    bool screen = false, ended = false;
    while (std::getline(in, line)) {
        hashes += line.find("\"hash\"") != std::string::npos;
        screen = screen || line.find("\"input\":\"screen\",\"w\":1280.0") != std::string::npos;
        ended = ended || line.rfind("{\"end\":", 0) == 0;
    }
    EXPECT_TRUE(screen) << "the window's size is an input the replay needs";
    EXPECT_TRUE(ended);
    EXPECT_GT(hashes, 300) << "one state hash per frame";

    ProcessResult replayed = RunProgram({QM_SIM_EXE, "--replay", recording.string()}, BaseEnvironment());
    EXPECT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_EQ(replayed.output.find("differs"), std::string::npos) << replayed.output;
}

TEST_F(DesktopGame, TestAdvertisementOverlayIsLabelledAndCountsDown) {
    Image img = Shoot(QM_TEST_CONTENT_DIR, 0.5, "test-ad.png", {"--preview-ad", "Rewarded"});
    ASSERT_EQ(img.w, 1280);
    // Yellow tape along the top edge and the yellow title across the card.
    auto yellow = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = img.At(x, y);
                n += p[0] > 200 && p[1] > 170 && p[2] < 100;
            }
        return n;
    };
    EXPECT_GT(yellow(0, 0, img.w, 14), 4000) << "tape stripes";
    EXPECT_GT(yellow(300, 150, 980, 240), 1500) << "TEST ADVERTISEMENT title";
    // The countdown badge in the top-right corner: light digits on a dark disc.
    EXPECT_GT(img.Count(1170, 20, 1260, 100, true, 200), 30) << "countdown digits";
}

/// Runs the game with several screenshots and returns the process result; the images are
/// written to the artifact folder under `prefix` with the time in the name.
ProcessResult ShootMany(const fs::path& dataDir, const std::string& scenario, const std::vector<double>& times,
                        const std::string& prefix, std::vector<std::string> extra = {}) {
    fs::path sc = fs::path(QM_ARTIFACT_DIR) / (prefix + ".json");
    std::ofstream(sc) << scenario;
    std::vector<std::string> args = {QM_QUILLMOOR_EXE, "--scenario", sc.string(), "--data-dir", dataDir.string(),
                                     "--quit-after", std::to_string(times.back() + 0.2)};
    for (double t : times) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%.2f.png", prefix.c_str(), t);
        fs::path file = fs::path(QM_ARTIFACT_DIR) / name;
        fs::remove(file);
        args.insert(args.end(), {"--screenshot", std::to_string(t), file.string()});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    auto env = BaseEnvironment();
    env.push_back("DISPLAY=" + Display::name());
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return RunProgram(args, env);
}

/// The same with each screenshot's time as the game reads it, seconds after a trace record
/// ("timescale:+0.3"); the game closes once the last one is written. The images are
/// `prefix`-0.png, -1.png... in the order given.
ProcessResult ShootWhen(const fs::path& dataDir, const std::string& scenario, const std::vector<std::string>& whens,
                        const std::string& prefix) {
    fs::path sc = fs::path(QM_ARTIFACT_DIR) / (prefix + ".json");
    std::ofstream(sc) << scenario;
    std::vector<std::string> args = {QM_QUILLMOOR_EXE, "--scenario", sc.string(), "--data-dir", dataDir.string(),
                                     "--quit-after-screenshots", "--quit-after", "90"};
    for (std::size_t i = 0; i < whens.size(); ++i) {
        fs::path file = fs::path(QM_ARTIFACT_DIR) / (prefix + "-" + std::to_string(i) + ".png");
        fs::remove(file);
        args.insert(args.end(), {"--screenshot", whens[i], file.string()});
    }
    auto env = BaseEnvironment();
    env.push_back("DISPLAY=" + Display::name());
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return RunProgram(args, env);
}

Image LoadShot(const std::string& prefix, double t) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%.2f.png", prefix.c_str(), t);
    return Load(fs::path(QM_ARTIFACT_DIR) / name);
}

// The shipped second level with the bot and slow motion after every kill: the player rises
// over his cover and aims, the first shot flashes at the muzzle, the bullet camera rides the
// shot with the controls hidden, and the first body falls. The pictures stay in the artifact
// folder for a person to look at; the checks below catch the plain failures.
TEST_F(DesktopGame, AFightReadsOnScreen) {
    // The splash is hurried (as a tap on it would), so the level starts soon after launch.
    const std::string scenario = R"({"prefs": {"UnlockedLevels": 1, "StartCutScene": 6676, "tutorialFirstStep": 1}, "autoplay": true,
        "remote": {"fetch": "success", "ready_after": 0.1, "values": {"ShowSloMoAfterEveryKill": true}},
        "steps": [{"at": 0.1, "call": "SplashScreenManager.FillImmediately"}]})";
    // The bot presses Play once the splash has gone and the chapter screen shows; Play's loading
    // screen and the walk to the first cover follow. The bot's fight runs in real time on the
    // desktop, so the pictures are taken by what happens: aiming and the muzzle flash counted
    // from the player's arrival at his cover, the ride and the fall from the killing shot's slow
    // motion (the run's first time-scale change).
    ProcessResult r = ShootWhen(dataDir_, scenario,
                                {"log:text=Player reached the cover+0.2", "log:text=Player reached the cover+0.36", "timescale:+0.3",
                                 "timescale:+2.55"},
                                "fight");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto shot = [](int i) { return Load(fs::path(QM_ARTIFACT_DIR) / ("fight-" + std::to_string(i) + ".png")); };
    Image aiming = shot(0), flashing = shot(1), riding = shot(2), falling = shot(3);
    for (Image* img : {&aiming, &flashing, &riding, &falling}) ASSERT_EQ(img->w, 1280) << "a screenshot is missing";
    auto warm = [](const Image& img) {
        int n = 0;
        for (int y = 250; y < 720; ++y)
            for (int x = 200; x < 900; ++x) {
                const unsigned char* p = img.At(x, y);
                n += p[0] > 235 && p[1] > 170 && p[2] < 170;
            }
        return n;
    };
    EXPECT_GT(warm(flashing), warm(aiming) + 2000) << "the muzzle flash lights the shooter and his cover";
    // The touch controls (the Fire ring, bottom right) are there while aiming and hidden while
    // the bullet camera rides the shot.
    EXPECT_GT(aiming.Count(1030, 480, 1200, 650, true, 200), 80) << "Fire button while aiming";
    EXPECT_LT(riding.Count(1030, 480, 1200, 650, true, 200), 20) << "controls hidden under the bullet camera";
    // About an eighth of the frame: the view the bullet camera takes at that instant depends on how
    // far the shot has flown, which varies with the machine's load (190k to 400k pixels seen).
    EXPECT_GT(Differing(riding, aiming), 120000) << "the bullet camera shows another view";
}

// The boss introduction of level index 13 takes the game's interface away for its black bars;
// the player's health bar and ammunition go with it and come back after it.
TEST_F(DesktopGame, TheBossIntroductionShowsNoPlayerStatusOverItsBars) {
    const std::string scenario = R"({"seed": 5, "start_scene": "Level", "autoplay": true,
        "prefs": {"StartCutScene": 6676, "tutorialFirstStep": 1, "UnlockedLevels": 13}})";
    ProcessResult r = ShootWhen(dataDir_, scenario, {"ui:object=BarTop,op=show+1.0", "ui:object=BossTitle,op=hide+1.0"},
                                "boss-intro");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Image during = Load(fs::path(QM_ARTIFACT_DIR) / "boss-intro-0.png");
    Image after = Load(fs::path(QM_ARTIFACT_DIR) / "boss-intro-1.png");
    ASSERT_EQ(during.w, 1280);
    ASSERT_EQ(after.w, 1280);
    // The health bar's place, bottom left (its green fill, its number and the ammunition).
    auto lit = [](const Image& img) {
        int n = 0;
        for (int y = 650; y < 716; ++y)
            for (int x = 0; x < 600; ++x) {
                const unsigned char* p = img.At(x, y);
                n += std::max({p[0], p[1], p[2]}) > 60;
            }
        return n;
    };
    EXPECT_LT(lit(during), 50) << "the bottom bar is black under the status";
    int green = 0;
    for (int y = 674; y < 690; ++y)
        for (int x = 24; x < 276; ++x) {
            const unsigned char* p = after.At(x, y);
            green += p[1] > 150 && p[0] < 120 && p[2] < 130;
        }
    EXPECT_GT(green, 1500) << "the health bar is back after the introduction";
}

/// Real seconds of the first `timescale` record of `value` in a trace file; -1 when none.
double FirstTimeScale(const fs::path& trace, double value) {
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("kind", "") == "timescale" && std::abs(j.value("value", 0.0) - value) < 1e-3)
            return j.value("t", -1.0);
    }
    return -1;
}

// The shipped third level with the bot: a rocket it shoots down in flight explodes in front of
// the rocket enemy, and the rocket enemy's death hands the view to its orbiting kill camera, with
// the touch controls hidden.
TEST_F(DesktopGame, ARocketBlastAndTheKillCameraReadOnScreen) {
    const std::string scenario = R"({"seed": 3, "start_scene": "Level", "autoplay": true,
        "prefs": {"UnlockedLevels": 2, "StartCutScene": 6676}})";
    // The bot's fight moves with the content, so a series of frames brackets it and the trace
    // says when the kill camera (the only time scale of 0.35) began.
    std::vector<double> times;
    for (double t = 12.0; t <= 26.0; t += 0.25) times.push_back(t);
    const fs::path trace = fs::path(QM_ARTIFACT_DIR) / "rocket.trace";
    fs::remove(trace);
    ProcessResult r = ShootMany(dataDir_, scenario, times, "rocket", {"--trace", trace.string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto fire = [](const Image& img) {
        int n = 0;
        for (int y = 200; y < 500; ++y)
            for (int x = 400; x < 850; ++x) {
                const unsigned char* p = img.At(x, y);
                n += p[0] > 200 && p[1] > 120 && p[1] < 210 && p[2] < 110;
            }
        return n;
    };
    const double killCamAt = FirstTimeScale(trace, 0.35);
    ASSERT_GT(killCamAt, 0) << "the rocket enemy's kill camera never started";
    ASSERT_LT(killCamAt, times.back() - 1) << "the kill camera started after the frames taken";
    int calmest = 1 << 30, brightest = -1;
    Image before, orbit;
    double orbitAt = -1;
    for (double t : times) {
        Image img = LoadShot("rocket", t);
        ASSERT_EQ(img.w, 1280) << "a screenshot is missing at " << t;
        const int f = fire(img);
        calmest = std::min(calmest, f);
        brightest = std::max(brightest, f);
        if (t < killCamAt) before = img;
        if (orbitAt < 0 && t >= killCamAt + 0.3) {
            orbit = img;
            orbitAt = t;
        }
    }
    EXPECT_GT(brightest, calmest + 5000) << "the explosion's fireball";
    ASSERT_EQ(before.w, 1280) << "no frame before the kill camera";
    EXPECT_LT(orbit.Count(1030, 480, 1200, 650, true, 200), 20)
        << "the touch controls (the Fire button) are hidden under the kill camera at " << orbitAt << " s";
    EXPECT_GT(Differing(orbit, before), 150000) << "the kill camera shows another view";
    // That it frames the body and not the legs is checked headless (the blast's light and smoke
    // colour the body here, so its pixels say little); the pictures are for a person to look at.
}

// The shipped second level with a player who rises to aim and stays up: the rifleman ahead and
// to the left of the view fires, and a red mark on the ring round the crosshair points at him.
TEST_F(DesktopGame, TheDamageIndicatorPointsAtTheShooter) {
    const std::string scenario = R"({"start_scene": "Level",
        "prefs": {"UnlockedLevels": 1, "StartCutScene": 6676, "tutorialFirstStep": 1},
        "steps": [{"at": 1.5, "press": "Zoom"}]})";
    const double before = 3.5, after = 4.5;
    ProcessResult r = ShootMany(dataDir_, scenario, {before, after}, "damage");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Image calm = LoadShot("damage", before), hit = LoadShot("damage", after);
    ASSERT_EQ(hit.w, 1280);
    // Pixels on the ring round the centre (radius about a third of the screen height) that turned
    // red since the calm frame.
    int n = 0;
    double cx = 0, cy = 0;
    for (int y = 0; y < hit.h; ++y)
        for (int x = 0; x < hit.w; ++x) {
            const double d = std::hypot(x - 640.0, y - 360.0);
            if (d < 220 || d > 270) continue;
            const unsigned char *p = hit.At(x, y), *q = calm.At(x, y);
            if (p[0] > 150 && p[0] - p[1] > 60 && p[0] - p[2] > 50 && std::abs(p[1] - q[1]) > 30) {
                ++n;
                cx += x;
                cy += y;
            }
        }
    ASSERT_GT(n, 400) << "a mark on the ring after the hit";
    const double degrees = std::atan2(cx / n - 640, 360 - cy / n) * 180 / M_PI;
    EXPECT_LT(degrees, -5) << "towards the shooter, left of ahead";
    EXPECT_GT(degrees, -45) << "towards the shooter, ahead";
}

TEST_F(DesktopGame, ScenarioKeyStepsReachTheDesktopOverlays) {
    const std::string scenario = R"({"prefs": {"StartCutScene": 6676},
        "steps": [{"at": 1.0, "key": "F1", "state": "down"}, {"at": 1.1, "key": "F1", "state": "up"}]})";
    // The bright test yard, so the dark help panel stands out (scene 0 opens on a dark loading screen).
    ProcessResult r = ShootMany(dataDir_, scenario, {0.8, 1.5}, "keys", {"--content", QM_TEST_CONTENT_DIR});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Image before = LoadShot("keys", 0.8), after = LoadShot("keys", 1.5);
    ASSERT_EQ(after.w, 1280);
    // The help panel: a dark rounded panel with light text in the middle of the screen.
    EXPECT_LT(before.Count(420, 260, 860, 480, false, 70), after.Count(420, 260, 860, 480, false, 70) - 20000)
        << "F1 from the scenario opens the help panel";
}

TEST_F(DesktopGame, AScreenshotThatCannotBeWrittenFailsTheRun) {
    auto env = BaseEnvironment();
    env.push_back("DISPLAY=" + Display::name());
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    ProcessResult r = RunProgram({QM_QUILLMOOR_EXE, "--content", QM_TEST_CONTENT_DIR, "--data-dir", dataDir_.string(),
                                  "--screenshot", "0.5", "/nonexistent-folder/x.png", "--quit-after", "3"},
                                 env);
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("cannot write the screenshot /nonexistent-folder/x.png"), std::string::npos) << r.output;
}

TEST(DesktopWithoutDisplay, SaysSoInOneLineAndPlaysTheHeadlessDemo) {
    auto env = BaseEnvironment();  // no DISPLAY, no WAYLAND_DISPLAY
    fs::path data = fs::path(QM_ARTIFACT_DIR) / ("nodisplay-" + std::to_string(getpid()));
    ProcessResult r = RunProgram({QM_QUILLMOOR_EXE, "--demo-seconds", "1", "--data-dir", data.string()}, env);
    fs::remove_all(data);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string first = r.output.substr(0, r.output.find('\n'));
    EXPECT_NE(first.find("no display available"), std::string::npos) << r.output;
    EXPECT_NE(first.find("headless autoplay demo"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("headless demo finished"), std::string::npos) << r.output;
}

TEST(DesktopFlags, BadScreenshotSecondsIsAOneLineInputError) {
    for (const char* when : {"soon", "-1", "ui:object", "ui:object=Splash+later", ":op=hide", "ui:,op=hide"}) {
        SCOPED_TRACE(when);
        ProcessResult r = RunProgram({QM_QUILLMOOR_EXE, "--screenshot", when, "x.png"}, BaseEnvironment());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.output.find("--screenshot"), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}

}  // namespace
