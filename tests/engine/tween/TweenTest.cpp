// Tweens: exact end values after their delays, kill by target, easing endpoints, time modes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/tween/Tween.h"

namespace engine {
namespace {

// Frame counts below come from this step: seconds times 60 gives frames, so 0.25 s is 15.
constexpr double kDt = 1.0 / 60.0;

class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsole(false);
        RegisterTweenTypes();
        tweens = &e.AddSubsystem<TweenSystem>(e);
        go = e.CreateObject("Coin");
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e.Tick(kDt);
    }
    // tweens and go point at things made through the engine. The fixture does not delete them, and
    // go must not be used once a test has destroyed it.
    Engine e{{.contentDir = QM_CONTENT_DIR}};
    TweenSystem* tweens = nullptr;
    GameObject* go = nullptr;
};

TEST_F(TweenTest, EndsExactlyOnTargetAfterDelayPlusDuration) {
    go->transform().SetLocalScale(Vec3(0));
    int completed = 0;
    // 0.1 s delay = 6 frames, 0.3 s = 18 more: done on frame 24.
    Tween::Scale(go, Vec3(1), 0.3f).SetDelay(0.1f).SetEase(Ease::BackOut).OnComplete([&] { ++completed; });
    // The delay is spent exactly here. The seventh frame is the first with movement, one
    // eighteenth of the way along the curve.
    Frames(6);
    EXPECT_EQ(go->transform().localScale(), Vec3(0)) << "moved during the delay";
    Frames(1);
    EXPECT_GT(go->transform().localScale().x, 0.0f);
    // 6 + 1 + 16 makes 23 frames, one short of the end, which pins completion to frame 24.
    Frames(16);
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(Tween::IsTweening(go));
    Frames(1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(go->transform().localScale(), Vec3(1));  // exactly, not 0.9999
    EXPECT_FALSE(Tween::IsTweening(go));
    // Extra frames show that a finished tween does not call back again.
    Frames(10);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, EveryKindLandsExactlyOnItsTarget) {
    auto* ui = e.CreateObject("Bar");
    Vec2 anchored(0, 0);
    float alpha = 1;
    const Vec3 position(3.3f, -1.7f, 0.1f), local(0.3f, 0.7f, -9.1f);
    const Vec3 euler(0, 90, 0);
    Tween::Move(go, position, 0.7f).SetEase(Ease::BackIn);
    Tween::Rotate(ui, euler, 0.5f).SetEase(Ease::Flash);
    Tween::Vec2To([&] { return anchored; }, [&](Vec2 v) { anchored = v; }, Vec2(12.5f, -40.1f), 0.45f)
        .SetEase(Ease::ElasticOut);
    Tween::Float([&] { return alpha; }, [&](float v) { alpha = v; }, 0.25f, 0.3f).SetEase(Ease::QuadInOut);
    auto* child = e.CreateObject("Child", &go->transform());
    Tween::MoveLocal(child, local, 0.2f).SetEase(Ease::BounceOut);
    // The longest tween lasts 0.7 s, or 42 frames, so 60 frames outlast them all. The comparisons
    // are exact: interpolation can be off by a rounding error at the end, so the target itself has
    // to be what is stored last.
    Frames(60);
    EXPECT_EQ(go->transform().position(), position);
    EXPECT_EQ(child->transform().localPosition(), local);
    EXPECT_EQ(ui->transform().rotation(), EulerDegrees(euler));
    EXPECT_EQ(anchored, Vec2(12.5f, -40.1f));
    EXPECT_EQ(alpha, 0.25f);
    EXPECT_EQ(tweens->activeCount(), 0u);
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
    // As the coin sequence does: scale up, then a later tween starts from where it is then.
    go->transform().SetLocalScale(Vec3(0));
    Tween::Scale(go, Vec3(1), 0.3f);
    Tween::Scale(go, Vec3(0), 0.3f).SetDelay(0.5f).SetEase(Ease::Linear);
    Frames(31);  // the second tween is one frame past its delay, shrinking from 1 (not from 0)
    float x = go->transform().localScale().x;
    // One frame of a 0.3 s linear shrink is 1/18, so x is about 0.944. Had the start been read
    // when the tween was created, it would be 0 and x would be 0 here.
    EXPECT_NEAR(x, 1.0f - (1.0 / 60) / 0.3, 1e-4);
}

TEST_F(TweenTest, KillByTargetStopsOnlyThatTarget) {
    auto* other = e.CreateObject("Other");
    int completed = 0;
    Tween::Move(go, Vec3(10, 0, 0), 1).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    Tween::Scale(go, Vec3(2), 1).OnComplete([&] { ++completed; });
    Tween::Move(other, Vec3(10, 0, 0), 1).SetEase(Ease::Linear);
    int key = 0;
    float value = 0;
    // A getter and setter tween has no object behind it, so any address can serve as its target
    // and let Kill find it.
    Tween::Float([&] { return value; }, [&](float v) { value = v; }, 1, 1).SetTarget(&key);
    Frames(30);
    // Kill returns how many tweens it ended. A plain kill leaves the values where they are and
    // skips OnComplete; with complete set, the value jumps to its end, here from about halfway to
    // 1.
    EXPECT_EQ(Tween::Kill(go), 2);
    EXPECT_EQ(Tween::Kill(&key, /*complete=*/true), 1);
    EXPECT_EQ(value, 1.0f);
    EXPECT_FALSE(Tween::IsTweening(go));
    EXPECT_TRUE(Tween::IsTweening(other));
    float held = go->transform().position().x;
    Frames(60);
    EXPECT_EQ(go->transform().position().x, held);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(other->transform().position().x, 10.0f);
}

TEST_F(TweenTest, DestroyedTargetAndSceneUnloadEndTweensSilently) {
    int completed = 0;
    Tween::Scale(go, Vec3(2), 0.5f).OnComplete([&] { ++completed; });
    e.Destroy(go);
    Frames(60);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(tweens->activeCount(), 0u);

    // Unloading a scene ends the tween that has no target before it writes a value, but spares the
    // one on an object marked to outlive scenes.
    auto* kept = e.CreateObject("Kept");
    e.DontDestroyOnLoad(kept);
    float value = 0;
    Tween::Float([&] { return value; }, [&](float v) { value = v; }, 1, 1);
    Tween::Scale(kept, Vec3(3), 1);
    tweens->SceneUnloading();
    Frames(60);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(kept->transform().localScale(), Vec3(3));
}

TEST_F(TweenTest, ScaledByDefaultUnscaledOnRequest) {
    auto* other = e.CreateObject("Other");
    e.SetTimeScale(0.5f);
    Tween::Move(go, Vec3(1, 0, 0), 1).SetEase(Ease::Linear);
    Tween::Move(other, Vec3(1, 0, 0), 1).SetEase(Ease::Linear).SetUnscaled();
    // Sixty frames are one real second but half a second of game time, so the scaled tween is
    // halfway and the unscaled one is done.
    Frames(60);
    EXPECT_NEAR(go->transform().position().x, 0.5f, 1e-4);
    EXPECT_EQ(other->transform().position().x, 1.0f);
    e.SetTimeScale(0);
    Frames(60);
    EXPECT_NEAR(go->transform().position().x, 0.5f, 1e-4) << "moved while time stood still";
}

TEST_F(TweenTest, YoyoLoopsEndWhereTheyShould) {
    struct Case {
        int loops;
        float expected;
    };
    // Each loop is one pass of 15 frames: two passes go out and back to 0, three end on the far
    // side at 1. Completion is due once, on frame 30 or 45, not after each pass.
    for (const Case& c : {Case{2, 0.0f}, Case{3, 1.0f}}) {
        go->transform().SetLocalPosition(Vec3(0));
        int completed = 0;
        Tween::MoveLocal(go, Vec3(1, 0, 0), 0.25f).SetLoops(c.loops, LoopType::Yoyo).OnComplete([&] { ++completed; });
        Frames(15 * c.loops - 1);
        EXPECT_EQ(completed, 0);
        Frames(1);
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(go->transform().localPosition().x, c.expected) << c.loops << " loops";
    }
    // Endless loops go on until killed.
    Tween::MoveLocal(go, Vec3(1, 0, 0), 0.25f).SetLoops(-1, LoopType::Yoyo);
    Frames(600);
    EXPECT_TRUE(Tween::IsTweening(go));
    Tween::Kill(go);
    EXPECT_FALSE(Tween::IsTweening(go));
}

TEST_F(TweenTest, CompletionCallbackMayChainAndKill) {
    std::vector<int> order;
    // The callback runs during the tween update, so it changes the set being worked through:
    // ending and adding tweens there must not upset the rest of that update.
    Tween::Scale(go, Vec3(2), 0.1f).OnComplete([&] {
        order.push_back(1);
        Tween::Kill(go);  // nothing else on it: must not disturb the loop
        Tween::Scale(go, Vec3(0.5f), 0.1f).OnComplete([&] { order.push_back(2); });
    });
    Frames(30);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(go->transform().localScale(), Vec3(0.5f));
}

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
    // The null pointer just picks the enum type. Going through the enum's own names means a curve
    // added there is checked without editing this test.
    for (auto* name : EnumNamesOf(static_cast<Ease*>(nullptr))) {
        Ease ease = *EnumFromName<Ease>(name);
        EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f) << name;
        EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f) << name;
        EXPECT_EQ(Evaluate(ease, -1.0f), 0.0f) << name << " clamps";
        EXPECT_EQ(Evaluate(ease, 2.0f), 1.0f) << name << " clamps";
    }
    EXPECT_LT(Evaluate(Ease::BackIn, 0.2f), 0.0f) << "back-in pulls back first";
    EXPECT_GT(Evaluate(Ease::BackOut, 0.8f), 1.0f) << "back-out overshoots";
    EXPECT_LT(Evaluate(Ease::QuadIn, 0.5f), 0.5f);
    EXPECT_GT(Evaluate(Ease::QuadOut, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(Evaluate(Ease::QuadInOut, 0.5f), 0.5f);
}

}  // namespace
}  // namespace engine
