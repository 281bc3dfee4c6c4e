// The navigation subsystem and NavMeshAgent in a loaded scene, driven frame by frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/navigation/Navigation.h"

namespace engine {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// Walks to `target` from Start and notes arrival the way the game's enemies test it.
class TestPatrol : public Component {
public:
    Vec3 target{0};
    bool accepted = false;
    bool pendingAfterRequest = false;
    // Stays -1 until the first arrival and is not overwritten after it.
    std::int64_t arrivedFrame = -1;

    // Notes the pending state straight after the request. By the time a test regains control the
    // navigation step of the same frame has computed the path, so the state could not be seen from
    // outside.
    void Start() override {
        agent = GetComponent<NavMeshAgent>();
        accepted = agent->SetDestination(target);
        pendingAfterRequest = agent->pathPending();
    }
    void Update() override {
        // The pending check comes first because a distance means arrival only once the path is
        // known.
        if (arrivedFrame < 0 && !agent->pathPending() && agent->remainingDistance() < 0.5f) {
            arrivedFrame = engine().time().frameCount;
        }
    }
    NavMeshAgent* agent = nullptr;
};

// Makes the field settable from scene JSON; kLevel uses it to send the enemy to (0, 0, 5).
void Describe(TypeBuilder<TestPatrol>& b) { b.Field("target", &TestPatrol::target); }

// The floor's top is at y = 0 and reaches 10 m from the origin in x and z. The wall fills x -6 to
// 6 and z -0.5 to 0.5, right between the enemy at z = -5 and its target at z = 5. The second agent
// stands at (50, 0, 50), far off the floor.
const char* kLevel = R"({"objects": [
  {"name": "Floor", "position": [0, -0.1, 0], "components": [{"type": "NavMeshBox", "size": [20, 0.2, 20]}]},
  {"name": "Wall", "position": [0, 1, 0], "components": [{"type": "NavMeshBox", "size": [12, 2, 1]}]},
  {"name": "Wave 1", "children": [
    {"name": "Enemy", "position": [0, 0, -5], "components": [
      {"type": "NavMeshAgent", "speed": 3.5, "acceleration": 8, "angularSpeed": 120},
      {"type": "TestPatrol", "target": [0, 0, 5]}]}]},
  {"name": "Lost Enemy", "position": [50, 0, 50], "components": [{"type": "NavMeshAgent"}]}
]})";

// Writes a scene to a temporary content folder, loads it into a fresh engine with navigation
// added, and steps it frame by frame.
class NavigationSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsole(false);
        RegisterNavigationTypes();
        RegisterComponent<TestPatrol>("TestPatrol");
        // The process id keeps test processes that run side by side out of each other's folder.
        content = std::filesystem::temp_directory_path() / ("qm-nav-scene-" + std::to_string(::getpid()));
        std::filesystem::create_directories(content / "scenes");
    }
    void TearDown() override {
        // The engine goes before the folder it was given as content.
        engine.reset();
        std::filesystem::remove_all(content);
    }
    // May be called again within a test: the new engine replaces the old one and nav is pointed at
    // the new subsystem. Pointers to objects from an earlier load are dead after that.
    void Load(const std::string& sceneJson) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the engine reads it.
        std::ofstream(content / "scenes" / "level.json") << sceneJson;
        engine = std::make_unique<Engine>(EngineOptions{content});
        engine->trace().KeepInMemory(true);
        // Added before the load, since the tests expect a mesh, or an error, as soon as the load
        // returns.
        nav = &engine->AddSubsystem<NavigationSystem>(*engine);
        engine->SetBuildList({{"level", "scenes/level.json"}});
        const auto problems = engine->LoadSceneNow(0);
        // Problems with building the mesh do not show up here; they reach the tests through
        // lastError and the log.
        ASSERT_TRUE(problems.empty()) << problems.front();
    }
    // Ticks until the summed time reaches the request. Rounding may cost a frame more, so callers
    // leave room in their limits.
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) engine->Tick(kFrame);
    }
    // Both texts have to occur in the same log record, which ties a message to the object or scene
    // it names.
    bool Logged(const std::string& a, const std::string& b) const {
        for (const Json& r : engine->trace().Records()) {
            if (r["kind"] != "log") continue;
            const std::string text = r["text"];
            if (text.find(a) != std::string::npos && text.find(b) != std::string::npos) return true;
        }
        return false;
    }
    std::filesystem::path content;
    std::unique_ptr<Engine> engine;
    NavigationSystem* nav = nullptr;
};

TEST_F(NavigationSceneTest, EnemyWalksAroundWallToItsDestination) {
    Load(kLevel);
    ASSERT_NE(nav->mesh(), nullptr) << nav->lastError();
    GameObject* enemy = engine->Find("Wave 1/Enemy");
    ASSERT_NE(enemy, nullptr);
    auto* patrol = enemy->GetComponent<TestPatrol>();
    auto* agent = enemy->GetComponent<NavMeshAgent>();

    engine->Tick(kFrame);  // Start asks for the path; the navigation step computes it
    EXPECT_TRUE(patrol->accepted);
    EXPECT_TRUE(patrol->pendingAfterRequest);
    EXPECT_FALSE(agent->pathPending());
    // The straight line is 10 m, so a figure above 14 shows the distance is measured along the way
    // round.
    EXPECT_GT(agent->remainingDistance(), 14.0f);

    bool turned = false;
    // 600 frames are 10 s, while about 16 m at 3.5 m/s take near 5 s.
    for (int i = 0; i < 600 && patrol->arrivedFrame < 0; ++i) {
        engine->Tick(kFrame);
        const Vec3 p = enemy->transform().position();
        ASSERT_FALSE(std::abs(p.x) < 6.0f && std::abs(p.z) < 0.5f) << "walked through the wall";
        // A sideways part above 0.5 means facing more than 30 degrees away from the z axis, for a
        // level heading.
        if (std::abs(enemy->transform().forward().x) > 0.5f) turned = true;
    }
    ASSERT_GE(patrol->arrivedFrame, 0) << "never arrived";
    EXPECT_TRUE(turned);  // it faced sideways to go round the wall
    const Vec3 p = enemy->transform().position();
    EXPECT_LT(glm::distance(Vec2(p.x, p.z), Vec2(0, 5)), 0.5f);

    bool traced = false;
    // The kind is tested first, so the polygon count is read from mesh records alone.
    for (const Json& r : engine->trace().Records()) traced |= r["kind"] == "navmesh" && r["polygons"] > 0;
    EXPECT_TRUE(traced);
}

TEST_F(NavigationSceneTest, AgentOffTheMeshIsReportedByNameAndNeverLooksArrived) {
    Load(kLevel);
    EXPECT_TRUE(Logged("\"Lost Enemy\"", "not on the navigation mesh"));
    auto* lost = engine->Find("Lost Enemy")->GetComponent<NavMeshAgent>();
    EXPECT_FALSE(lost->isOnNavMesh());
    EXPECT_FALSE(lost->SetDestination(Vec3(0, 0, 5)));
    EXPECT_FALSE(lost->pathPending());
    // With no path pending, a distance of 0 would pass the usual arrival test. Infinity keeps it
    // false.
    EXPECT_TRUE(std::isinf(lost->remainingDistance()));
    Run(0.2);
    // Compared exactly: the system must not move an object whose agent has no place on the mesh.
    EXPECT_EQ(engine->Find("Lost Enemy")->transform().position(), Vec3(50, 0, 50));

    // Warping onto the mesh recovers it.
    EXPECT_TRUE(lost->Warp(Vec3(8, 0, 8)));
    EXPECT_TRUE(lost->isOnNavMesh());
    EXPECT_TRUE(lost->SetDestination(Vec3(8, 0, -8)));
}

TEST_F(NavigationSceneTest, FieldsStopAndDisableTakeEffect) {
    Load(kLevel);
    GameObject* enemy = engine->Find("Wave 1/Enemy");
    auto* agent = enemy->GetComponent<NavMeshAgent>();
    // At 8 m/s² the agent reaches 3.5 m/s in about 0.44 s, so it is in full walk after a second.
    Run(1.0);
    ASSERT_GT(glm::length(agent->velocity()), 1.0f);

    agent->SetIsStopped(true);
    // Braking from 3.5 m/s also takes about 0.44 s. The position is noted once that is over, then
    // compared half a second later.
    Run(1.0);
    Vec3 held = enemy->transform().position();
    Run(0.5);
    EXPECT_LT(glm::distance(enemy->transform().position(), held), 0.01f);
    // Stopping keeps the path, which is why clearing the flag is enough to walk on with no new
    // destination.
    EXPECT_TRUE(agent->hasPath());
    agent->SetIsStopped(false);
    Run(0.5);
    EXPECT_GT(glm::distance(enemy->transform().position(), held), 0.3f);

    // A plain field and not a setter, so the system has to pick up the change while it runs.
    agent->speed = 0;  // as a dead enemy does
    Run(1.0);
    held = enemy->transform().position();
    Run(0.5);
    EXPECT_LT(glm::distance(enemy->transform().position(), held), 0.01f);

    // Disabled, the agent leaves the crowd and forgets its path; re-enabled it starts from here.
    agent->speed = 3.5f;
    agent->SetEnabled(false);
    EXPECT_FALSE(agent->SetDestination(Vec3(0, 0, 5)));
    // Moved while the agent is out of the crowd. On enabling, the agent must take this place and
    // not the one it left.
    enemy->transform().SetPosition(Vec3(-8, 0, -8));
    agent->SetEnabled(true);
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_LT(glm::distance(enemy->transform().position(), Vec3(-8, 0, -8)), 0.3f);
    EXPECT_FALSE(agent->hasPath());
}

// The patrol asks for its destination once, in Start. Arriving after the jump therefore shows that
// the agent kept the destination and found a new way to it.
TEST_F(NavigationSceneTest, MovingTheTransformTakesTheAgentAlongAndKeepsItsDestination) {
    Load(kLevel);
    GameObject* enemy = engine->Find("Wave 1/Enemy");
    auto* agent = enemy->GetComponent<NavMeshAgent>();
    auto* patrol = enemy->GetComponent<TestPatrol>();
    Run(0.5);
    enemy->transform().SetPosition(Vec3(8, 0, 3));  // now on the far side of the wall
    engine->Tick(kFrame);
    EXPECT_LT(glm::distance(Vec2(enemy->transform().position().x, enemy->transform().position().z), Vec2(8, 3)), 0.2f);
    // From (8, 3) to (0, 5) is about 8.2 m, some 2.5 s of walking.
    Run(4.0);
    EXPECT_GE(patrol->arrivedFrame, 0);
    EXPECT_LT(agent->remainingDistance(), 0.5f);
}

// An agent standing still is left alone by the system until something touches its transform;
// each way of touching it must still reach the agent.
TEST_F(NavigationSceneTest, AnAgentAtRestFollowsItsObjectMovedTurnedOrCarriedByItsParent) {
    enum class Touch { Move, MoveParent, Turn };
    for (Touch touch : {Touch::Move, Touch::MoveParent, Touch::Turn}) {
        // Names the round in failure messages by its number in the enum: 0 Move, 1 MoveParent, 2
        // Turn.
        SCOPED_TRACE(static_cast<int>(touch));
        Load(kLevel);
        GameObject* enemy = engine->Find("Wave 1/Enemy");
        auto* agent = enemy->GetComponent<NavMeshAgent>();
        Run(8.0);  // arrived at (0, 0, 5) and standing
        ASSERT_GE(enemy->GetComponent<TestPatrol>()->arrivedFrame, 0);
        Vec3 at = enemy->transform().position();
        if (touch == Touch::Move) enemy->transform().SetPosition(at + Vec3(3, 0, 0));
        if (touch == Touch::MoveParent) {
            Transform& wave = engine->Find("Wave 1")->transform();
            // This changes the enemy's world position while its own local one stays the same, so
            // watching the local value would miss it.
            wave.SetPosition(wave.position() + Vec3(3, 0, 0));
        }
        if (touch == Touch::Turn) enemy->transform().SetRotation(glm::angleAxis(glm::radians(90.0f), kUp));
        const Vec3 moved = enemy->transform().position();
        Run(0.5);
        // The object must stay where it was put and not be drawn back to the agent's old place.
        EXPECT_LT(glm::distance(enemy->transform().position(), moved), 0.05f);
        if (touch == Touch::Turn) {
            const Vec3 f = enemy->transform().forward();
            // Yaw is measured from +z towards +x, so a quarter turn about the up axis reads 90.
            EXPECT_NEAR(glm::degrees(std::atan2(f.x, f.z)), 90.0f, 0.5f);
        }
        // Walking again starts from where the object is, not from where the agent was.
        ASSERT_TRUE(agent->SetDestination(moved + Vec3(0, 0, -3)));
        // From rest at 8 m/s² this covers about 0.36 m, between the two limits below. Starting
        // from the old place, 3 m away in the moved rounds, would break the upper one.
        Run(0.3);
        EXPECT_LT(glm::distance(enemy->transform().position(), moved), 1.0f);
        EXPECT_GT(glm::distance(enemy->transform().position(), moved), 0.05f);
    }
}

// A cell size of 0 stops the mesh build but not the load: the scene comes up, the mesh stays null,
// and the reason is given with the scene's name.
TEST_F(NavigationSceneTest, BadBuildSettingsAreReportedWithTheScene) {
    Load(R"({"objects": [
      {"name": "Nav", "components": [{"type": "NavMeshSurface", "cellSize": 0}]},
      {"name": "Floor", "components": [{"type": "NavMeshBox", "size": [20, 0.2, 20]}]}
    ]})");
    EXPECT_EQ(nav->mesh(), nullptr);
    EXPECT_NE(nav->lastError().find("cellSize"), std::string::npos) << nav->lastError();
    EXPECT_TRUE(Logged("scene \"level\"", "cellSize must be > 0"));
    Run(0.1);  // frames go on without a mesh
}

TEST(NavigationSystemTest, MeshIsBuiltOnFirstNeedForObjectsMadeInCode) {
    Log::SetConsole(false);
    Engine engine;
    auto& nav = engine.AddSubsystem<NavigationSystem>(engine);
    GameObject* floor = engine.CreateObject("Floor");
    floor->transform().SetPosition(Vec3(0, -0.1f, 0));
    floor->AddComponent<NavMeshBox>()->size = Vec3(10, 0.2f, 10);
    GameObject* walker = engine.CreateObject("Walker");
    auto* agent = walker->AddComponent<NavMeshAgent>();
    // Adding the floor and the agent does not build anything yet; the request on the next line
    // does.
    EXPECT_EQ(nav.mesh(), nullptr);
    ASSERT_TRUE(agent->SetDestination(Vec3(3, 0, 3)));
    EXPECT_NE(nav.mesh(), nullptr);
    // 3 s for a walk of about 4.2 m, which leaves time to settle.
    for (int i = 0; i < 180; ++i) engine.Tick(kFrame);
    EXPECT_FALSE(agent->pathPending());
    // Exactly 0 and not merely small, because an agent that has settled reports no distance left.
    EXPECT_EQ(agent->remainingDistance(), 0.0f);
    EXPECT_LT(glm::distance(walker->transform().position(), agent->destination()), 0.06f);
}

}  // namespace
}  // namespace engine
