// Audio: source play state over real time, one-shot trace, global pause, clip data and mixing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

// Most tests here share a fixture that builds an engine, an audio system with one flat tone and an
// object with a source, then start sounds and look at play state, mixed samples or the engine's
// trace. Two clocks can move a voice: engine ticks do by default, and after SetDeviceDriven(true)
// the frames pulled through Mix do instead. Tests of the second kind therefore mix to pass time
// and tick once before asking whether a sound has ended. The remaining tests build clips from JSON
// or load a scene, and check lengths, sample values and the errors reported for bad data.
constexpr double kDt = 1.0 / 60.0;

// Every sample holds the same level, so an expected mix value is just level times volumes,
// whatever the read position. At 1000 samples a second one frame is one millisecond: 0.5 s gives
// 500 samples.
std::shared_ptr<const AudioClip> Tone(const std::string& name, float seconds, float level = 0.5f) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = 1000;
    // Rounding, not truncating, keeps the count exact when a float such as 0.2f times 1000 is not
    // quite a whole number.
    clip->samples.assign(static_cast<std::size_t>(std::lround(seconds * 1000)), level);
    return clip;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsole(false);
        RegisterAudioTypes();
        // Records must be kept before any sound starts, since Sounds() and the log counts read
        // them back from memory.
        e.trace().KeepInMemory(true);
        audio = &e.AddSubsystem<AudioSystem>(e);
        audio->AddClip(Tone("beep", 0.5f));
        go = e.CreateObject("GameManager");
        source = go->AddComponent<AudioSource>();
    }
    // Advances the engine by whole ticks of kDt, rounded to the nearest: 0.25 s is 15 ticks and
    // 0.6 s is 36. Once the system is device driven this no longer moves voices.
    void Run(double seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kDt)); i < n; ++i) e.Tick(kDt);
    }
    // Returns a copy of the sound records traced so far, in order. It is a snapshot, so call it
    // again after playing more.
    std::vector<Json> Sounds() {
        std::vector<Json> out;
        for (auto& r : e.trace().Records())
            if (r["kind"] == "sound") out.push_back(r);
        return out;
    }
    // Google Test builds a new fixture for each test, so clips, voices and trace records don't
    // carry over. The pointers below refer to things made through this engine and must not be used
    // beyond its life.
    Engine e{{.contentDir = QM_CONTENT_DIR}};
    AudioSystem* audio = nullptr;
    GameObject* go = nullptr;
    AudioSource* source = nullptr;
};

TEST_F(AudioTest, SourcePlaysForItsClipLengthInRealTime) {
    source->clip = {"beep", audio->FindClip("beep")};
    EXPECT_FLOAT_EQ(source->clipLength(), 0.5f);
    EXPECT_FALSE(source->isPlaying());
    // If playback followed game time, the 0.25 s run below would leave the source at 0.025 s.
    e.SetTimeScale(0.1f);  // sound does not slow down with the game
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    Run(0.25);
    EXPECT_NEAR(source->time(), 0.25f, 1e-3);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    // Twice the clip length passes while paused. Had the position moved, the source could not
    // still be playing after UnPause.
    Run(1);
    source->UnPause();
    EXPECT_TRUE(source->isPlaying());
    // Playback resumes at 0.25 s, so this reaches 0.45 s, just short of the end, and the next run
    // passes it at 0.55 s.
    Run(0.2);
    EXPECT_TRUE(source->isPlaying());
    Run(0.1);
    EXPECT_FALSE(source->isPlaying()) << "a 0.5 s clip ended";

    source->loop = true;
    source->Play();
    // Four clip lengths, so the source must have wrapped around more than once.
    Run(2);
    EXPECT_TRUE(source->isPlaying()) << "looping";
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, OneShotsAreTracedAndOverlap) {
    source->PlayOneShot("beep", 0.25f);
    // The same clip is started by name and then by reference. Both must get their own voice, so
    // the second call neither replaces nor restarts the first.
    source->PlayOneShot(AudioClipRef{"beep", audio->FindClip("beep")}, 1);
    EXPECT_EQ(audio->voiceCount(), 2u);
    EXPECT_TRUE(source->isPlaying());
    auto sounds = Sounds();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0]["clip"], "beep");
    EXPECT_FLOAT_EQ(sounds[0]["volume"].get<float>(), 0.25f);
    EXPECT_EQ(sounds[0]["source"], "GameManager");
    Run(0.6);
    EXPECT_EQ(audio->voiceCount(), 0u);

    // Unknown clips and disabled sources play nothing and say why.
    source->PlayOneShot("nope");
    // The unknown name above is tried while the source is still enabled, and the known one only
    // after disabling, so each call has a single reason to fail.
    source->SetEnabled(false);
    source->PlayOneShot("beep");
    EXPECT_EQ(Sounds().size(), 2u);
    int errors = 0;
    // Counts log records that name the object, one for each refused call. Any other log line
    // mentioning GameManager would upset the total.
    for (auto& r : e.trace().Records())
        if (r["kind"] == "log" && r["text"].get<std::string>().find("GameManager") != std::string::npos) ++errors;
    EXPECT_EQ(errors, 2);
}

TEST_F(AudioTest, OneShotsWithoutASourceAreTracedMixedAndHeldByThePause) {
    // From here the mixed frames set the position, so the test decides exactly how much of the
    // clip has played.
    audio->SetDeviceDriven(true);
    EXPECT_TRUE(audio->PlayOneShotAt("beep", Vec3(1, 0, 2), 0.5f, "Cover1"));
    auto sounds = Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]["source"], "Cover1");
    EXPECT_FLOAT_EQ(sounds[0]["volume"].get<float>(), 0.5f);
    EXPECT_EQ(sounds[0]["at"], Json::array({1.0, 0.0, 2.0}));
    // Two frames of two channels.
    float out[4];
    audio->Mix(out, 2, 2, 1000);
    EXPECT_FLOAT_EQ(out[0], 0.25f) << "level 0.5 at volume 0.5";
    audio->SetPaused(true);
    audio->Mix(out, 2, 2, 1000);
    EXPECT_EQ(out[0], 0.0f);
    audio->SetPaused(false);
    audio->Mix(out, 2, 2, 1000);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    float rest[1200];
    // 600 frames at 1000 Hz are 0.6 s, more than what is left of the 0.5 s clip. The tick after it
    // comes before the voice count is read.
    audio->Mix(rest, 600, 2, 1000);
    e.Tick(kDt);
    EXPECT_EQ(audio->voiceCount(), 0u) << "ended after its 0.5 s";

    // Both calls must return false, yet the log count below expects one message, so the repeat
    // fails quietly.
    EXPECT_FALSE(audio->PlayOneShotAt("nope", Vec3(0), 1, "Wall"));
    EXPECT_FALSE(audio->PlayOneShotAt("nope", Vec3(0), 1, "Wall"));
    EXPECT_EQ(Sounds().size(), 1u);
    int errors = 0;
    for (auto& r : e.trace().Records())
        if (r["kind"] == "log" && r["text"].get<std::string>().find("\"nope\"") != std::string::npos) ++errors;
    EXPECT_EQ(errors, 1) << "an unknown clip is named once";
}

TEST_F(AudioTest, GlobalPauseHoldsEverySourceAndSilencesTheMix) {
    source->clip = {"beep", audio->FindClip("beep")};
    source->Play();
    audio->SetPaused(true);
    // Four clip lengths go by. Unlike Pause() on the source, which makes isPlaying() false, the
    // global pause leaves it true and only freezes the position.
    Run(2);
    EXPECT_TRUE(source->isPlaying()) << "held, not stopped";
    EXPECT_NEAR(source->time(), 0.0f, 1e-6);
    float out[8];
    // The buffer starts uninitialised, so the zeros also show that a paused mix still writes every
    // sample.
    audio->Mix(out, 4, 2, 1000);
    for (float s : out) EXPECT_EQ(s, 0.0f);
    audio->SetPaused(false);
    Run(0.6);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, MixAppliesVolumesAndAdvancesWhenDeviceDriven) {
    source->volume = 0.5f;
    source->clip = {"beep", audio->FindClip("beep")};  // level 0.5
    source->Play();
    audio->SetMasterVolume(0.5f);
    audio->SetDeviceDriven(true);
    // Mix counts frames, not floats: 100 frames of two channels need 200 values.
    std::vector<float> out(2 * 100);
    audio->Mix(out.data(), 100, 2, 1000);
    // Clip level 0.5, source volume 0.5 and master volume 0.5 multiply to 0.125, the same in both
    // channels.
    EXPECT_FLOAT_EQ(out[0], 0.125f);
    EXPECT_FLOAT_EQ(out[1], 0.125f);
    EXPECT_NEAR(source->time(), 0.1f, 1e-6);
    Run(1);  // frames don't move a device-driven voice
    EXPECT_NEAR(source->time(), 0.1f, 1e-6);
    // Four more blocks of 100 frames bring the total to 500, exactly the clip's length.
    for (int i = 0; i < 4; ++i) audio->Mix(out.data(), 100, 2, 1000);
    e.Tick(kDt);
    EXPECT_FALSE(source->isPlaying());
}

// The device mixes on its own thread while the game plays, stops, pauses and changes volumes
// (the thread sanitizer build checks that they share nothing unguarded).
TEST_F(AudioTest, MixOnTheDeviceThreadWhileTheGameChangesTheVoices) {
    audio->SetDeviceDriven(true);
    source->clip = {"beep", audio->FindClip("beep")};
    // Atomic because both threads touch them; plain variables would be a data race in the test
    // itself.
    std::atomic<bool> stop{false};
    std::atomic<int> mixes{0};
    std::thread device([&] {
        std::vector<float> out(2 * 64);
        while (!stop) {
            audio->Mix(out.data(), 64, 2, 1000);
            ++mixes;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 300; ++i) {
        // The uneven intervals make the calls meet in changing combinations. At 0 and 77, for
        // instance, Play is followed at once by Stop.
        if (i % 7 == 0) source->Play();
        if (i % 11 == 0) source->Stop();
        if (i % 5 == 0) source->PlayOneShot({"beep", audio->FindClip("beep")}, 0.5f);
        source->volume = static_cast<float>(i % 10) / 10.0f;
        audio->SetMasterVolume(static_cast<float>(i % 4) / 4.0f);
        // Pauses at 0, 100 and 200 and resumes at 50, 150 and 250, so the loop ends unpaused.
        if (i % 50 == 0) e.SetApplicationPaused(i % 100 == 0);
        e.Tick(kDt);
    }
    while (mixes < 10) std::this_thread::yield();
    // The flag must be set before join, or the device thread would loop forever. The wait above
    // makes sure it has mixed at least ten times, even if the game loop finished first.
    stop = true;
    device.join();
    SUCCEED();
}

TEST_F(AudioTest, LoopingMixWrapsInsideTheClip) {
    // A clip whose length in seconds rounds up: wrapping by that length once left the read
    // position on the sample just past the end. The spare capacity holds a loud marker, so a
    // read past the end shows in the mix.
    auto clip = std::make_shared<AudioClip>();
    clip->name = "hum";
    clip->sampleRate = 22050;
    clip->samples.assign(200, 9.0f);
    clip->samples.assign(100, 0.5f);
    audio->AddClip(clip);
    source->clip = {"hum", clip};
    source->loop = true;
    source->Play();
    audio->SetDeviceDriven(true);
    std::vector<float> out(1000);
    // The output rate equals the clip's, so 1000 frames go through the 100 samples ten times and
    // cross the loop point repeatedly.
    audio->Mix(out.data(), 1000, 1, 22050);
    for (std::size_t f = 0; f < out.size(); ++f) ASSERT_NEAR(out[f], 0.5f, 1e-4) << "frame " << f;
}

TEST_F(AudioTest, LimiterKeepsSixteenOverlappingGunshotsOffFullScale) {
    Engine shipped({.contentDir = QM_CONTENT_DIR});
    auto& shippedAudio = shipped.AddSubsystem<AudioSystem>(shipped);
    auto gunshot = shippedAudio.FindClip("gunshot");
    ASSERT_TRUE(gunshot);
    audio->AddClip(gunshot);
    audio->SetDeviceDriven(true);
    // Sixteen rifles a few milliseconds apart, the worst a wave of enemies gives.
    const int rate = 48000, block = 128;
    std::vector<float> out(static_cast<std::size_t>(block) * 2);
    for (int shot = 0; shot < 16; ++shot) {
        e.CreateObject("Rifle" + std::to_string(shot))->AddComponent<AudioSource>()->PlayOneShot("gunshot");
        audio->Mix(out.data(), block, 2, rate);
    }
    // Plays about half a second more, 187 blocks, so the overlapping tails are measured too.
    for (int i = 0; i < rate / 2 / block; ++i) audio->Mix(out.data(), block, 2, rate);
    auto stats = audio->mixStats();
    // Guards the test itself: unless the sum before limiting is too loud, the output checks below
    // prove nothing.
    EXPECT_GT(stats.peakIn, 1.2f) << "the voices should sum past full scale";
    EXPECT_LE(stats.peakOut, AudioSystem::kLimiterCeiling);
    EXPECT_EQ(stats.fullScaleSamples, 0u);
}

TEST_F(AudioTest, LimiterLeavesAQuietMixUntouchedAndRecovers) {
    audio->AddClip(Tone("loud", 0.2f, 0.9f));
    audio->SetDeviceDriven(true);
    source->clip = {"beep", audio->FindClip("beep")};  // level 0.5: under the ceiling
    source->Play();
    std::vector<float> out(100);
    audio->Mix(out.data(), 100, 1, 1000);
    for (float s : out) ASSERT_FLOAT_EQ(s, 0.5f);
    // 0.5 + 0.9 ducks to the ceiling; once the loud clip ends the gain comes back.
    e.CreateObject("Burst")->AddComponent<AudioSource>()->PlayOneShot("loud");
    // Covers 0.1 to 0.2 s, where both clips sound and sum to 1.4.
    audio->Mix(out.data(), 100, 1, 1000);
    for (float s : out) ASSERT_LE(s, AudioSystem::kLimiterCeiling + 1e-6f);
    EXPECT_NEAR(out[50], AudioSystem::kLimiterCeiling, 1e-4);
    // These blocks run to 0.5 s, leaving 0.2 s for the gain to recover. The last value read is
    // also the last sample of "beep"; one more block would hold silence.
    for (int i = 0; i < 3; ++i) audio->Mix(out.data(), 100, 1, 1000);  // loud ends at 0.3 s, then release
    EXPECT_NEAR(out[99], 0.5f, 0.02f);
}

TEST_F(AudioTest, PlayOnAwakeStartsOnEnableAndDisableStops) {
    auto* other = e.CreateObject("Alarm");
    // Deactivated before the component is added, so the clip and loop flag are in place when
    // activation starts playback. Nothing here calls Play().
    other->SetActive(false);
    auto* alarm = other->AddComponent<AudioSource>();
    alarm->clip = {"beep", nullptr};  // resolved by name on play
    alarm->loop = true;
    other->SetActive(true);
    EXPECT_TRUE(alarm->isPlaying());
    other->SetActive(false);
    EXPECT_FALSE(alarm->isPlaying());
}

TEST(AudioClipsTest, ShippedClipsSynthesizeWithoutErrors) {
    Engine e({.contentDir = QM_CONTENT_DIR});
    auto& audio = e.AddSubsystem<AudioSystem>(e);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(audio.clipErrors().empty()) << audio.clipErrors().front();
    auto clip = audio.FindClip("missionComplete");
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->length(), 0.76f, 1e-3);  // four notes
    float peak = 0;
    for (float s : clip->Samples()) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 1.0f);
}

// Samples are made on first use, but lengths are known at once: the count foretold must be
// the count made, for notes, layers (one starting late) and single segments alike.
TEST(AudioClipsTest, LengthsKnownBeforeSynthesisMatchTheSamplesMade) {
    // In "layers" the pieces end at 0.05, 0.42 and 0.45 s, so the length comes from the latest
    // end, not the longest piece. The 0.2501 s note makes rounding matter: at 1000 Hz it would be
    // 250.1 samples.
    Json json = Json::parse(R"({"clips": {
        "one": {"wave": "noise", "duration": 0.3, "lowpass": 900},
        "notes": {"notes": [{"frequency": 523, "duration": 0.1}, {"wave": "square", "duration": 0.2501}]},
        "layers": {"layers": [{"wave": "noise", "duration": 0.05, "gain": 1},
                              {"wave": "sine", "frequency": 60, "duration": 0.4, "at": 0.02, "gain": 1},
                              {"wave": "saw", "duration": 0.1, "at": 0.35, "gain": 1}]}}})");
    std::vector<std::string> errors;
    auto clips = BuildClips(json, "clips.json", &errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(clips.size(), 3u);
    for (auto& [name, clip] : clips) {
        // Read before the first Samples() call, which makes the samples; afterwards the comparison
        // would no longer test a prediction.
        const std::size_t foretold = clip->frames();
        EXPECT_GT(foretold, 0u) << name;
        EXPECT_EQ(clip->Samples().size(), foretold) << name;
        EXPECT_EQ(clip->Samples().size(), foretold) << name << ": made twice";
    }
    // The noise is seeded by name, so a second build sounds the same.
    auto again = BuildClips(json, "clips.json", &errors);
    EXPECT_EQ(again["one"]->Samples(), clips["one"]->Samples());
    float peak = 0;
    for (float v : clips["layers"]->Samples()) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 1.0f) << "layers summing past full scale are scaled back";
}

TEST(AudioClipsTest, BadClipsAreNamedAndSkipped) {
    Json json = Json::parse(R"({"clips": {
        "ok": {"wave": "sine", "duration": 0.1},
        "noLength": {"wave": "sine"},
        "badWave": {"wave": "kazoo", "duration": 0.1},
        "loud": {"duration": 0.1, "gain": 3},
        "typo": {"duration": 0.1, "frequncy": 300}
    }})");
    std::vector<std::string> errors;
    auto clips = BuildClips(json, "audio/clips.json", &errors);
    EXPECT_EQ(clips.size(), 1u);
    EXPECT_TRUE(clips.count("ok"));
    std::string all;
    for (auto& e : errors) all += e + "\n";
    // The entries for badWave and loud stop at the colon, so they pin the file and key path but
    // not the wording of the reason.
    for (const char* expected : {"audio/clips.json: clips.noLength: missing \"duration\"",
                                 "audio/clips.json: clips.badWave.wave:", "audio/clips.json: clips.loud.gain:",
                                 "audio/clips.json: clips.typo.frequncy: unknown key"})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\nin:\n" << all;
}

TEST(AudioClipsTest, LayersSumFromTheirStartsAndStayInsideFullScale) {
    // A 1 Hz square wave lasting 0.1 s stays within its first half cycle, and zero attack and
    // release add no ramps, so each layer is a constant. At 1000 Hz the overlap, samples 50 to 99,
    // sums to 2 and halving everything gives the values below.
    Json json = Json::parse(R"({"clips": {
        "thump": {"layers": [{"wave": "square", "frequency": 1, "duration": 0.1, "attack": 0, "release": 0, "gain": 1},
                             {"wave": "square", "frequency": 1, "duration": 0.1, "at": 0.05, "attack": 0,
                              "release": 0, "gain": 1}]},
        "fading": {"wave": "square", "frequency": 1, "duration": 0.1, "attack": 0, "release": 0, "decay": 0.02,
                   "gain": 1},
        "mixed": {"layers": [{"duration": 0.1}], "notes": [{"duration": 0.1}]}
    }})");
    std::vector<std::string> errors;
    auto clips = BuildClips(json, "audio/clips.json", &errors, 1000);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("clips.mixed: a clip with \"layers\" has no other keys"), std::string::npos) << errors[0];
    const auto& thump = clips.at("thump")->Samples();
    ASSERT_EQ(thump.size(), 150u);  // second layer starts at 50 and runs 100
    EXPECT_FLOAT_EQ(thump[10], 0.5f);   // one layer alone, after scaling the doubled overlap to 1
    EXPECT_FLOAT_EQ(thump[60], 1.0f);   // both layers
    EXPECT_FLOAT_EQ(thump[120], 0.5f);  // the second alone
    const auto& fading = clips.at("fading")->Samples();
    // A decay of 0.02 s is 20 samples at 1000 Hz, so sample 20 has fallen to 1/e, about 0.368.
    EXPECT_NEAR(std::abs(fading[20]), std::exp(-1.0f), 1e-3);  // one time constant in
}

TEST(AudioSceneTest, UnknownClipFailsTheSceneLoad) {
    Log::SetConsole(false);
    // Registered so that the "AudioSource" type in the JSON is known and the clip name is what
    // fails.
    RegisterAudioTypes();
    Engine e({.contentDir = QM_CONTENT_DIR});
    e.AddSubsystem<AudioSystem>(e);
    SceneDef scene;
    // The scene is built in memory; this path serves as the name expected in the error text.
    scene.file = "scenes/test.json";
    auto def = std::make_shared<ObjectDef>();
    def->file = scene.file;
    def->path = "objects[0]";
    def->json = {{"name", "Car"}, {"components", {{{"type", "AudioSource"}, {"clip", "carAlarmm"}}}}};
    scene.roots.push_back(def);
    auto errors = e.AddSceneObjects(scene);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("unknown audio clip \"carAlarmm\""), std::string::npos) << errors.front();
    EXPECT_NE(errors.front().find("scenes/test.json"), std::string::npos) << errors.front();
}

}  // namespace
}  // namespace engine
