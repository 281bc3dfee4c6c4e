// Render data without a GPU: which camera renders, where world points land on screen, what a
// scene hands the renderer, the primitive meshes, the CPU particles and the procedural textures.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/render/Environment.h"
#include "engine/render/Mesh.h"
#include "engine/render/Render.h"
#include "engine/render/Textures.h"

namespace {

using namespace engine;

// Gives each test its own engine, with the render types registered before the body runs, and no
// window or GPU. Tests build objects and components by hand or from scene data, then ask the
// render layer what it would draw: the active camera, the resolved look, a projected point or the
// list of draw items. Nothing advances unless a test calls Tick, which ParticleTest below relies
// on to control time.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterRenderTypes(); }
    Engine e{{.contentDir = QM_CONTENT_DIR}};

    // Puts the camera on an object of its own, enabled at once, so the order of the calls is the
    // order that decides ties in depth. The engine keeps the component; the pointer is just for
    // the test.
    Camera* AddCamera(const char* name, float depth) {
        Camera* c = e.CreateObject(name)->AddComponent<Camera>();
        c->depth = depth;
        return c;
    }
};

TEST_F(RenderTest, HighestDepthCameraRendersAndLatestEnabledWinsTies) {
    EXPECT_EQ(FindActiveCamera(e), nullptr);
    Camera* main = AddCamera("Main", 0);
    Camera* bullet = AddCamera("Bullet", 0);
    // Enabled last but with the lowest depth, so it shows that depth is compared before recency.
    Camera* kill = AddCamera("Kill", -1);
    EXPECT_EQ(FindActiveCamera(e), bullet) << "equal depth: the one enabled last";
    bullet->SetEnabled(false);
    EXPECT_EQ(FindActiveCamera(e), main) << "disabling hands the view back";
    // Switching main off and on makes it the latest for a moment; bullet, enabled after it, must
    // then win the tie again.
    main->SetEnabled(false);
    main->SetEnabled(true);
    bullet->SetEnabled(true);
    EXPECT_EQ(FindActiveCamera(e), bullet);
    kill->depth = 5;
    EXPECT_EQ(FindActiveCamera(e), kill) << "higher depth wins regardless of order";
    // The component itself stays enabled here. An inactive object is enough to take its camera
    // out.
    kill->gameObject().SetActive(false);
    EXPECT_EQ(FindActiveCamera(e), bullet) << "a camera on an inactive object does not render";
}

TEST_F(RenderTest, TheLevelShownLastGivesTheLookAndWithoutOneTheLightAndCameraDo) {
    Camera* cam = AddCamera("Cam", 0);
    cam->backgroundColor = {0.1f, 0.2f, 0.9f, 1};
    cam->fogStart = 10;
    // Differs from both fog ends used further down, 160 and 90, so the value in the result tells
    // which source supplied it.
    cam->fogEnd = 20;
    Light* sun = e.CreateObject("Sun")->AddComponent<Light>();
    sun->direction = {0, -2, 0};
    sun->color = {1, 0.5f, 0.5f, 1};
    sun->intensity = 2;
    // Kept until the end of the test, where the look must return to it once both environments are
    // off.
    SceneLook plain = ResolveSceneLook(e, cam);
    EXPECT_EQ(plain.environment, nullptr);
    EXPECT_EQ(plain.skyTop, Vec3(0.1f, 0.2f, 0.9f)) << "the camera's background is the sky";
    EXPECT_EQ(plain.sunDirection, Vec3(0, -1, 0)) << "normalised";
    EXPECT_EQ(plain.sunColor, Vec3(2, 1, 1)) << "colour times intensity";
    EXPECT_EQ(plain.fogEnd, 20);

    // Two level roots, each with its environment: the one shown (enabled) last applies.
    GameObject* dock = e.CreateObject("Dock");
    GameObject* night = e.CreateObject("Night");
    // Enabled before the night's environment, so the dock has to lose at first and win only when
    // the night goes.
    Environment* dockEnv = dock->AddComponent<Environment>();
    dockEnv->skyTop = {0.3f, 0.5f, 0.9f, 1};
    dockEnv->sunDirection = {0, 0, 0};  // degenerate: straight down
    Environment* nightEnv = night->AddComponent<Environment>();
    nightEnv->skyTop = {0, 0, 0.05f, 1};
    nightEnv->stars = 3;  // clamped
    nightEnv->fogEnd = 90;
    EXPECT_EQ(ResolveSceneLook(e, cam).environment, nightEnv);
    // The dock takes over without being enabled again: it was there all along, behind the later
    // one.
    night->SetActive(false);
    SceneLook dockLook = ResolveSceneLook(e, cam);
    ASSERT_EQ(dockLook.environment, dockEnv) << "an inactive level's environment does not apply";
    EXPECT_EQ(dockLook.skyTop, Vec3(0.3f, 0.5f, 0.9f));
    EXPECT_EQ(dockLook.sunDirection, Vec3(0, -1, 0));
    // The test never sets dockEnv's fogEnd, so this is the value an Environment starts with.
    EXPECT_EQ(dockLook.fogEnd, 160) << "the environment's fog, not the camera's";
    // Activating the object counts as enabling its environment anew, which moves it behind the
    // dock's in the order and so in front for the look.
    night->SetActive(true);
    SceneLook nightLook = ResolveSceneLook(e, cam);
    EXPECT_EQ(nightLook.environment, nightEnv) << "shown again: enabled last";
    EXPECT_EQ(nightLook.stars, 1);
    EXPECT_EQ(nightLook.fogEnd, 90);
    // Both have to go. With just one disabled the other would still supply the look.
    nightEnv->SetEnabled(false);
    dockEnv->SetEnabled(false);
    EXPECT_EQ(ResolveSceneLook(e, cam).skyTop, plain.skyTop) << "no environment: back to the camera's";
}

TEST_F(RenderTest, WorldToScreenFollowsTheCameraPose) {
    Camera* cam = AddCamera("Cam", 0);
    // At height 1 and looking along +z, the camera has the world point (0, 1, 0) straight ahead,
    // 10 units away. The cases below are offsets from that line.
    cam->transform().SetPosition({0, 1, -10});
    const Vec2 screen(1280, 720);
    struct Case {
        Vec3 world;
        float x, y;  // expected side: -1 left/top, 0 centre, +1 right/bottom
        bool inFront;
    } cases[] = {
        {{0, 1, 0}, 0, 0, true},
        {{3, 1, 0}, 1, 0, true},    // +x is to the right of a camera looking down +z
        {{0, 4, 0}, 0, -1, true},   // up is toward the top of the screen (smaller y)
        {{0, 1, -20}, 0, 0, false}, // behind
    };
    for (const Case& c : cases) {
        ScreenPoint p = WorldToScreen(*cam, screen, c.world);
        SCOPED_TRACE(testing::Message() << "world " << c.world.x << "," << c.world.y << "," << c.world.z);
        EXPECT_EQ(p.inFront(), c.inFront);
        // A point behind the camera has no useful place on the screen, so its position is not
        // checked.
        if (!c.inFront) continue;
        // Reduces a pixel position to a side of the screen's middle, with one pixel counting as
        // the centre. The cases then hold for whatever field of view the camera has.
        auto side = [](float v, float mid) { return std::abs(v - mid) < 1 ? 0.f : (v < mid ? -1.f : 1.f); };
        EXPECT_EQ(side(p.position.x, 640), c.x);
        EXPECT_EQ(side(p.position.y, 360), c.y);
    }
    // Turning the camera right by 90 degrees brings +x to the centre.
    cam->transform().SetEulerAngles({0, 90, 0});
    // From (0, 1, -10) this point lies 10 units along +x, which is dead ahead after the turn. That
    // is also why the depth below is 10.
    ScreenPoint p = WorldToScreen(*cam, screen, {10, 1, -10});
    EXPECT_TRUE(p.inFront());
    EXPECT_NEAR(p.position.x, 640, 0.5f);
    EXPECT_NEAR(p.depth, 10, 1e-3f);
}

TEST_F(RenderTest, DrawItemsExpandHumanoidsAndSkipDisabledRenderers) {
    // Created first, and the checks below count on its draw item being items[0], with the
    // humanoid's parts following.
    GameObject* box = e.CreateObject("Box");
    box->transform().SetPosition({3, 0, 0});
    auto* r = box->AddComponent<MeshRenderer>();
    r->size = {2, 1, 1};
    r->offset = {0, 0.5f, 0};
    GameObject* man = e.CreateObject("Man");
    auto* h = man->AddComponent<MeshRenderer>();
    h->primitive = PrimitiveType::Humanoid;
    h->texture = "camo";
    h->color = {0.5f, 0.5f, 0.5f, 1};
    // The two ways of being left out: a disabled component here, and an enabled one on an inactive
    // object below.
    e.CreateObject("Off")->AddComponent<MeshRenderer>()->SetEnabled(false);
    GameObject* hidden = e.CreateObject("Hidden");
    hidden->AddComponent<MeshRenderer>();
    hidden->SetActive(false);

    std::vector<DrawItem> items = CollectDrawItems(e);
    // The humanoid renderer adds one item per part and none for itself. It must stop the test,
    // since the loop below uses the same index for both lists.
    ASSERT_EQ(items.size(), 1 + HumanoidParts().size());
    // The box's unit corner (0.5, 0.5, 0.5) lands at position + offset + size * corner.
    Vec3 corner = Vec3(items[0].model * Vec4(0.5f, 0.5f, 0.5f, 1));
    // 3 + 0 + 2 * 0.5 = 4 in x, and 0 + 0.5 + 1 * 0.5 = 1 in y.
    EXPECT_NEAR(corner.x, 4.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
    int skin = 0;
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_NE(items[i].primitive, PrimitiveType::Humanoid);
        // Item i comes from part i - 1, because the box holds index 0. The parts have to be
        // collected in the order of HumanoidParts.
        if (HumanoidParts()[i - 1].skin) {
            ++skin;
            // Skin parts take neither the renderer's texture nor its colour, so clothes do not dye
            // the face or hands.
            EXPECT_EQ(items[i].texture, "");
            EXPECT_EQ(items[i].color.r, kSkinTone.r);
        } else {
            EXPECT_EQ(items[i].texture, "camo") << "the body's texture dresses every non-skin part";
            EXPECT_EQ(items[i].color, h->color);
        }
    }
    // Proves that the skin branch above ran at all.
    EXPECT_GE(skin, 2);
}

TEST_F(RenderTest, SceneDataReadsRenderFieldsAndNamesBadValues) {
    SceneDef scene;
    scene.file = "scenes/Test.json";
    auto def = std::make_shared<ObjectDef>();
    def->file = scene.file;
    def->path = "objects[0]";
    def->json = Json::parse(R"({"name": "Enemy", "components": [
        {"type": "MeshRenderer", "primitive": "Capsule", "texture": "cloth_red", "color": "#FF000080"},
        {"type": "Camera", "fieldOfView": 40, "depth": 2, "enabled": false}]})");
    scene.roots.push_back(def);
    // The returned list holds the problems found, so an empty one means the whole object was read.
    ASSERT_TRUE(e.AddSceneObjects(scene).empty());
    auto* r = e.Find("Enemy")->GetComponent<MeshRenderer>();
    EXPECT_EQ(r->primitive, PrimitiveType::Capsule);
    EXPECT_EQ(r->texture, "cloth_red");
    // The last two digits of the colour are the alpha: hex 80 is 128, and 128 / 255 = 0.502.
    EXPECT_NEAR(r->color.a, 0.5f, 0.01f);
    EXPECT_EQ(FindActiveCamera(e), nullptr) << "a camera disabled in data does not render";

    // A copy with its own allocation, so replacing the JSON below leaves the first definition as
    // it was. File and path carry over.
    auto bad = std::make_shared<ObjectDef>(*def);
    bad->json = Json::parse(R"({"name": "Bad", "components": [{"type": "MeshRenderer", "primitive": "Cube"}]})");
    // Replaces the roots instead of adding to them, or the valid Enemy would be created a second
    // time.
    scene.roots = {bad};
    auto problems = e.AddSceneObjects(scene);
    ASSERT_FALSE(problems.empty());
    // The message has to carry both the rejected value and the field's name, so that whoever edits
    // the data can find it.
    EXPECT_NE(problems.front().find("Cube"), std::string::npos) << problems.front();
    EXPECT_NE(problems.front().find("primitive"), std::string::npos) << problems.front();
}

TEST(PrimitiveMesh, TrianglesWindOutwardAndFitTheUnitSize) {
    struct Case {
        PrimitiveType type;
        Vec3 half;  // half extents of the unit shape
    } cases[] = {
        {PrimitiveType::Box, {0.5f, 0.5f, 0.5f}},     {PrimitiveType::Sphere, {0.5f, 0.5f, 0.5f}},
        {PrimitiveType::Capsule, {0.5f, 1, 0.5f}},    {PrimitiveType::Cylinder, {0.5f, 1, 0.5f}},
        {PrimitiveType::Plane, {5, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.type)));
        MeshData m = BuildPrimitiveMesh(c.type, 16);
        ASSERT_FALSE(m.indices.empty());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        // Starts inside out, so the first vertex sets both corners.
        Vec3 lo(1e9f), hi(-1e9f);
        for (const MeshVertex& v : m.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
        }
        EXPECT_NEAR(hi.x, c.half.x, 1e-4f);
        EXPECT_NEAR(-lo.y, c.half.y, 1e-4f);
        EXPECT_NEAR(hi.z, c.half.z, 1e-3f);
        // Convex and centred: every face's winding normal points away from the centre.
        int inward = 0;
        for (std::size_t i = 0; i < m.indices.size(); i += 3) {
            Vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                 d = m.vertices[m.indices[i + 2]].position;
            // Points outward when the corners run counter-clockwise as seen from outside. Swapping
            // any two indices of a triangle flips it.
            Vec3 n = glm::cross(b - a, d - a);
            Vec3 centroid = (a + b + d) / 3.0f;
            // The plane goes through the centre, so its centroids have y = 0 and their dot product
            // with an upward normal would be 0, counted as inward. Straight up stands in as the
            // outward direction.
            if (c.type == PrimitiveType::Plane) centroid = Vec3(0, 1, 0);
            // Zero counts as a failure too, which also catches triangles without area.
            if (glm::dot(n, centroid) <= 0) ++inward;
        }
        EXPECT_EQ(inward, 0);
    }
    // A humanoid has no mesh of its own. CollectDrawItems breaks it up into parts with other
    // primitives.
    EXPECT_TRUE(BuildPrimitiveMesh(PrimitiveType::Humanoid).indices.empty());
}

class ParticleTest : public RenderTest {
protected:
    // The object is inactive while the fields are set, so count, lifetime and duration are in
    // place when activation starts the effect.
    ParticleEffect* Make(int count, float lifetime) {
        AddRenderSubsystems(e);
        GameObject* go = e.CreateObject("Fx");
        go->SetActive(false);
        auto* fx = go->AddComponent<ParticleEffect>();
        fx->count = count;
        fx->lifetime = lifetime;
        fx->duration = 0.1f;
        go->SetActive(true);  // plays on enable, like a pooled effect being spawned
        return fx;
    }
    // Steps at 60 ticks per second. Adding 0.5 rounds to the nearest count, so a product such as
    // 35.9999 still gives 36 ticks and not 35.
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) e.Tick(1.0 / 60);
    }
};

TEST_F(ParticleTest, BurstLivesItsLifetimeThenEnds) {
    ParticleEffect* fx = Make(25, 0.4f);
    e.Tick(1.0 / 60);
    EXPECT_EQ(fx->particles().size(), 25u);
    EXPECT_TRUE(fx->isPlaying());
    Vec3 start = fx->transform().position();
    for (const Particle& p : fx->particles()) EXPECT_GT(glm::length(p.position - start), 0.0f);
    Run(0.6);  // longest life is 1.25 × 0.4 s
    EXPECT_TRUE(fx->particles().empty());
    EXPECT_FALSE(fx->isPlaying());
}

TEST_F(ParticleTest, FollowsGameTimeSoAZeroTimeScaleFreezesIt) {
    ParticleEffect* fx = Make(10, 0.3f);
    e.Tick(1.0 / 60);
    // The longest life is 1.25 * 0.3 = 0.375 s. The 60 ticks that follow would outlast it, so ten
    // particles left over means that no game time passed.
    e.SetTimeScale(0);
    Run(1);
    EXPECT_EQ(fx->particles().size(), 10u);
    e.SetTimeScale(1);
    Run(1);
    EXPECT_TRUE(fx->particles().empty());
}

TEST_F(ParticleTest, LoopingStreamStopsOnStopAndRespectsTheCap) {
    // A count of 0 leaves out the burst, so the particles come from the stream alone.
    ParticleEffect* fx = Make(0, 2);
    fx->loop = true;
    fx->rate = 600;
    fx->maxParticles = 50;
    // Plays again because the effect was started in Make, before loop and rate were set.
    fx->Play();
    // At 600 a second the cap of 50 is reached in under 0.1 s. Without the cap there would be
    // hundreds by now.
    Run(1);
    EXPECT_EQ(fx->particles().size(), 50u);
    fx->Stop();
    EXPECT_TRUE(fx->isPlaying()) << "live particles finish their lives after Stop";
    EXPECT_FALSE(fx->isEmitting());
    // Longer than the longest life, 1.25 * 2 = 2.5 s.
    Run(3);
    EXPECT_FALSE(fx->isPlaying());
}

TEST_F(ParticleTest, DeactivatingClearsAndDestroyingLeavesTheSystem) {
    ParticleEffect* fx = Make(10, 5);
    e.Tick(1.0 / 60);
    auto* system = e.Get<ParticleSystem>();
    EXPECT_EQ(system->liveParticleCount(), 10u);
    fx->gameObject().SetActive(false);
    // Checked without a tick in between: deactivating takes the effect out of the system at once.
    EXPECT_EQ(system->effectCount(), 0u);
    // Puts the effect back into the system, so that it is the destruction which has to remove it.
    fx->gameObject().SetActive(true);
    e.Destroy(&fx->gameObject());
    // Checked after a tick, by which time the destroyed object must have left. From here on fx
    // must not be used.
    e.Tick(1.0 / 60);
    EXPECT_EQ(system->effectCount(), 0u);
    e.Tick(1.0 / 60);  // nothing dangles
}

// Effects draw from the system's one generator in the order they step, so the particles of each
// show that order: effects removed together leave the others in their order, and one enabled
// again joins at the end, as in a system that only ever held the survivors in that order.
TEST_F(ParticleTest, EffectsRemovedTogetherLeaveTheOthersSteppingInTheirOrder) {
    // Builds the same effect in either engine, so that any difference in the particles comes from
    // the order alone.
    auto make = [](Engine& engine, int id) {
        // Runs again for each effect. The test counts on repeated calls leaving one ParticleSystem
        // in the engine, shared by all the effects.
        AddRenderSubsystems(engine);
        GameObject* go = engine.CreateObject("Fx" + std::to_string(id));
        auto* fx = go->AddComponent<ParticleEffect>();
        fx->count = 3;
        fx->lifetime = 5;
        return fx;
    };
    std::vector<ParticleEffect*> all;
    for (int id = 0; id < 8; ++id) all.push_back(make(e, id));
    // All the removals come before the first tick, so no effect has drawn random numbers yet. Out
    // of 0 to 7 the effects 1, 4, 5 and 6 leave and 4 returns, which gives the order 0, 2, 3, 7,
    // 4.
    all[1]->gameObject().SetActive(false);
    all[4]->gameObject().SetActive(false);
    all[5]->gameObject().SetActive(false);
    e.Destroy(&all[6]->gameObject());
    all[4]->gameObject().SetActive(true);
    e.Tick(1.0 / 60);

    // A second engine has its own particle system, whose generator must start from the same state
    // as the first one's for the comparison to hold.
    Engine survivors{{.contentDir = QM_CONTENT_DIR}};
    std::map<int, ParticleEffect*> expected;
    // The list sets the stepping order. The map sorts by id, which only affects the order in which
    // the results are compared.
    for (int id : {0, 2, 3, 7, 4}) expected[id] = make(survivors, id);
    survivors.Tick(1.0 / 60);

    EXPECT_EQ(e.Get<ParticleSystem>()->effectCount(), 5u);
    for (auto [id, fx] : expected) {
        SCOPED_TRACE("effect " + std::to_string(id));
        // Equal sizes are needed before the loop indexes both lists.
        ASSERT_EQ(all[static_cast<std::size_t>(id)]->particles().size(), fx->particles().size());
        // Velocities are compared exactly: the same draws through the same arithmetic give the
        // same floats, and an effect stepped out of turn would get other draws.
        for (std::size_t i = 0; i < fx->particles().size(); ++i)
            EXPECT_EQ(all[static_cast<std::size_t>(id)]->particles()[i].velocity, fx->particles()[i].velocity);
    }
    EXPECT_TRUE(all[1]->particles().empty());
}

TEST(ProceduralTextures, EveryNameGivesAPatternAndUnknownNamesNone) {
    // Holds whole images, so two names that give the same pixels collapse into one entry and the
    // count after the loop falls short.
    std::set<std::vector<std::uint8_t>> distinct;
    for (const std::string& name : ProceduralTextureNames()) {
        SCOPED_TRACE(name);
        auto img = MakeProceduralTexture(name);
        ASSERT_TRUE(img);
        // Four bytes per pixel. The loop below reads them in groups of four and relies on this.
        ASSERT_EQ(img->rgba.size(), static_cast<std::size_t>(img->width * img->height * 4));
        // Red, green and blue packed into one number. Alpha is left out, so a pattern in alpha
        // alone would not count.
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i < img->rgba.size(); i += 4)
            colours.insert(img->rgba[i] | img->rgba[i + 1] << 8 | img->rgba[i + 2] << 16);
        EXPECT_GT(colours.size(), 1u) << "a texture is a pattern, not a flat colour";
        distinct.insert(img->rgba);
    }
    EXPECT_EQ(distinct.size(), ProceduralTextureNames().size());
    // Spelled out here because the loop above would still pass if one of these dropped out of the
    // list of names.
    for (const char* name : {"camo", "stripes", "skin", "cloth_red", "face1", "face6"})
        EXPECT_TRUE(MakeProceduralTexture(name)) << name;
    EXPECT_FALSE(MakeProceduralTexture("no_such_texture"));
}

}  // namespace
