// Delayed calls by operation name, and typed messages to the components of an object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestTypes.h"
#include "engine/core/Messages.h"

using namespace coretest;
using engine::Engine;

namespace {

struct Hit {
    int damage = 0;
};
struct Unheard {};

// Hears Hit through its Receiver<Hit> base and adds up the damage. The damage is added before
// onHit runs, so a hook that adds or destroys components can't change what was counted.
class HitTaker : public engine::Component, public engine::Receiver<Hit> {
public:
    int taken = 0;
    std::function<void(HitTaker&)> onHit;
    void Receive(const Hit& hit) override {
        taken += hit.damage;
        if (onHit) onHit(*this);
    }
};

}  // namespace

TEST(Invoke, DelayedCallRunsOnceAfterItsGameTimeAndReportsPending) {
    RegisterTestTypes();
    Engine e;
    auto* h = e.CreateObject("H")->AddComponent<Health>();
    h->hp = 1;
    h->Invoke("Reset", 0.5f);
    EXPECT_TRUE(h->IsInvoking("Reset"));
    EXPECT_TRUE(h->IsInvoking());
    EXPECT_FALSE(h->IsInvoking("Heal"));
    // At 1/60 s a frame, 29 frames make 0.483 s and the two that follow bring it to 0.517 s. Frame
    // 30 would land on the delay itself, where rounding could go either way, so the checks stay on
    // both sides of it.
    RunFrames(e, 29);
    EXPECT_EQ(h->hp, 1);
    RunFrames(e, 2);
    EXPECT_EQ(h->hp, 100);
    EXPECT_FALSE(h->IsInvoking("Reset"));
    RunFrames(e, 60);
    EXPECT_EQ(h->calls.size(), 1u);
}

TEST(Invoke, DelayedCallsFollowTheTimeScale) {
    RegisterTestTypes();
    Engine e;
    auto* h = e.CreateObject("H")->AddComponent<Health>();
    e.SetTimeScale(0.5f);
    h->Invoke("Reset", 0.5f);
    // At half speed 59 frames give 0.492 s of game time and 61 give 0.508 s.
    RunFrames(e, 59);
    EXPECT_TRUE(h->calls.empty());
    RunFrames(e, 2);
    EXPECT_EQ(h->calls.size(), 1u);
    e.SetTimeScale(0);
    h->Invoke("Reset", 0.1f);
    // With no game time passing, the call is neither run nor dropped, however many frames go by.
    RunFrames(e, 600);
    EXPECT_EQ(h->calls.size(), 1u);
    EXPECT_TRUE(h->IsInvoking("Reset"));
}

TEST(Invoke, RepeatingCallsRunUntilCancelled) {
    RegisterTestTypes();
    Engine e;
    auto* h = e.CreateObject("H")->AddComponent<Health>();
    h->InvokeRepeating("Reset", 0.1f, 0.25f);
    RunFrames(e, 60);  // 1 s: at 0.1, 0.35, 0.6, 0.85
    // The fifth call would be due at 1.1 s, inside the next 60 frames, so the unchanged count
    // below shows that the cancel held it back.
    EXPECT_EQ(h->calls.size(), 4u);
    h->CancelInvoke("Reset");
    EXPECT_FALSE(h->IsInvoking());
    RunFrames(e, 60);
    EXPECT_EQ(h->calls.size(), 4u);
}

TEST(Invoke, CancelAllAndDestructionCancelPendingCalls) {
    RegisterTestTypes();
    Engine e;
    auto* a = e.CreateObject("A")->AddComponent<Health>();
    auto* b = e.CreateObject("B")->AddComponent<Health>();
    a->Invoke("Reset", 0.1f);
    // One name now has a single and a repeating call pending; CancelInvoke without a name has to
    // clear both.
    a->InvokeRepeating("Reset", 0.1f, 0.1f);
    b->Invoke("Reset", 0.1f);
    a->CancelInvoke();
    EXPECT_FALSE(a->IsInvoking());
    EXPECT_TRUE(b->IsInvoking("Reset")) << "cancel is per component";
    e.Destroy(&b->gameObject());
    RunFrames(e, 30);
    EXPECT_TRUE(a->calls.empty());
    EXPECT_EQ(e.objectCount(), 1u);
}

TEST(Invoke, UnknownOperationIsLoggedNotFatal) {
    RegisterTestTypes();
    QuietLog quiet;
    Engine e;
    e.trace().KeepInMemory(true);
    auto* h = e.CreateObject("H")->AddComponent<Health>();
    h->Invoke("Explode", 0);
    h->Invoke("Heal", 0);  // needs one argument
    RunFrames(e, 2);
    std::vector<std::string> errors;
    for (auto& r : e.trace().Records())
        if (r["kind"] == "log" && r["level"] == "error") errors.push_back(r["text"]);
    // Asserted rather than expected, because the next lines index into the list. Both calls were
    // due at once, so their errors come in the order they were asked for.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], testing::HasSubstr("Health has no operation \"Explode\""));
    EXPECT_THAT(errors[1], testing::HasSubstr("Health.Heal: expects 1 argument(s), got 0"));
}

TEST(Messages, EveryReceiverOnTheObjectGetsTheMessage) {
    Engine e;
    engine::GameObject* go = e.CreateObject("Target");
    auto* first = go->AddComponent<HitTaker>();
    go->AddComponent<Idle>();
    auto* second = go->AddComponent<HitTaker>();
    second->SetEnabled(false);
    auto* gone = go->AddComponent<HitTaker>();
    // No Tick runs in this test, so the destroyed component is still in memory and its count can
    // be read below.
    e.Destroy(gone);
    EXPECT_EQ(engine::SendMessage(*go, Hit{7}), 2) << "disabled receivers hear it, destroyed ones don't";
    EXPECT_EQ(first->taken, 7);
    EXPECT_EQ(second->taken, 7);
    EXPECT_EQ(gone->taken, 0);
    EXPECT_EQ(engine::SendMessage(*go, Unheard{}), 0) << "no receiver is not an error";
    EXPECT_EQ(engine::SendMessage(*e.CreateObject("Empty"), Hit{1}), 0);
}

TEST(Messages, AReceiverMayAddOrDestroyComponentsWhileTheMessageIsDelivered) {
    Engine e;
    engine::GameObject* go = e.CreateObject("Target");
    auto* first = go->AddComponent<HitTaker>();
    auto* second = go->AddComponent<HitTaker>();
    first->onHit = [&](HitTaker& self) {
        // Sixteen additions grow the component list while SendMessage is still delivering, so
        // delivery can't rest on iterators into that list. The second receiver is then destroyed
        // before its turn, hence a count of 1.
        for (int i = 0; i < 16; ++i) self.gameObject().AddComponent<Idle>();
        self.engine().Destroy(second);
    };
    EXPECT_EQ(engine::SendMessage(*go, Hit{3}), 1);
    e.Tick(kFrame);
    // The first receiver and the 16 Idle components; the second receiver left the list at the end
    // of the frame.
    EXPECT_EQ(go->components().size(), 17u);
}
