// Timed sequences: waits in game and real time under different time scales, frame-relative
// waits, nesting, stopping, ending with their component, and frame lifetime.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "CoreTestSupport.h"

using namespace coretest;
using engine::Engine;
using engine::GameObject;
using engine::Task;
using testing::ElementsAre;

namespace {

/// Counts destructions of a sequence's frame (a local of the coroutine).
struct FrameGuard {
    // Points at a counter owned elsewhere, which must outlive the coroutine frame because the
    // destructor writes through it.
    int* destroyed;
    explicit FrameGuard(int* d) : destroyed(d) {}
    // A copy would bring a second destructor call and count one frame twice.
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    // Runs when the coroutine finishes, when an exception leaves it and when its suspended frame
    // is destroyed, so the count covers all three endings.
    ~FrameGuard() { ++*destroyed; }
};

// Holds the coroutines that the tests start on it, with the flags and counters they leave behind.
// A test starts one with StartCoroutine, advances the engine by frames and then reads these
// members or the marks.
class Sequencer : public Recorder {
public:
    using Recorder::Recorder;
    bool finished = false;
    // Shared by several coroutines of this component, so starting Forever twice and stopping both
    // gives 2. The guards write here as their frames go, so a frame has to be destroyed while the
    // component still exists.
    int frameDestroyed = 0;
    // Kept apart from frameDestroyed so that a test can tell an awaited frame (Inner, Throws) from
    // the one awaiting it.
    int innerDestroyed = 0;

    Task WaitGame(double seconds) {
        FrameGuard guard(&frameDestroyed);
        co_await engine::WaitForSeconds(seconds);
        finished = true;
    }
    Task WaitReal(double seconds) {
        co_await engine::WaitForSecondsRealtime(seconds);
        finished = true;
    }
    // The marks between the waits show in which frame, and at which point of it, each wait ended.
    Task Steps() {
        Mark("seq.begin");
        co_await engine::NextFrame();
        Mark("seq.nextFrame");
        co_await engine::WaitForEndOfFrame();
        Mark("seq.endOfFrame");
        // Looks at the component's own count, so the sequence goes on in the frame whose Update
        // brings it to 4. The lambda captures this, which ties the wait to the component's
        // lifetime.
        co_await engine::WaitUntil([this] { return updates >= 4; });
        Mark("seq.until");
        // The opposite sense to WaitUntil: at 4 and 5 updates the condition holds and the sequence
        // keeps waiting, at 6 it goes on.
        co_await engine::WaitWhile([this] { return updates < 6; });
        Mark("seq.while");
    }
    // With frames at 0 the loop body does not run, so Inner ends without waiting and its caller
    // carries on in the same frame.
    Task Inner(int frames) {
        FrameGuard guard(&innerDestroyed);
        Mark("inner.begin");
        for (int i = 0; i < frames; ++i) co_await engine::NextFrame();
        Mark("inner.end");
    }
    // Covers both ways of awaiting: Inner(2) holds this coroutine up for two engine frames,
    // Inner(0) comes back at once.
    Task Outer() {
        FrameGuard guard(&frameDestroyed);
        Mark("outer.begin");
        co_await Inner(2);
        Mark("outer.middle");
        co_await Inner(0);
        Mark("outer.end");
    }
    // Has no end of its own and must be stopped from outside or go with its component or engine.
    // It marks once inside StartCoroutine and then once per frame.
    Task Forever() {
        FrameGuard guard(&frameDestroyed);
        for (;;) {
            Mark("tick");
            co_await engine::NextFrame();
        }
    }
    Task StopsItself() {
        FrameGuard guard(&frameDestroyed);
        Mark("self.begin");
        // This wait lets StartCoroutine return, so that the test can store the id in selfId before
        // the next line uses it.
        co_await engine::NextFrame();
        StopCoroutine(selfId);
        Mark("self.stopped");  // runs: stopping takes effect at the next wait
        co_await engine::NextFrame();
        Mark("self.never");
    }
    Task Throws() {
        FrameGuard guard(&innerDestroyed);
        // Waits first so that the exception is raised while the engine resumes the sequence during
        // a frame, not inside StartCoroutine.
        co_await engine::NextFrame();
        throw std::runtime_error("boom");
    }
    Task CallsThrowing() {
        FrameGuard guard(&frameDestroyed);
        // The exception comes out of this co_await, unwinds this frame as well and so skips the
        // mark.
        co_await Throws();
        Mark("after.throw");
    }
    Task Immediate() {
        FrameGuard guard(&frameDestroyed);
        Mark("immediate");
        // With no co_await in the body, co_return is what makes this function a coroutine.
        co_return;
    }
    // The new sequences are started while this one is itself running, so the engine has to take
    // them in during a run. With count 64 there are 65 until this one ends after its wait.
    Task Spawner(int count) {
        for (int i = 0; i < count; ++i) StartCoroutine(Forever());
        co_await engine::NextFrame();
        Mark("spawner.resumed");
    }
    Task DestroysOwnObject() {
        FrameGuard guard(&frameDestroyed);
        // Asks for the destruction while this coroutine is still running; it then enters a wait
        // from which it must not be resumed.
        engine().Destroy(&gameObject());
        co_await engine::NextFrame();
        Mark("after.destroy");
    }

    // Filled in by the test with the result of StartCoroutine, for StopsItself to read.
    int selfId = 0;
    CallLog* marks = nullptr;  // what the sequences did, apart from the lifecycle log

private:
    // Without a marks log the sequences run the same but record nothing, so tests that read the
    // counters alone need not set one.
    void Mark(const std::string& what) {
        if (marks) marks->push_back(what);
    }
};

// The expected time is the 1.5 second wait divided by the scale: 1.5 / 0.3 = 5 and 1.5 / 0.01 =
// 150.
struct ScaleCase {
    float scale;
    double expectedRealSeconds;  // < 0: never
};

}  // namespace

class SequenceTimeScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(SequenceTimeScale, GameTimeWaitStretchesWithScaleAndRealTimeWaitDoesNot) {
    const ScaleCase c = GetParam();
    Engine e;
    GameObject* go = e.CreateObject("S");
    // Two components on one object, so that each wait has its own finished flag.
    auto* game = go->AddComponent<Sequencer>();
    auto* real = go->AddComponent<Sequencer>();
    e.SetTimeScale(c.scale);
    game->StartCoroutine(game->WaitGame(1.5));
    real->StartCoroutine(real->WaitReal(1.5));

    // Sixty frames per second plus ten spare: 5 seconds give 310 frames, 150 seconds give 9010.
    // For the wait that must not end, 20000 frames stand for forever.
    const int limit = c.expectedRealSeconds < 0 ? 20000 : static_cast<int>(c.expectedRealSeconds * 60) + 10;
    int gameFrames = -1, realFrames = -1;
    // Ends after the first frame that finds the game wait finished. At scale 1 both waits last
    // equally long, so the real one has to be done by that same frame or realFrames stays at -1.
    for (int frame = 1; frame <= limit && gameFrames < 0; ++frame) {
        e.Tick(kFrame);
        if (real->finished && realFrames < 0) realFrames = frame;
        if (game->finished) gameFrames = frame;
    }
    EXPECT_NEAR(realFrames, 90, 1) << "a real-time wait ignores the time scale";
    if (c.expectedRealSeconds < 0) {
        EXPECT_EQ(gameFrames, -1) << "at time scale 0 a game-time wait never ends";
        // The real-time wait has finished and gone; the one still counted is the game-time wait.
        EXPECT_EQ(e.sequenceCount(), 1u);
    } else {
        // One frame of slack absorbs rounding in the summed frame times: at scale 0.3, 299 to 301
        // frames pass.
        EXPECT_NEAR(gameFrames, c.expectedRealSeconds * 60, 1);
        EXPECT_EQ(game->frameDestroyed, 1);
        EXPECT_EQ(e.sequenceCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SequenceTimeScale,
                         testing::Values(ScaleCase{1.0f, 1.5}, ScaleCase{0.3f, 5.0}, ScaleCase{0.01f, 150.0},
                                         ScaleCase{0.0f, -1}),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, so the scale is given in whole hundredths: Scale100,
                             // Scale30, Scale1 and Scale0.
                             return "Scale" + std::to_string(static_cast<int>(std::lround(info.param.scale * 100)));
                         });

TEST(Sequence, TimeScaleChangesAreTracedOnceEach) {
    Engine e;
    e.trace().KeepInMemory(true);
    e.SetTimeScale(0.3f);
    e.SetTimeScale(0.3f);
    e.SetTimeScale(-2.0f);
    e.SetTimeScale(1.0f);
    std::vector<double> values;
    for (auto& r : e.trace().Records())
        if (r["kind"] == "timescale") values.push_back(r["value"].get<double>());
    // Four calls leave three records: the second 0.3 changes nothing, while -2 counts as a change
    // to 0.
    ASSERT_EQ(values.size(), 3u);
    // 0.3 has no exact float form, hence the tolerance; 0 and 1 have one and are compared exactly.
    EXPECT_NEAR(values[0], 0.3, 1e-6);
    EXPECT_EQ(values[1], 0.0) << "negative scales clamp to 0";
    EXPECT_EQ(values[2], 1.0);
    e.SetTimeScale(0.5f);
    // At half speed 0.1 real seconds become 0.05 game seconds. This is the first Tick, so the time
    // since startup is 0.1 as well.
    e.Tick(0.1);
    EXPECT_NEAR(e.time().deltaTime, 0.05, 1e-9);
    EXPECT_NEAR(e.time().unscaledDeltaTime, 0.1, 1e-9);
    EXPECT_NEAR(e.time().realtimeSinceStartup, 0.1, 1e-9);
}

TEST(Sequence, FrameRelativeWaitsResumeAtTheirPlaceInTheFrame) {
    CallLog log;
    Engine e;
    // Lifecycle calls and sequence marks go into the same log, so that their order can be
    // compared.
    auto* s = e.CreateObject("S")->AddComponent<Sequencer>(&log);
    s->marks = &log;
    // One frame ahead of the sequence, so updates stands at 1 when it starts. The counts below
    // build on that.
    e.Tick(kFrame);
    log.clear();
    s->StartCoroutine(s->Steps());
    EXPECT_THAT(log, ElementsAre("seq.begin")) << "a sequence runs at once up to its first wait";
    log.clear();
    e.Tick(kFrame);
    EXPECT_THAT(Only(log, ""), testing::IsSupersetOf({"S.Update", "seq.nextFrame", "S.LateUpdate", "seq.endOfFrame"}));
    // A missing entry would give the log's length as its position, so the check above looks first
    // whether all four are there.
    auto pos = [&](const std::string& what) { return std::find(log.begin(), log.end(), what) - log.begin(); };
    EXPECT_LT(pos("S.Update"), pos("seq.nextFrame")) << "sequences resume after Update";
    EXPECT_LT(pos("seq.nextFrame"), pos("S.LateUpdate"));
    EXPECT_LT(pos("S.LateUpdate"), pos("seq.endOfFrame")) << "end-of-frame waits resume after LateUpdate";
    RunFrames(e, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "seq.until"), 0) << "3 updates so far";
    e.Tick(kFrame);
    EXPECT_EQ(std::count(log.begin(), log.end(), "seq.until"), 1);
    // Brings updates to 5, where WaitWhile still holds; the frame after it brings 6 and ends the
    // wait.
    RunFrames(e, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "seq.while"), 0);
    RunFrames(e, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "seq.while"), 1);
    EXPECT_EQ(e.sequenceCount(), 0u);
}

TEST(Sequence, NestedSequencesRunToTheirEndAndEachFrameIsDestroyedOnce) {
    CallLog log;
    Engine e;
    auto* s = e.CreateObject("S")->AddComponent<Sequencer>();
    s->marks = &log;
    s->StartCoroutine(s->Outer());
    EXPECT_THAT(log, ElementsAre("outer.begin", "inner.begin"));
    // Uses up the first of the two waits in Inner(2), so nothing new is marked.
    RunFrames(e, 1);
    EXPECT_THAT(log, ElementsAre("outer.begin", "inner.begin"));
    // The second frame ends Inner(2), and the rest runs through without a wait, Inner(0) included,
    // so five marks appear at once.
    RunFrames(e, 1);
    EXPECT_THAT(log, ElementsAre("outer.begin", "inner.begin", "inner.end", "outer.middle", "inner.begin",
                                 "inner.end", "outer.end"));
    EXPECT_EQ(s->innerDestroyed, 2);
    EXPECT_EQ(s->frameDestroyed, 1);
    EXPECT_EQ(e.sequenceCount(), 0u);
}

TEST(Sequence, StoppingAnOuterSequenceDestroysTheWaitingInnerOneToo) {
    CallLog log;
    Engine e;
    auto* s = e.CreateObject("S")->AddComponent<Sequencer>();
    s->marks = &log;
    int id = s->StartCoroutine(s->Outer());
    ASSERT_NE(id, 0);
    // Stops by the outer id while the coroutine actually waiting is Inner, before any engine frame
    // has run.
    s->StopCoroutine(id);
    // More frames than Inner(2) needs, so a sequence that had survived would show in the log.
    RunFrames(e, 5);
    EXPECT_THAT(log, ElementsAre("outer.begin", "inner.begin"));
    EXPECT_EQ(s->innerDestroyed, 1);
    EXPECT_EQ(s->frameDestroyed, 1);
    EXPECT_EQ(e.sequenceCount(), 0u);
}

TEST(Sequence, StopCoroutineStopsOnlyThatOneAndStopAllStopsTheRest) {
    CallLog log;
    Engine e;
    auto* a = e.CreateObject("A")->AddComponent<Sequencer>();
    auto* b = e.CreateObject("B")->AddComponent<Sequencer>();
    int first = a->StartCoroutine(a->Forever());
    a->StartCoroutine(a->Forever());
    b->StartCoroutine(b->Forever());
    EXPECT_EQ(e.sequenceCount(), 3u);
    a->StopCoroutine(first);
    e.Tick(kFrame);
    EXPECT_EQ(e.sequenceCount(), 2u);
    EXPECT_EQ(a->frameDestroyed, 1);
    a->StopAllCoroutines();
    e.Tick(kFrame);
    EXPECT_EQ(e.sequenceCount(), 1u) << "another component's sequences are untouched";
    EXPECT_EQ(a->frameDestroyed, 2);
    b->StopCoroutine(first);  // an id of another component does nothing
    e.Tick(kFrame);
    EXPECT_EQ(e.sequenceCount(), 1u);
}

TEST(Sequence, ASequenceCanStopItself) {
    CallLog log;
    Engine e;
    auto* s = e.CreateObject("S")->AddComponent<Sequencer>();
    s->marks = &log;
    s->selfId = s->StartCoroutine(s->StopsItself());
    RunFrames(e, 4);
    EXPECT_THAT(log, ElementsAre("self.begin", "self.stopped"));
    EXPECT_EQ(s->frameDestroyed, 1);
    EXPECT_EQ(e.sequenceCount(), 0u);
}

TEST(Sequence, ASequenceThatNeverWaitsFinishesInsideStartCoroutine) {
    CallLog log;
    Engine e;
    auto* s = e.CreateObject("S")->AddComponent<Sequencer>();
    s->marks = &log;
    // 0 says that there is nothing left to stop, as the sequence was over before StartCoroutine
    // returned.
    EXPECT_EQ(s->StartCoroutine(s->Immediate()), 0);
    EXPECT_THAT(log, ElementsAre("immediate"));
    EXPECT_EQ(s->frameDestroyed, 1);
    EXPECT_EQ(e.sequenceCount(), 0u);
}

TEST(Sequence, SequencesEndWhenTheirComponentIsDestroyedOrObjectDeactivated) {
    CallLog log;
    Engine e;
    auto* destroyed = e.CreateObject("D")->AddComponent<Sequencer>();
    auto* deactivated = e.CreateObject("X")->AddComponent<Sequencer>();
    auto* disabled = e.CreateObject("Y")->AddComponent<Sequencer>();
    for (auto* s : {destroyed, deactivated, disabled}) s->StartCoroutine(s->WaitGame(0.1));
    e.Destroy(destroyed);
    deactivated->gameObject().SetActive(false);
    disabled->SetEnabled(false);
    // Twelve frames are 0.2 seconds, twice the wait, so a sequence still alive would have
    // finished.
    RunFrames(e, 12);
    deactivated->gameObject().SetActive(true);
    RunFrames(e, 12);
    EXPECT_FALSE(deactivated->finished) << "a stopped sequence does not come back with its object";
    EXPECT_EQ(deactivated->frameDestroyed, 1);
    EXPECT_TRUE(disabled->finished) << "disabling only the component leaves its sequences running";
    EXPECT_EQ(e.sequenceCount(), 0u);
    // The object takes new sequences once it is active again, so the 0 further down comes from its
    // being inactive at that moment.
    EXPECT_EQ(deactivated->StartCoroutine(deactivated->Forever()) != 0, true);
    deactivated->gameObject().SetActive(false);
    EXPECT_EQ(deactivated->StartCoroutine(deactivated->Forever()), 0) << "no sequences on an inactive object";
}

TEST(Sequence, ASequenceThatDestroysItsOwnObjectEndsSafely) {
    CallLog log;
    Engine e;
    auto* s = e.CreateObject("S")->AddComponent<Sequencer>();
    s->marks = &log;
    // Lives in the test and not in the component, because it is read after the component is gone.
    int destroyedFrames = 0;
    struct Probe : engine::Component {
        int* count = nullptr;
        engine::Task Run() {
            FrameGuard guard(count);
            engine().Destroy(&gameObject());
            co_await engine::NextFrame();
            ADD_FAILURE() << "resumed after its component was destroyed";
        }
    };
    auto* probe = e.CreateObject("P")->AddComponent<Probe>();
    // Must be set before StartCoroutine, which runs Run at once and hands the pointer to its
    // guard.
    probe->count = &destroyedFrames;
    probe->StartCoroutine(probe->Run());
    s->StartCoroutine(s->DestroysOwnObject());
    RunFrames(e, 3);
    EXPECT_EQ(destroyedFrames, 1);
    EXPECT_EQ(e.objectCount(), 0u);
    EXPECT_EQ(e.sequenceCount(), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "after.destroy"), 0);
}

TEST(Sequence, StartingManySequencesFromARunningOneIsSafe) {
    CallLog log;
    Engine e;
    auto* s = e.CreateObject("S")->AddComponent<Sequencer>();
    s->marks = &log;
    s->StartCoroutine(s->Spawner(64));
    // The 64 started ones plus Spawner, which is still at its wait.
    EXPECT_EQ(e.sequenceCount(), 65u);
    e.Tick(kFrame);
    EXPECT_EQ(std::count(log.begin(), log.end(), "spawner.resumed"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick"), 128) << "each ran once at start and once this frame";
    s->StopAllCoroutines();
    e.Tick(kFrame);
    EXPECT_EQ(e.sequenceCount(), 0u);
    // Spawner has no guard, so the 64 Forever frames are what is counted.
    EXPECT_EQ(s->frameDestroyed, 64);
}

TEST(Sequence, AnErrorInANestedSequenceEndsTheWholeSequenceAndIsLogged) {
    QuietLog quiet;
    CallLog log;
    Engine e;
    e.trace().KeepInMemory(true);
    auto* s = e.CreateObject("S")->AddComponent<Sequencer>();
    s->marks = &log;
    s->StartCoroutine(s->CallsThrowing());
    RunFrames(e, 3);
    EXPECT_THAT(log, testing::IsEmpty()) << "the awaiting sequence must not carry on after the error";
    EXPECT_EQ(s->innerDestroyed, 1);
    EXPECT_EQ(s->frameDestroyed, 1);
    EXPECT_EQ(e.sequenceCount(), 0u);
    bool logged = false;
    for (auto& r : e.trace().Records())
        if (r["kind"] == "log" && r["text"].get<std::string>().find("boom") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
}

TEST(Sequence, EngineTeardownDestroysWaitingFramesOnce) {
    int outer = 0, inner = 0;
    {
        Engine e;
        auto* s = e.CreateObject("S")->AddComponent<Sequencer>();
        s->StartCoroutine(s->Outer());
        s->StartCoroutine(s->WaitGame(100));
        // Leaves Outer suspended inside Inner(2), with one of its two waits used, and WaitGame far
        // from its 100 seconds, so three frames are alive at teardown.
        e.Tick(kFrame);
        // Read the counters from inside teardown, after the sequences are gone.
        s->frameDestroyed = 0;
        s->innerDestroyed = 0;
        // Copies the counters in its OnDestroy, a moment inside teardown that the test body cannot
        // reach. It reads through s, so that component must still exist then.
        struct Snap : engine::Component {
            Sequencer* s = nullptr;
            int* outer = nullptr;
            int* inner = nullptr;
            void OnDestroy() override {
                *outer = s->frameDestroyed;
                *inner = s->innerDestroyed;
            }
        };
        auto* snap = e.CreateObject("Z")->AddComponent<Snap>();
        snap->s = s;
        snap->outer = &outer;
        snap->inner = &inner;
    }
    // The 2 is Outer plus WaitGame and the 1 below is Inner(2); a frame destroyed twice would
    // raise these numbers.
    EXPECT_EQ(outer, 2) << "both root frames went before any OnDestroy";
    EXPECT_EQ(inner, 1);
}
