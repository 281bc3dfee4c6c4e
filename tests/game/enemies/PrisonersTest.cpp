// Hostages made from the content prefab: the eight captive poses their variants show, and the
// binding that frees them when their captors die and sends them running on the navigation mesh.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "apps/host/Host.h"
#include "engine/animation/HumanoidPose.h"
#include "game/enemies/BossAI.h"
#include "game/enemies/Prisoners.h"
#include "game/enemies/PrisonersEscape.h"
#include "tests/game/enemies/EnemyFixture.h"
#include "tests/support/ScenarioHost.h"

namespace enemytest {
namespace {

using game::Prisoners;
using game::PrisonersEscape;

// The state each "Celebration" value shows, 1 to 8.
constexpr std::array<const char*, 8> kVariantStates = {"Kneel", "HandsTied", "Sit", "HandsUp",
                                                       "Cower", "Waving",    "Cheer", "Pray"};

bool Running(GameObject* hostage) { return hostage->GetComponent<engine::Animator>()->GetBool("Running"); }

// Tests place hostages and guards under an inactive wave root, activate it, and then kill guards
// through the ordinary hit path, so that captivity and escape run on the prefabs' own components.
class HostageArena : public Arena {
protected:
    /// An inactive wave root; activating it starts the wave, as the level does.
    GameObject* MakeWave(const std::string& name) {
        GameObject* w = e->CreateObject(name);
        // Switched off before anything is placed under it, so that whatever Place adds stays
        // inactive in the hierarchy until the test activates the root, and the group begins
        // together.
        w->SetActive(false);
        return w;
    }
    GameObject* Place(GameObject* wave, const std::string& prefab, Vec3 at, float yaw = 180) {
        auto def = std::make_shared<engine::ObjectDef>();
        def->file = "test";
        def->json = {{"prefab", prefab}, {"position", {at.x, at.y, at.z}}, {"rotation", {0, yaw, 0}}};
        std::vector<std::string> errors;
        GameObject* go = e->Instantiate(def, wave ? &wave->transform() : nullptr, &errors);
        // An EXPECT rather than an ASSERT, because gtest's fatal assertions can't be used in a
        // function that returns a value. After a failure the caller still receives the null
        // pointer.
        EXPECT_TRUE(go) << (errors.empty() ? std::string("?") : errors.front());
        return go;
    }
    GameObject* Hostage(GameObject* wave, Vec3 at) { return Place(wave, "prefabs/hostage.json", at); }
    static void Kill(GameObject* enemy) { game::DeliverHit(*enemy, MakeHit(100000)); }
};

TEST_F(HostageArena, EachVariantShowsItsOwnCaptivePose) {
    // The controller maps every value to its state...
    for (int v = 1; v <= 8; ++v) {
        GameObject* h = Hostage(nullptr, Vec3(3.0f * v, 0, 10));
        auto* an = h->GetComponent<engine::Animator>();
        an->SetEnabled(true);
        an->SetFloat("Celebration", static_cast<float>(v));
        Run(0.1);
        EXPECT_TRUE(an->IsInState(kVariantStates[v - 1])) << "variant " << v << " shows " << an->currentStateName();
        an->SetBool("Running", true);
        Run(0.1);
        EXPECT_TRUE(an->IsInState("Run")) << "variant " << v << " breaks into a run";
    }
    // ...and no two of the poses look alike: some joint sits a hand's width apart.
    auto joints = [](const char* name) {
        auto kind = engine::EnumFromName<engine::PoseKind>(name);
        EXPECT_TRUE(kind) << name;
        return engine::PoseSkeleton(engine::SamplePose(*kind, 0.5, 2, true));
    };
    // Starting b after a compares each unordered pair once, 8 × 7 / 2 = 28 pairs, and never a pose
    // with itself.
    for (std::size_t a = 0; a < kVariantStates.size(); ++a)
        for (std::size_t b = a + 1; b < kVariantStates.size(); ++b) {
            auto pa = joints(kVariantStates[a]), pb = joints(kVariantStates[b]);
            float apart = 0;
            // Column 3 of a joint's matrix is its translation. Taking the largest gap over the
            // bones means one joint more than 0.1 apart is enough to tell two poses apart.
            for (engine::HumanBone bone : engine::kSkeletonBones)
                apart = std::max(apart, glm::length(Vec3(pa[bone][3]) - Vec3(pb[bone][3])));
            EXPECT_GT(apart, 0.1f) << kVariantStates[a] << " and " << kVariantStates[b];
        }
}

TEST_F(HostageArena, AGroupSettlesIntoVariantsAtIndependentMoments) {
    GameObject* wave = MakeWave("Wave");
    std::vector<GameObject*> group;
    for (int i = 0; i < 6; ++i) group.push_back(Hostage(wave, Vec3(1.5f * i, 0, 10)));
    wave->SetActive(true);
    std::vector<int> settledAt(group.size(), -1);
    for (int frame = 0; frame < 200; ++frame) {
        Run(1.0 / 60);
        for (std::size_t i = 0; i < group.size(); ++i) {
            auto* an = group[i]->GetComponent<engine::Animator>();
            if (settledAt[i] < 0 && !an->IsInState("Captive")) settledAt[i] = frame;
        }
    }
    // A set merges hostages that settled on the same frame: frames 10, 10, 25, 40, 40 and 71 would
    // give four moments, just enough to pass. A leftover -1 would also show up here as a member.
    std::set<int> moments(settledAt.begin(), settledAt.end());
    EXPECT_EQ(moments.count(-1), 0u) << "every hostage took up its pose within 3 s";
    EXPECT_GE(moments.size(), 4u) << "not in step";
    for (GameObject* h : group) {
        const float v = h->GetComponent<Prisoners>()->celebration;
        EXPECT_TRUE(h->GetComponent<engine::Animator>()->IsInState(kVariantStates[static_cast<int>(v) - 1])) << v;
    }
}

TEST_F(HostageArena, ClearingTheWaveHoldingItFreesItAndItRunsThenGoes) {
    GameObject* wave = MakeWave("Wave");
    GameObject* hostage = Hostage(wave, Vec3(0, 0, 14));
    GameObject* guardA = Place(wave, "prefabs/enemies/rifle.json", Vec3(-3, 0, 10));
    GameObject* guardB = Place(wave, "prefabs/enemies/boss.json", Vec3(3, 0, 10));
    wave->SetActive(true);
    // The hostage is gone at the end of its run, so this reference is what later tells whether it
    // still exists; the raw pointer may be followed only while it holds.
    engine::Ref<GameObject> ref = hostage;
    auto* escape = hostage->GetComponent<PrisonersEscape>();
    Run(0.5);
    ASSERT_EQ(escape->captors.size(), 2u) << "the two enemies beside it, not itself";

    Kill(guardA);
    Run(2);
    EXPECT_FALSE(escape->Freed()) << "one captor still stands";
    Kill(guardB);
    ASSERT_EQ(guardB->GetComponent<game::BossAI>()->State(), game::BossAI::AIState::Dead);
    Run(0.3);
    EXPECT_FALSE(Running(hostage)) << "a moment passes before it runs";
    // Together with the 0.3 s before it, this puts the start of the run between 0.3 s and 0.6 s
    // after the boss's death.
    Run(0.3);
    ASSERT_TRUE(Running(hostage));
    const Vec3 start = hostage->transform().position();
    Run(2);
    ASSERT_TRUE(ref);
    EXPECT_GT(glm::length(hostage->transform().position() - start), 2.0f) << "it runs on the mesh";
    Run(1.6);
    EXPECT_TRUE(ref) << "still running 3.7 s in";
    // Since the last death 0.6 + 2 + 1.6 = 4.2 s have passed, and this makes it 4.7 s. With the
    // run starting about 0.5 s after the death, the two checks lie at 3.7 s and 4.2 s, on either
    // side of the 4 s limit.
    Run(0.5);
    EXPECT_FALSE(ref) << "gone 4 s after the run began";
}

TEST_F(HostageArena, ItIsFreedOnlyWhenItsCaptorsAreReallyDead) {
    struct Case {
        const char* what;
        bool withCaptors;   // a wave root elsewhere is listed
        bool waveBegins;    // that wave starts
        bool captorsKilled;
        bool freed;
    };
    for (const Case& c : {Case{"the listed wave has not begun", true, false, false, false},
                          Case{"the listed wave has begun, its enemy alive", true, true, false, false},
                          Case{"the listed wave's enemy killed", true, true, true, true},
                          Case{"nobody holds it", false, false, false, false}}) {
        // The guards have their own root and the hostage has none, so the hostage is tied to them
        // only where the case lists that root as its captor.
        GameObject* guards = MakeWave("Guards");
        GameObject* guard = Place(guards, "prefabs/enemies/rifle.json", Vec3(0, 0, 20));
        GameObject* hostage = Hostage(nullptr, Vec3(4, 0, 14));
        auto* escape = hostage->GetComponent<PrisonersEscape>();
        // The list names the wave root and not the enemy below it, so the outcome has to follow
        // from the enemies under the root. An inactive root must not pass for a defeated one.
        if (c.withCaptors) escape->captors = {guards};
        Run(0.2);
        if (c.waveBegins) guards->SetActive(true);
        Run(0.2);
        if (c.captorsKilled) Kill(guard);
        Run(1.5);
        EXPECT_EQ(escape->Freed(), c.freed) << c.what;
        EXPECT_EQ(Running(hostage), c.freed) << c.what;
        // The cases share one arena, so both groups go before the next case, which would otherwise
        // begin with an earlier guard or hostage still present.
        e->Destroy(guards);
        e->Destroy(hostage);
        Run(0.1);
    }
}

TEST_F(HostageArena, ItRunsForTheEscapePointItIsGiven) {
    struct Case {
        const char* what;
        bool scenePoint;
        bool pathPoints;
        Vec3 destination;
    };
    const Vec3 at(0, 0, 14);
    // The first case sets both kinds of target and expects the escape point, which fixes the
    // precedence. In the last, 8 units behind a hostage at z 14 that faces the guard is (0, 0,
    // 22).
    for (const Case& c : {Case{"its own escape point", true, true, Vec3(-10, 0, 16)},
                          Case{"the last of its path points", false, true, Vec3(10, 0, 20)},
                          Case{"nothing given: straight back", false, false, at + Vec3(0, 0, 8)}}) {
        GameObject* wave = MakeWave("Wave");
        GameObject* hostage = Hostage(wave, at);
        GameObject* guard = Place(wave, "prefabs/enemies/rifle.json", Vec3(0, 0, 10));
        // Created in each case but assigned only in the first, so the others also show that a
        // point merely lying in the scene isn't picked up.
        GameObject* own = Point("Exit", Vec3(-10, 0, 16));
        if (c.scenePoint) hostage->GetComponent<Prisoners>()->escapePoint = own;
        if (c.pathPoints)
            hostage->GetComponent<PrisonersEscape>()->pathPoints = {Point("P1", Vec3(5, 0, 20)),
                                                                     Point("P2", Vec3(10, 0, 20))};
        wave->SetActive(true);
        Run(0.2);
        Kill(guard);
        Run(0.7);
        auto* agent = hostage->GetComponent<engine::NavMeshAgent>();
        EXPECT_LT(glm::length(agent->destination() - c.destination), 0.3f)
            << c.what << ": heads for " << agent->destination().x << ", " << agent->destination().z;
        e->Destroy(wave);
        Run(0.1);
    }
}

// ---- in the campaign, through the host ----

TEST(HostagesInTheCampaign, TheyStandAmongTheirCaptorsUncountedAndEscapeWhenTheWaveFalls) {
    // The cellblock (level index 5) holds two hostages in its second wave.
    engine::Json sc = {{"prefs", {{"StartCutScene", 6676}, {"tutorialFirstStep", 1}, {"UnlockedLevels", 5}}},
                       {"start_scene", "Level"}};
    std::string error;
    auto run = testsupport::StartScenario(sc, "hostages.json", &error);
    ASSERT_TRUE(run) << error;
    engine::Engine& e = run->engine();
    // Searches the trace from its beginning, so an event that has occurred once keeps being found.
    // The default values let records without these keys pass by.
    auto designed = [&](const std::string& name) {
        for (const auto& r : e.trace().Records())
            if (r.value("kind", "") == "design" && r.value("name", "") == name) return true;
        return false;
    };
    // Tests the condition before each frame and stops as soon as it holds. Running out of time
    // isn't a failure here, so callers check the outcome again afterwards.
    auto frames = [&](double seconds, const std::function<bool()>& until) {
        for (int i = 0; i < static_cast<int>(seconds * run->fps()) && !until(); ++i) run->Frame();
    };
    auto live = [&] {
        std::vector<Prisoners*> out;
        for (Prisoners* p : e.FindObjectsOfType<Prisoners>())
            if (p->gameObject().activeInHierarchy()) out.push_back(p);
        return out;
    };

    frames(60, [&] { return designed("MainMenu:Play:Level6:Wave2:Begin"); });
    ASSERT_TRUE(designed("MainMenu:Play:Level6:Wave2:Begin"));
    run->Frame();
    std::vector<engine::Ref<GameObject>> hostages;
    for (Prisoners* p : live()) hostages.emplace_back(&p->gameObject());
    ASSERT_EQ(hostages.size(), 2u) << "they appear with their wave";
    for (auto& h : hostages) {
        const auto& captors = h->GetComponent<PrisonersEscape>()->captors;
        EXPECT_FALSE(captors.empty()) << "held by the enemies of its wave";
        for (const auto& c : captors) EXPECT_FALSE(c->GetComponent<Prisoners>()) << "and not by a fellow hostage";
    }

    frames(60, [&] { return designed("MainMenu:Play:Level6:Wave2:End"); });
    ASSERT_TRUE(designed("MainMenu:Play:Level6:Wave2:End")) << "the wave ends on its enemies alone";
    for (auto& h : hostages) ASSERT_TRUE(h) << "still there as the wave ends";
    // The escape runs in game time, slowed while the wave's end is.
    auto all = [&](const std::function<bool(GameObject*)>& test) {
        for (auto& h : hostages)
            if (!h || !test(h.get())) return false;
        return true;
    };
    // The next check needs both hostages alive and running, so the wait stops on the first frame
    // that finds them so.
    frames(5, [&] { return all([](GameObject* h) { return Running(h); }); });
    EXPECT_TRUE(all([](GameObject* h) { return h->GetComponent<PrisonersEscape>()->Freed() && Running(h); }))
        << "both freed and running";
    frames(15, [&] { return !hostages[0] && !hostages[1]; });
    for (auto& h : hostages) EXPECT_FALSE(h) << "gone after their escape";
    EXPECT_FALSE(designed("MainMenu:Play:Level6:Fail"));
}

}  // namespace
}  // namespace enemytest
