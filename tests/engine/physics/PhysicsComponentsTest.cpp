#include "engine/physics/Physics.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr double kFrame = 0.02;

/// Records the physics callbacks its object receives, with the other object's name.
class ContactLog : public Component {
public:
    std::vector<std::string> log;
    void OnTriggerEnter(Collider& other) override { log.push_back("enter " + other.gameObject().name); }
    void OnTriggerExit(Collider& other) override { log.push_back("exit " + other.gameObject().name); }
    void OnCollisionEnter(const Collision& c) override {
        log.push_back("collision " + c.gameObject->name);
        normal = c.normal;
    }
    Vec3 normal{0.0f};
};

const char* kScene = R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "Zone", "position": [0, 3, 0], "layer": 8, "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [4, 1, 4]}, {"type": "ContactLog"}]},
  {"name": "Ball", "position": [0, 6, 0], "components": [
    {"type": "SphereCollider", "radius": 0.25}, {"type": "Rigidbody", "mass": 2}, {"type": "ContactLog"}]},
  {"name": "Pillar", "position": [5, 1, 0], "scale": [1, 2, 1], "components": [
    {"type": "CapsuleCollider", "radius": 0.5, "height": 1, "center": [0, 0.5, 0]}]},
  {"name": "Rock", "position": [-5, 0.5, 0], "components": [
    {"type": "MeshCollider", "points": [[-0.5,-0.5,-0.5],[0.5,-0.5,-0.5],[0,0.5,0],[0,-0.5,0.5]]}]},
  {"name": "Broken Crate", "position": [9, 0, 9], "components": [{"type": "BoxCollider", "size": [1, 0, 1]}]}
]})";

class PhysicsSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsole(false);
        RegisterPhysicsTypes();
        RegisterComponent<ContactLog>("ContactLog");
        content = std::filesystem::temp_directory_path() / ("qm-physics-scene-" + std::to_string(::getpid()));
        std::filesystem::create_directories(content / "scenes");
        std::ofstream(content / "scenes" / "level.json") << kScene;
        engine = std::make_unique<Engine>(EngineOptions{content});
        engine->trace().KeepInMemory(true);
        physics = &engine->AddSubsystem<PhysicsSystem>(*engine);
        engine->SetBuildList({{"level", "scenes/level.json"}});
        const auto problems = engine->LoadSceneNow(0);
        ASSERT_TRUE(problems.empty()) << problems.front();
    }
    void TearDown() override {
        engine.reset();
        std::filesystem::remove_all(content);
    }
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) engine->Tick(kFrame);
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const Json& r : engine->trace().Records())
            if (r["kind"] == "log" && r["level"] == "error") out.push_back(r["text"]);
        return out;
    }
    GameObject& Object(const std::string& name) { return *engine->Find(name); }

    std::filesystem::path content;
    std::unique_ptr<Engine> engine;
    PhysicsSystem* physics = nullptr;
};

TEST_F(PhysicsSceneTest, BallFallsThroughZoneOntoFloorRaisingCallbacksOnBothSides) {
    Run(3.0);
    auto* ball = Object("Ball").GetComponent<ContactLog>();
    auto* zone = Object("Zone").GetComponent<ContactLog>();
    EXPECT_THAT(ball->log, ElementsAre("enter Zone", "exit Zone", "collision Floor"));
    EXPECT_THAT(zone->log, ElementsAre("enter Ball", "exit Ball"));
    EXPECT_NEAR(ball->normal.y, 1.0f, 0.05f);  // on the floor, towards the ball
    EXPECT_NEAR(Object("Ball").transform().position().y, 0.25f, 0.05f);  // written back
}

TEST_F(PhysicsSceneTest, DegenerateSizeIsReportedWithTheObjectAndLeftOut) {
    EXPECT_THAT(Errors(), ElementsAre(HasSubstr("BoxCollider on \"Broken Crate\": box half extents must be positive")));
    EXPECT_FALSE(Object("Broken Crate").GetComponent<BoxCollider>()->handle().IsSet());
    EXPECT_TRUE(Physics::OverlapSphere(*engine, {9, 0.3f, 9}, 0.2f).empty());
}

TEST_F(PhysicsSceneTest, QueriesAnswerInEngineTermsWithScaleCentreAndLayers) {
    // Pillar: capsule of height 1 scaled ×2 (2 m tall), centre 0.5 up (1 m after scale): spans y 1..3.
    auto hit = Physics::Raycast(*engine, {5, 10, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject(), &Object("Pillar"));
    EXPECT_NEAR(hit->point.y, 3.0f, 0.01f);
    auto rock = Physics::Raycast(*engine, {-5, 5, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(rock);
    EXPECT_EQ(rock->gameObject(), &Object("Rock"));

    // Zone is layer 8; excluding it from the mask lets the ray reach the floor.
    const std::uint32_t notZone = ~(1u << 8);
    EXPECT_EQ(Physics::Raycast(*engine, {0, 5, 0}, {0, -1, 0}, 20)->gameObject(), &Object("Zone"));
    EXPECT_EQ(Physics::Raycast(*engine, {0, 5, 0}, {0, -1, 0}, 20, notZone)->gameObject(), &Object("Floor"));
    EXPECT_EQ(Physics::Raycast(*engine, {0, 5, 0}, {0, -1, 0}, 20, kAllLayers, false)->gameObject(), &Object("Floor"));
    // A dynamic body moved by code is taken from its transform in the next fixed step.
    Object("Ball").transform().SetPosition({0, 4.5f, 0});
    Run(kFrame);
    EXPECT_EQ(Physics::Raycast(*engine, {0, 5, 0}, {0, -1, 0}, 20)->gameObject(), &Object("Ball"));

    std::vector<Collider*> around = Physics::OverlapSphere(*engine, {0, 2.6f, 0}, 0.5f);
    ASSERT_EQ(around.size(), 1u);
    EXPECT_EQ(&around[0]->gameObject(), &Object("Zone"));
    EXPECT_NEAR(around[0]->ClosestPoint({0, 10, 0}).y, 3.5f, 1e-3f);
}

// A collider under parents is skipped while nothing above it changes; a change at any level
// (its own or a parent's values, a new parent, a parent gaining a parent) must still reach
// the world by the next step.
TEST_F(PhysicsSceneTest, NestedCollidersFollowAChangeAnywhereAboveThem) {
    GameObject* top = engine->CreateObject("Top");
    GameObject* mid = engine->CreateObject("Mid", &top->transform());
    GameObject* box = engine->CreateObject("Nested Box", &mid->transform());
    box->AddComponent<BoxCollider>();
    GameObject* other = engine->CreateObject("Other");
    GameObject* above = engine->CreateObject("Above");
    top->transform().SetLocalPosition({-12, 0.5f, 12});
    Run(kFrame * 3);  // synced, then steps with nothing changed

    struct Case {
        const char* what;
        std::function<void()> change;
        Vec3 expect;  // the box's centre in the world afterwards
    };
    const std::vector<Case> cases = {
        {"own position", [&] { box->transform().SetLocalPosition({1, 0, 0}); }, {-11, 0.5f, 12}},
        {"parent position", [&] { mid->transform().SetLocalPosition({0, 0, -2}); }, {-11, 0.5f, 10}},
        {"top rotation",
         [&] { top->transform().SetLocalRotation(EulerDegrees({0, 180, 0})); }, {-13, 0.5f, 14}},
        {"parent scale", [&] { mid->transform().SetLocalScale(Vec3(2)); }, {-14, 0.5f, 14}},
        {"new parent",
         [&] {
             other->transform().SetLocalPosition({12, 0.5f, -12});
             mid->transform().SetParent(&other->transform(), false);
         },
         {14, 0.5f, -14}},
        {"a parent for the top",
         [&] {
             above->transform().SetLocalPosition({0, 0, 3});
             other->transform().SetParent(&above->transform(), false);
         },
         {14, 0.5f, -11}},
    };
    for (const Case& c : cases) {
        c.change();
        Run(kFrame);
        for (const Vec3& d : {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)}) {
            // From 0.2 m outside the box's largest extent, straight at its centre.
            auto hit = Physics::Raycast(*engine, c.expect + d * 3.0f, -d, 5);
            ASSERT_TRUE(hit) << c.what;
            EXPECT_EQ(hit->gameObject(), box) << c.what;
            const float half = glm::dot(glm::abs(d), Vec3(box->transform().lossyScale())) * 0.5f;
            EXPECT_NEAR(glm::dot(hit->point - c.expect, d), half, 1e-3f) << c.what;
        }
        Run(kFrame * 2);  // unchanged steps leave it where it is
        auto again = Physics::Raycast(*engine, c.expect + Vec3(0, 3, 0), {0, -1, 0}, 5);
        ASSERT_TRUE(again) << c.what;
        EXPECT_EQ(again->gameObject(), box) << c.what;
    }
}

// Deep chains (a bone under a rig under a carrier...) are followed like short ones, and a
// static collider moved by world setters or by a tween-like run of local writes lands too.
TEST_F(PhysicsSceneTest, DeepAndDirectlyMovedStaticCollidersReachTheWorld) {
    GameObject* top = engine->CreateObject("Chain 0");
    GameObject* link = top;
    for (int i = 1; i < 9; ++i) link = engine->CreateObject("Chain " + std::to_string(i), &link->transform());
    link->AddComponent<BoxCollider>();
    GameObject* wall = engine->CreateObject("Loose Wall");
    wall->AddComponent<BoxCollider>();
    top->transform().SetLocalPosition({-12, 0.5f, 12});
    wall->transform().SetPosition({12, 0.5f, 12});
    Run(kFrame * 3);

    struct Case {
        const char* what;
        std::function<void()> change;
        GameObject* target;
        Vec3 expect;
    };
    const std::vector<Case> cases = {
        {"deep chain's top moved", [&] { top->transform().SetLocalPosition({-12, 0.5f, 8}); }, link, {-12, 0.5f, 8}},
        {"deep chain's middle moved",
         [&] { top->transform().GetChild(0)->GetChild(0)->SetLocalPosition({2, 0, 0}); }, link, {-10, 0.5f, 8}},
        {"static moved in world space", [&] { wall->transform().SetPosition({8, 0.5f, 12}); }, wall, {8, 0.5f, 12}},
        {"static moved in steps",
         [&] {
             for (int i = 1; i <= 4; ++i) wall->transform().SetLocalPosition({8, 0.5f, 12.0f - static_cast<float>(i)});
         },
         wall, {8, 0.5f, 8}},
    };
    for (const Case& c : cases) {
        c.change();
        Run(kFrame);
        auto hit = Physics::Raycast(*engine, c.expect + Vec3(0, 3, 0), {0, -1, 0}, 5);
        ASSERT_TRUE(hit) << c.what;
        EXPECT_EQ(hit->gameObject(), c.target) << c.what;
        EXPECT_NEAR(hit->point.y, c.expect.y + 0.5f, 1e-3f) << c.what;
    }
}

// A resting body sleeps and is not read back; moving its transform, or a force, wakes it and
// its pose flows back again.
TEST_F(PhysicsSceneTest, ASleepingBodyWakesWhenMovedOrPushed) {
    GameObject& ball = Object("Ball");
    auto* sphere = ball.GetComponent<SphereCollider>();
    ball.transform().SetPosition({-8, 2, -8});  // off the trigger zone, onto the bare floor
    Run(5.0);
    ASSERT_TRUE(physics->world().IsAsleep(sphere->handle()));
    EXPECT_NEAR(ball.transform().position().y, 0.25f, 1e-2f);

    ball.transform().SetPosition({-8, 4, -7});
    Run(kFrame);
    EXPECT_FALSE(physics->world().IsAsleep(sphere->handle()));
    EXPECT_NEAR(ball.transform().position().y, 4.0f, 0.05f) << "moved by code, not snapped back";
    EXPECT_NEAR(ball.transform().position().z, -7.0f, 1e-3f);
    Run(3.0);
    EXPECT_NEAR(ball.transform().position().y, 0.25f, 1e-2f) << "fell again";

    Run(5.0);
    ASSERT_TRUE(physics->world().IsAsleep(sphere->handle()));
    ball.GetComponent<Rigidbody>()->AddForce({0, 0, 500}, ForceMode::Impulse);
    Run(0.2);
    EXPECT_GT(ball.transform().position().z, -6.0f) << "pushed along the floor";
}

TEST_F(PhysicsSceneTest, LayerMaskByNameReportsUnknownNamesWithTheCaller) {
    engine->SetLayerName(8, "Enemy");
    std::string error;
    std::uint32_t mask = Physics::LayerMask(*engine, {"Default", "Enemy", "Enemies"}, "EnemyManager on \"Level\"", &error);
    EXPECT_EQ(mask, (1u << 0) | (1u << 8));
    EXPECT_EQ(error, "EnemyManager on \"Level\": unknown layer \"Enemies\"");
}

TEST_F(PhysicsSceneTest, RemovingTheRigidbodyLeavesAStaticCollider) {
    Run(0.2);
    GameObject& ball = Object("Ball");
    engine->Destroy(ball.GetComponent<Rigidbody>());
    Run(kFrame);  // the body goes at the end of this frame
    const float y = ball.transform().position().y;
    Run(0.5);
    EXPECT_FLOAT_EQ(ball.transform().position().y, y);
    EXPECT_FALSE(physics->world().HasBody(ball.GetComponent<SphereCollider>()->handle()));
}

TEST_F(PhysicsSceneTest, ColliderGrowingFromZeroScaleJoinsTheWorld) {
    // A pop-in: the object starts at scale 0 and a tween grows it.
    GameObject* crate = engine->CreateObject("Pop Crate");
    crate->transform().SetPosition({-9, 0.5f, -9});
    crate->transform().SetLocalScale(Vec3(0.0f));
    auto* box = crate->AddComponent<BoxCollider>();
    Run(kFrame);
    EXPECT_FALSE(box->handle().IsSet());
    crate->transform().SetLocalScale(Vec3(1.0f));
    Run(kFrame);
    auto hit = Physics::Raycast(*engine, {-9, 5, -9}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject(), crate);
    const std::size_t errors = Errors().size();
    Run(0.2);
    EXPECT_EQ(Errors().size(), errors) << "a collider left out is reported once, not every step";
}

TEST_F(PhysicsSceneTest, SizesWrittenAfterTheColliderJoinedReachTheWorld) {
    // Code that adds a collider to a live object and then sizes it, in the same frame.
    GameObject* wall = engine->CreateObject("Wall");
    wall->transform().SetPosition({-9, 0.5f, 0});
    auto* box = wall->AddComponent<BoxCollider>();
    box->size = {1, 1, 8};
    GameObject* post = engine->CreateObject("Post");
    post->transform().SetPosition({9, 0.5f, -6});
    auto* sphere = post->AddComponent<SphereCollider>();
    sphere->radius = 2;
    Run(kFrame);
    auto wallHit = Physics::Raycast(*engine, {-9, 5, 3}, {0, -1, 0}, 20);
    ASSERT_TRUE(wallHit) << "the wall is still a 1 m cube";
    EXPECT_EQ(wallHit->gameObject(), wall);
    auto postHit = Physics::Raycast(*engine, {10.5f, 5, -6}, {0, -1, 0}, 20);
    ASSERT_TRUE(postHit) << "the post still has its first radius";
    EXPECT_EQ(postHit->gameObject(), post);
}

// Fields written while the object stays put reach the world at the next step: the transform's
// notice covers moves only.
TEST_F(PhysicsSceneTest, FieldsWrittenWithoutAMoveReachTheWorld) {
    GameObject* post = engine->CreateObject("Post");
    post->transform().SetPosition({-9, 0.5f, 9});
    auto* box = post->AddComponent<BoxCollider>();
    Run(kFrame * 3);
    const Vec3 above{-9, 5, 9};
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> holds;
    };
    const std::vector<Case> cases = {
        {"trigger flag", [&] { box->isTrigger = true; },
         [&] {
             auto hit = Physics::Raycast(*engine, above, {0, -1, 0}, 20, kAllLayers, false);
             return hit && hit->gameObject() == &Object("Floor");
         }},
        {"layer", [&] { box->isTrigger = false; post->layer = 9; },
         [&] {
             auto all = Physics::Raycast(*engine, above, {0, -1, 0}, 20);
             auto notNine = Physics::Raycast(*engine, above, {0, -1, 0}, 20, ~(1u << 9));
             return all && all->gameObject() == post && notNine && notNine->gameObject() == &Object("Floor");
         }},
        {"centre", [&] { box->center = {0, 0, -3}; },
         [&] {
             auto moved = Physics::Raycast(*engine, above + Vec3(0, 0, -3), {0, -1, 0}, 20);
             auto left = Physics::Raycast(*engine, above, {0, -1, 0}, 20);
             return moved && moved->gameObject() == post && left && left->gameObject() == &Object("Floor");
         }},
    };
    for (const Case& c : cases) {
        c.change();
        Run(kFrame);
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

// A body writes its pose back to its transform each step; a second collider on the same object
// (static, following the transform) must still hear of that move.
TEST_F(PhysicsSceneTest, ASecondColliderOnABodyFollowsItsFall) {
    GameObject* crate = engine->CreateObject("Falling Crate");
    crate->transform().SetPosition({-8, 3, -8});
    crate->AddComponent<SphereCollider>()->radius = 0.25f;
    crate->AddComponent<Rigidbody>();
    auto* handle = crate->AddComponent<BoxCollider>();
    handle->isTrigger = true;
    handle->size = Vec3(0.5f);
    handle->center = {2, 0, 0};
    Run(2.0);
    ASSERT_NEAR(crate->transform().position().y, 0.25f, 0.02f);
    auto hit = Physics::Raycast(*engine, {-6, 5, -8}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject(), crate);
    EXPECT_NEAR(hit->point.y, 0.5f, 0.03f);
}

// Colliders leaving in the middle of things (destroyed after a move, disabled and moved) leave
// the others' syncing intact, and one enabled again joins where its object is then.
TEST_F(PhysicsSceneTest, CollidersLeavingAndReturningKeepTheOthersInStep) {
    std::vector<GameObject*> posts;
    for (int i = 0; i < 4; ++i) {
        GameObject* post = engine->CreateObject("Post " + std::to_string(i));
        post->transform().SetPosition({-9.0f + 2.0f * static_cast<float>(i), 0.5f, 6});
        post->AddComponent<BoxCollider>();
        posts.push_back(post);
    }
    Run(kFrame * 2);
    auto at = [&](float x, float z) {
        auto hit = Physics::Raycast(*engine, {x, 5, z}, {0, -1, 0}, 20);
        return hit ? hit->gameObject() : nullptr;
    };
    for (GameObject* post : posts) post->transform().SetPosition(post->transform().position() + Vec3(0, 0, 2));
    engine->Destroy(posts[1]);
    posts[2]->SetActive(false);
    Run(kFrame);
    EXPECT_EQ(at(-9, 8), posts[0]);
    EXPECT_EQ(at(-7, 8), &Object("Floor")) << "destroyed";
    EXPECT_EQ(at(-5, 8), &Object("Floor")) << "disabled";
    EXPECT_EQ(at(-3, 8), posts[3]);

    posts[2]->transform().SetPosition({-5, 0.5f, 3});
    Run(kFrame);
    posts[2]->SetActive(true);
    posts[3]->transform().SetPosition({-3, 0.5f, 3});
    Run(kFrame);
    EXPECT_EQ(at(-5, 3), posts[2]);
    EXPECT_EQ(at(-3, 3), posts[3]);
    posts[2]->transform().SetPosition({-5, 0.5f, 1});
    Run(kFrame);
    EXPECT_EQ(at(-5, 1), posts[2]) << "moves are heard again after it came back";
}

// Destroying one makes another, so a world's teardown ends with objects it frees without
// destroying them.
class RespawnOnDestroy : public Component {
public:
    void OnDestroy() override {
        GameObject* next = engine().CreateObject("Respawned");
        next->AddComponent<BoxCollider>();
        next->AddComponent<RespawnOnDestroy>();
    }
};

TEST(PhysicsTeardown, CollidersFreedAtTheEndOfAWorldLeaveItsSystemFirst) {
    Log::SetConsole(false);
    RegisterPhysicsTypes();
    auto engine = std::make_unique<Engine>();
    engine->AddSubsystem<PhysicsSystem>(*engine);
    GameObject* first = engine->CreateObject("First");
    first->AddComponent<BoxCollider>();
    first->AddComponent<RespawnOnDestroy>();
    engine->Tick(kFrame);
    engine.reset();  // the system must not touch the freed colliders (checked under ASan)
}

}  // namespace
}  // namespace engine
