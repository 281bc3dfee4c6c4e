// Lifecycle order: creation, enable, start, per-frame phases, disable, destruction; objects
// created and destroyed in the middle of a frame; activation cascading through the hierarchy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"

using namespace coretest;
using engine::Engine;
using engine::GameObject;
using engine::Ref;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// One fixed step per frame keeps the expected orders short and exact.
engine::EngineOptions OneFixedStepPerFrame() { return {.fixedDeltaTime = kFrame}; }

// The log goes in as a constructor argument because Awake and OnEnable run inside AddComponent on
// an active object. Setting the log afterwards would miss both.
Recorder* AddRecorder(Engine& e, const std::string& name, CallLog& log, engine::Transform* parent = nullptr) {
    return e.CreateObject(name, parent)->AddComponent<Recorder>(&log);
}

}  // namespace

TEST(Lifecycle, FullOrderFromCreationToDestruction) {
    CallLog log;
    Engine e(OneFixedStepPerFrame());
    GameObject* go = e.CreateObject("A");
    go->AddComponent<Recorder>(&log);
    EXPECT_THAT(log, ElementsAre("A.Awake", "A.OnEnable")) << "creation callbacks run at once";
    e.Tick(kFrame);
    e.Tick(kFrame);
    e.Destroy(go);
    // Destroy was called between two frames, so nothing is torn down until the next Tick has run.
    EXPECT_THAT(log, ElementsAre("A.Awake", "A.OnEnable", "A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate",
                                 "A.FixedUpdate", "A.Update", "A.LateUpdate"))
        << "destruction waits for the end of the frame";
    e.Tick(kFrame);
    // The filter keeps the enable, disable and destroy lines and leaves out Start and the updates,
    // so each of the three is seen to happen exactly once over the object's life.
    EXPECT_THAT(Only(log, "A.On"), ElementsAre("A.OnEnable", "A.OnDisable", "A.OnDestroy"));
    EXPECT_EQ(log.back(), "A.OnDestroy");
    EXPECT_EQ(e.objectCount(), 0u);
}

// A phase runs for both components before the next phase begins, so A's Update can rely on B
// having started and had its FixedUpdate.
TEST(Lifecycle, PhaseOrderAcrossComponentsFollowsCreation) {
    CallLog log;
    Engine e(OneFixedStepPerFrame());
    AddRecorder(e, "A", log);
    AddRecorder(e, "B", log);
    log.clear();
    e.Tick(kFrame);
    EXPECT_THAT(log, ElementsAre("A.Start", "B.Start", "A.FixedUpdate", "B.FixedUpdate", "A.Update", "B.Update",
                                 "A.LateUpdate", "B.LateUpdate"));
}

TEST(Lifecycle, ObjectCreatedDuringUpdateAwakesAtOnceAndStartsBeforeItsFirstUpdate) {
    CallLog log;
    Engine e(OneFixedStepPerFrame());
    Recorder* spawner = AddRecorder(e, "S", log);
    e.Tick(kFrame);
    log.clear();
    // The hook runs on every Update of S; without this flag the second Tick would make another N.
    bool done = false;
    spawner->onUpdate = [&](Recorder& self) {
        if (done) return;
        done = true;
        self.engine().CreateObject("N")->AddComponent<Recorder>(&log);
        // This marker lands after N.Awake and N.OnEnable, which proves that both ran inside
        // AddComponent and not later in the frame.
        log.push_back("S.afterAdd");
    };
    e.Tick(kFrame);
    EXPECT_THAT(log, ElementsAre("S.FixedUpdate", "S.Update", "N.Awake", "N.OnEnable", "S.afterAdd", "S.LateUpdate"))
        << "no Start and no updates in the frame it was made";
    log.clear();
    // The Start left over from the last frame comes before any FixedUpdate. After that N follows S
    // in each phase, since it was created later.
    e.Tick(kFrame);
    EXPECT_THAT(log, ElementsAre("N.Start", "S.FixedUpdate", "N.FixedUpdate", "S.Update", "N.Update", "S.LateUpdate",
                                 "N.LateUpdate"));
}

// Starts are run again after the fixed steps and before Update, and that pass goes on until
// nothing new is waiting: F is made in FixedUpdate, and FS in F's own Start, yet both start and
// get an Update in the same frame. Neither gets a FixedUpdate, as that phase was already under
// way. Compare the test above, where an object made during Update has to wait a frame.
TEST(Lifecycle, ComponentsCreatedInFixedUpdateOrStartStartBeforeTheirFirstUpdate) {
    CallLog log;
    Engine e(OneFixedStepPerFrame());
    struct Spawner : Recorder {
        using Recorder::Recorder;
        bool made = false;
        void FixedUpdate() override {
            // The base call writes the log line, so S.FixedUpdate comes before anything made
            // below.
            Recorder::FixedUpdate();
            if (made) return;
            made = true;
            auto* n = engine().CreateObject("F")->AddComponent<Recorder>(log);
            n->onStart = [this](Recorder& self) { self.engine().CreateObject("FS")->AddComponent<Recorder>(log); };
        }
    };
    e.CreateObject("S")->AddComponent<Spawner>(&log);
    log.clear();
    e.Tick(kFrame);
    EXPECT_THAT(log, ElementsAre("S.Start", "S.FixedUpdate", "F.Awake", "F.OnEnable", "F.Start", "FS.Awake",
                                 "FS.OnEnable", "FS.Start", "S.Update", "F.Update", "FS.Update", "S.LateUpdate",
                                 "F.LateUpdate", "FS.LateUpdate"));
}

TEST(Lifecycle, ObjectDestroyedDuringUpdateVanishesAtOnceAndIsTornDownAtFrameEnd) {
    CallLog log;
    Engine e(OneFixedStepPerFrame());
    Recorder* killer = AddRecorder(e, "K", log);
    Recorder* victim = AddRecorder(e, "V", log);
    Recorder* child = AddRecorder(e, "C", log, &victim->transform());
    // The raw pointers can't tell when their objects die, so handles are taken while both are
    // alive.
    Ref<GameObject> victimRef(&victim->gameObject());
    Ref<Recorder> childRef(child);
    e.Tick(kFrame);
    log.clear();
    // The hook would run again on the next Update of K, with the victim's memory already freed, so
    // the test ticks only once after setting it.
    killer->onUpdate = [&](Recorder& self) {
        self.engine().Destroy(&victim->gameObject());
        EXPECT_FALSE(victimRef) << "handles go empty at once";
        EXPECT_FALSE(childRef) << "children go with their parent";
        EXPECT_EQ(self.engine().Find("V"), nullptr);
        EXPECT_THAT(log, ElementsAre("K.FixedUpdate", "V.FixedUpdate", "C.FixedUpdate", "K.Update"))
            << "no teardown callback yet";
    };
    e.Tick(kFrame);
    // V and C were made after K, so their Update was still to come when K destroyed them, and it
    // is skipped. In the teardown, parent and child are both disabled before either is destroyed,
    // the parent first each time.
    EXPECT_THAT(log, ElementsAre("K.FixedUpdate", "V.FixedUpdate", "C.FixedUpdate", "K.Update", "K.LateUpdate",
                                 "V.OnDisable", "C.OnDisable", "V.OnDestroy", "C.OnDestroy"))
        << "a destroyed object gets no Update or LateUpdate, and is torn down at the end of the frame";
    EXPECT_EQ(e.objectCount(), 1u);
}

// A's OnDestroy destroys B's object, and B's OnDestroy destroys a component of C and makes a new
// object. One Tick has to finish the whole chain, so the teardown must keep taking new requests
// until none are left.
TEST(Lifecycle, DestroyRequestedInsideOnDestroyIsProcessedInTheSameFrame) {
    CallLog log;
    Engine e;
    Recorder* a = AddRecorder(e, "A", log);
    Recorder* b = AddRecorder(e, "B", log);
    Recorder* c = AddRecorder(e, "C", log);
    a->onDestroy = [&](Recorder& self) { self.engine().Destroy(&b->gameObject()); };
    b->onDestroy = [&](Recorder& self) {
        self.engine().Destroy(c);  // only the component
        self.engine().CreateObject("Late")->AddComponent<Idle>();
    };
    e.Tick(kFrame);
    log.clear();
    e.Destroy(&a->gameObject());
    e.Tick(kFrame);
    EXPECT_THAT(Only(log, "B.On"), ElementsAre("B.OnDisable", "B.OnDestroy"));
    EXPECT_THAT(Only(log, "C.On"), ElementsAre("C.OnDisable", "C.OnDestroy"));
    ASSERT_NE(e.Find("C"), nullptr) << "destroying a component leaves its object";
    EXPECT_EQ(e.Find("C")->GetComponent<Recorder>(), nullptr);
    EXPECT_NE(e.Find("Late"), nullptr);
    // Nothing is checked after this frame; it only has to run over what the chain left behind,
    // namely C without its component and the new object.
    e.Tick(kFrame);
}

// The child appears while its parent's teardown is already running, after the parent's children
// were marked for destruction. It still has to go in the same frame, or its transform would point
// at a freed parent.
TEST(Lifecycle, ChildCreatedUnderADyingParentIsDestroyedWithIt) {
    CallLog log;
    Engine e;
    Recorder* parent = AddRecorder(e, "P", log);
    // A handle, so that the test can ask after the Tick whether the child is gone without touching
    // freed memory.
    Ref<Recorder> late;
    parent->onDisable = [&](Recorder& self) {
        late = AddRecorder(self.engine(), "Late", log, &self.transform());
        late->log = &log;
    };
    e.Tick(kFrame);
    e.Destroy(&parent->gameObject());
    e.Tick(kFrame);
    EXPECT_FALSE(late);
    EXPECT_EQ(e.objectCount(), 0u) << "no object may outlive a freed parent";
    EXPECT_THAT(Only(log, "Late."), testing::Contains("Late.OnDestroy"));
}

TEST(Lifecycle, ComponentAddedToADestroyedObjectNeverRuns) {
    CallLog log;
    Engine e;
    GameObject* go = e.CreateObject("G");
    e.Destroy(go);
    // Destroy only marks the object; its memory stays until the end of the frame, so adding a
    // component through the pointer still works. The new component then gets no updates and no
    // teardown callbacks either.
    auto* r = go->AddComponent<Recorder>();
    r->log = &log;
    e.Tick(kFrame);
    EXPECT_THAT(log, IsEmpty());
    EXPECT_EQ(e.objectCount(), 0u);
}

TEST(Lifecycle, DeactivatingAParentDisablesTheSubtreeAndReactivationRespectsActiveSelf) {
    CallLog log;
    Engine e(OneFixedStepPerFrame());
    Recorder* p = AddRecorder(e, "P", log);
    Recorder* c = AddRecorder(e, "C", log, &p->transform());
    Recorder* g = AddRecorder(e, "G", log, &c->transform());
    e.Tick(kFrame);
    log.clear();

    p->gameObject().SetActive(false);
    // Callbacks run inside SetActive, from the parent down. Only P's own flag changes: C keeps
    // activeSelf true and is inactive through its parent alone.
    EXPECT_THAT(log, ElementsAre("P.OnDisable", "C.OnDisable", "G.OnDisable"));
    EXPECT_TRUE(c->gameObject().activeSelf());
    EXPECT_FALSE(c->gameObject().activeInHierarchy());
    EXPECT_FALSE(g->isActiveAndEnabled());
    log.clear();
    e.Tick(kFrame);
    EXPECT_THAT(log, IsEmpty()) << "inactive objects get no per-frame callbacks";

    c->gameObject().SetActive(false);
    EXPECT_THAT(log, IsEmpty()) << "already inactive in the hierarchy";
    // C's own flag was turned off meanwhile, so the walk down stops there, and G below it stays
    // disabled although its own flag is on.
    p->gameObject().SetActive(true);
    EXPECT_THAT(log, ElementsAre("P.OnEnable"));
    log.clear();
    c->gameObject().SetActive(true);
    EXPECT_THAT(log, ElementsAre("C.OnEnable", "G.OnEnable"));
    log.clear();
    e.Tick(kFrame);
    // G started in the first frame; being enabled again brings back its updates only.
    EXPECT_THAT(Only(log, "G."), ElementsAre("G.FixedUpdate", "G.Update", "G.LateUpdate")) << "Start is not repeated";
}

TEST(Lifecycle, ObjectFirstActivatedLaterAwakesThenStartsNextFrame) {
    CallLog log;
    Engine e(OneFixedStepPerFrame());
    GameObject* p = e.CreateObject("P");
    p->SetActive(false);
    // Under an inactive parent not even Awake runs when the component is added. It is put off
    // until the object first becomes active, here two steps later.
    AddRecorder(e, "C", log, &p->transform());
    e.Tick(kFrame);
    EXPECT_THAT(log, IsEmpty());
    p->SetActive(true);
    EXPECT_THAT(log, ElementsAre("C.Awake", "C.OnEnable"));
    e.Tick(kFrame);
    EXPECT_THAT(log, ElementsAre("C.Awake", "C.OnEnable", "C.Start", "C.FixedUpdate", "C.Update",
                                 "C.LateUpdate"));
}

// R's own flag is never touched. A move that changes whether it is active in the hierarchy has to
// run the callbacks at once, without waiting for a Tick.
TEST(Lifecycle, ReparentingUnderAnInactiveParentDisables) {
    CallLog log;
    Engine e;
    GameObject* hidden = e.CreateObject("H");
    hidden->SetActive(false);
    Recorder* r = AddRecorder(e, "R", log);
    log.clear();
    r->transform().SetParent(&hidden->transform());
    EXPECT_THAT(log, ElementsAre("R.OnDisable"));
    r->transform().SetParent(nullptr);
    EXPECT_THAT(log, ElementsAre("R.OnDisable", "R.OnEnable"));
}

TEST(Lifecycle, OnEnableThatDeactivatesItsObjectStopsTheRestFromEnabling) {
    CallLog log;
    Engine e;
    GameObject* go = e.CreateObject("G");
    // Inactive while the components are added, so that Awake waits. This leaves time to set the
    // logs and the hook, and lets one SetActive(true) go through both components.
    go->SetActive(false);
    auto* first = go->AddComponent<Recorder>();
    first->log = &log;
    first->onEnable = [](Recorder& self) { self.gameObject().SetActive(false); };
    auto* second = go->AddComponent<Recorder>();
    second->log = &log;
    go->SetActive(true);
    EXPECT_FALSE(go->activeSelf());
    EXPECT_FALSE(second->isActiveAndEnabled());
    // The inner SetActive(false) runs while the outer SetActive(true) is still going through the
    // components, so the outer one must look at the state again before each. Both would log under
    // the name G, so the single G.Awake shows that the second was not even awakened.
    EXPECT_THAT(log, ElementsAre("G.Awake", "G.OnEnable", "G.OnDisable"))
        << "the second component must not be enabled on an object that is inactive again";
}

TEST(Lifecycle, DisablingAComponentStopsItsUpdatesAndStartWaitsForFirstEnable) {
    CallLog log;
    Engine e(OneFixedStepPerFrame());
    Recorder* r = AddRecorder(e, "R", log);
    // Disabled before the first frame, so OnDisable comes without a Start ever having run.
    r->SetEnabled(false);
    EXPECT_THAT(log, ElementsAre("R.Awake", "R.OnEnable", "R.OnDisable"));
    log.clear();
    e.Tick(kFrame);
    EXPECT_THAT(log, IsEmpty()) << "a disabled component does not start or update";
    r->SetEnabled(true);
    EXPECT_THAT(log, ElementsAre("R.OnEnable"));
    e.Tick(kFrame);
    EXPECT_THAT(log, ElementsAre("R.OnEnable", "R.Start", "R.FixedUpdate", "R.Update", "R.LateUpdate"));
    r->SetEnabled(false);
    // Setting the state it already has must call nothing: the check below finds one OnDisable for
    // the two calls.
    r->SetEnabled(false);
    r->SetEnabled(true);
    EXPECT_THAT(Only(log, "R.On"), ElementsAre("R.OnEnable", "R.OnDisable", "R.OnEnable"));
}

TEST(Lifecycle, DestroyingOnlyAComponentKeepsTheObject) {
    CallLog log;
    Engine e;
    Recorder* r = AddRecorder(e, "R", log);
    Ref<Recorder> ref(r);
    GameObject* go = &r->gameObject();
    e.Tick(kFrame);
    log.clear();
    e.Destroy(r);
    // No Tick has run yet: the handle and GetComponent stop seeing the component at the call,
    // while its callbacks and its removal from the list wait for the end of the frame.
    EXPECT_FALSE(ref);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    e.Tick(kFrame);
    EXPECT_THAT(log, ElementsAre("R.OnDisable", "R.OnDestroy"));
    EXPECT_TRUE(go->components().empty());
    EXPECT_EQ(e.Find("R"), go);
}

TEST(Lifecycle, DelayedDestroyWaitsGameTime) {
    CallLog log;
    Engine e;
    Recorder* r = AddRecorder(e, "R", log);
    Ref<GameObject> ref(&r->gameObject());
    e.Destroy(&r->gameObject(), 0.5f);
    // 29 frames are 0.483 s, just short of the delay, and 31 are 0.517 s, just past it. Until it
    // is due the object is untouched, so the handle still holds.
    RunFrames(e, 29);
    EXPECT_TRUE(ref);
    RunFrames(e, 2);
    EXPECT_FALSE(ref);
    EXPECT_EQ(log.back(), "R.OnDestroy");
}

TEST(Lifecycle, PauseAndResumeReachEveryAwakeComponent) {
    CallLog log;
    Engine e;
    AddRecorder(e, "A", log);
    GameObject* inactive = e.CreateObject("I");
    inactive->SetActive(false);
    // Made under an inactive parent, B has never been awakened, so it hears neither call. No Tick
    // is needed for A to hear both.
    AddRecorder(e, "B", log, &inactive->transform());
    log.clear();
    e.SetApplicationPaused(true);
    e.SetApplicationPaused(false);
    EXPECT_THAT(log, ElementsAre("A.Pause", "A.Resume"));
    EXPECT_FALSE(e.applicationPaused());
}

TEST(Lifecycle, EngineTeardownRunsDisableAndDestroyOnce) {
    // Declared outside the block so that it outlives the engine, whose destructor still writes the
    // last callbacks into it.
    CallLog log;
    {
        Engine e;
        Recorder* a = AddRecorder(e, "A", log);
        Recorder* b = AddRecorder(e, "B", log);
        e.Tick(kFrame);
        // B is already waiting for destruction when the engine goes. The teardown must take it
        // once, not once as a pending request and again as a remaining object.
        e.Destroy(b);  // pending at teardown
        // An object made while the engine is being torn down must not upset the teardown that is
        // running.
        a->onDestroy = [](Recorder& self) { self.engine().CreateObject("spawned-in-teardown"); };
    }
    EXPECT_THAT(Only(log, "A.On"), ElementsAre("A.OnEnable", "A.OnDisable", "A.OnDestroy"));
    EXPECT_THAT(Only(log, "B.On"), ElementsAre("B.OnEnable", "B.OnDisable", "B.OnDestroy"));
}

TEST(Lifecycle, FindAndLookupsSkipInactiveAndDestroyed) {
    Engine e;
    GameObject* root = e.CreateObject("Root");
    GameObject* child = e.CreateObject("Child", &root->transform());
    child->tag = "Enemy";
    auto* idle = child->AddComponent<Idle>();
    EXPECT_EQ(e.Find("Root/Child"), child);
    EXPECT_EQ(e.FindWithTag("Enemy"), child);
    EXPECT_EQ(root->GetComponentInChildren<Idle>(), idle);
    // The Idle sits on the child itself, so the search upwards begins with the object it is called
    // on.
    EXPECT_EQ(child->GetComponentInParent<Idle>(), idle);
    EXPECT_EQ(e.FindObjectOfType<Idle>(), idle);
    child->SetActive(false);
    EXPECT_EQ(e.Find("Child"), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Idle>(), nullptr);
    // Passing true brings in inactive objects, but not destroyed ones: after the Destroy below the
    // same call finds nothing, even before a Tick.
    EXPECT_EQ(root->GetComponentInChildren<Idle>(true), idle);
    EXPECT_EQ(e.FindObjectOfType<Idle>(), nullptr);
    EXPECT_EQ(e.FindObjectOfType<Idle>(true), idle);
    child->SetActive(true);
    e.Destroy(child);
    EXPECT_EQ(e.FindWithTag("Enemy"), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Idle>(true), nullptr);
    EXPECT_TRUE(e.FindObjectsOfType<Idle>(true).empty());
}

// A component enabled and then put out of action before its first frame waits, frame after
// frame, without being looked at; whatever puts it back in action must still start it before
// its first update, and two such components start in the order they were first enabled.
TEST(Lifecycle, ComponentsWaitingToStartStartWhateverBringsThemBack) {
    // One way of stopping A and B and of bringing them back. The order in which they return must
    // not matter for Start, so where they are woken one by one B goes first, and A is still
    // expected to start first.
    struct Case {
        const char* how;
        // Puts A and B out of action (after their OnEnable), then back, B first.
        std::function<void(Engine&, Recorder& a, Recorder& b, GameObject& holder)> out, back;
    };
    const std::vector<Case> cases = {
        {"their objects reactivated",
         [](Engine&, Recorder& a, Recorder& b, GameObject&) {
             a.gameObject().SetActive(false);
             b.gameObject().SetActive(false);
         },
         [](Engine&, Recorder& a, Recorder& b, GameObject&) {
             b.gameObject().SetActive(true);
             a.gameObject().SetActive(true);
         }},
        {"their parent reactivated",
         [](Engine&, Recorder&, Recorder&, GameObject& holder) { holder.SetActive(false); },
         [](Engine&, Recorder&, Recorder&, GameObject& holder) { holder.SetActive(true); }},
        {"moved from an inactive parent to an active one",
         [](Engine& e, Recorder& a, Recorder& b, GameObject&) {
             GameObject* hidden = e.CreateObject("Hidden");
             hidden->SetActive(false);
             a.transform().SetParent(&hidden->transform());
             b.transform().SetParent(&hidden->transform());
         },
         [](Engine&, Recorder& a, Recorder& b, GameObject& holder) {
             // The new parent is active, so each move enables its component at once, B ahead of A.
             b.transform().SetParent(&holder.transform());
             a.transform().SetParent(&holder.transform());
         }},
        {"re-enabled",
         [](Engine&, Recorder& a, Recorder& b, GameObject&) {
             a.SetEnabled(false);
             b.SetEnabled(false);
         },
         [](Engine&, Recorder& a, Recorder& b, GameObject&) {
             b.SetEnabled(true);
             a.SetEnabled(true);
         }},
    };
    for (const Case& c : cases) {
        // Each way is tried twice, woken between two frames and woken from inside a running
        // Update, because the second comes too late for that frame's starts.
        for (bool duringUpdate : {false, true}) {
            SCOPED_TRACE(std::string(c.how) + (duringUpdate ? ", by another component's Update" : ""));
            CallLog log;
            Engine e(OneFixedStepPerFrame());
            GameObject* holder = e.CreateObject("Holder");
            Recorder* a = AddRecorder(e, "A", log, &holder->transform());
            Recorder* b = AddRecorder(e, "B", log, &holder->transform());
            // Done before any Tick: A and B have had OnEnable but not Start, which is the state
            // under test.
            c.out(e, *a, *b, *holder);
            Recorder* waker = AddRecorder(e, "W", log);
            bool wake = false;
            waker->onUpdate = [&](Recorder&) {
                if (wake && duringUpdate) c.back(e, *a, *b, *holder);
                // Cleared after one use, or the second Tick below would bring A and B back again.
                if (duringUpdate) wake = false;
            };
            // Several frames pass so that A and B must still be remembered as waiting, and not
            // only for the first frame after they were enabled.
            for (int i = 0; i < 3; ++i) e.Tick(kFrame);
            EXPECT_TRUE(Only(log, "A.Start").empty() && Only(log, "B.Start").empty());
            log.clear();
            wake = true;
            if (!duringUpdate) c.back(e, *a, *b, *holder);
            e.Tick(kFrame);
            if (duringUpdate) e.Tick(kFrame);  // woken after this frame's starts: they start next frame
            // Only Start and Update of A and B are kept, in log order. The exact match then also
            // catches a Start that runs twice, or an Update given in the waking frame before the
            // Start.
            CallLog firsts;
            for (auto& line : log)
                if (line == "A.Start" || line == "B.Start" || line == "A.Update" || line == "B.Update")
                    firsts.push_back(line);
            EXPECT_THAT(firsts, ElementsAre("A.Start", "B.Start", "A.Update", "B.Update"));
        }
    }
}
