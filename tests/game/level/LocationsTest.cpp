// Locations: a chapter's location dresses its levels (environment, surfaces, the ground around
// and the scenery beyond the walls) when the level scene is read, written levels as well as
// short-form ones; each chapter of the campaign gets a look of its own; a broken locations table
// is refused at the start with its file and place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#include "apps/host/Host.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/Environment.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "tests/support/LevelScene.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Json;
using engine::MeshRenderer;
using game::EnemyManager;

using testsupport::ReadJsonFile;
using testsupport::WriteJsonFile;

// Starts the level scene with UnlockedLevels as the one preference given, so the argument picks
// the level played: 0 plays the first. The result is null when the start is refused, and the
// reason is then in error, which is what the refusal test relies on.
std::unique_ptr<host::Host> StartLevel(int level, const fs::path& content, std::string* error) {
    return testsupport::StartLevelScene({{"UnlockedLevels", level}}, content, error);
}

// Goes from the root to a named child to its renderer and gives null as soon as one link is
// absent, a null root included. The tests can therefore assert the returned pointer alone before
// they read its texture or colour.
const MeshRenderer* RendererOf(const GameObject* root, const std::string& child) {
    engine::Transform* t = root ? root->transform().Find(child) : nullptr;
    return t ? t->gameObject().GetComponent<MeshRenderer>() : nullptr;
}

// One small location, the written chapter 1 and a new chapter holding the yard in it.
const Json kDock = Json::parse(R"({
  "name": "Dock Town", "picture": "view_dockyard",
  "environment": {"skyTop": [0.1, 0.2, 0.3], "fogEnd": 99},
  "floor": {"texture": "planks", "tile": 4}, "walls": {"texture": "corrugated", "color": [0.2, 0.4, 0.6], "tile": 2.5},
  "ground": {"texture": "water"}, "cover": {"texture": "hazard"}, "crate": {"texture": "sandbag"},
  "backdrop": [{"side": "sides", "at": [2.4, 0], "size": [2.4, 2.6, 6], "texture": "corrugated", "every": 7},
               {"shape": "Cylinder", "side": "back", "at": [8, -14], "size": [1, 20, 1], "every": 28}]})");

// Rewrites the campaign in place, so dir must be a copy of the content and not the project's own
// folder. The location and chapter tables are replaced whole, which leaves "dock" as the one known
// location and ChapterDock as the last chapter.
void WriteDockCampaign(const fs::path& dir) {
    Json index = ReadJsonFile(dir / "campaign" / "campaign.json");
    index["locations"] = {{"dock", kDock}};
    // The order matters to the tests below: chapters[0] is the chapter already written in the
    // scene, and chapters[1] is the one that brings its level from a campaign file. The broken
    // cases address them by these indexes.
    index["chapters"] = Json::array(
        {{{"chapterName", "Chapter1"}, {"location", "dock"}, {"chapterDescription", "Hold the pier."}, {"mission", "Hold"}},
         {{"chapterName", "ChapterDock"}, {"location", "dock"}, {"levels", {"campaign/04-yard.json"}}}});
    WriteJsonFile(dir / "campaign" / "campaign.json", index);
    // The yard's second crate names its own texture.
    Json yard = ReadJsonFile(dir / "campaign" / "04-yard.json");
    // Counts crates only, because the kind is tested before the increment: with crate, barrel,
    // crate in the list the counter reads 1, 1, 2 and the third prop is changed. The first crate
    // stays without a texture, so the location must supply it.
    int crates = 0;
    for (auto& prop : yard["props"])
        if (prop.value("kind", "") == "crate" && ++crates == 2) prop["texture"] = "metal";
    WriteJsonFile(dir / "campaign" / "04-yard.json", yard);
}

TEST(Locations, AChaptersLocationDressesItsLevelsWhereTheyDoNotStyleThemselves) {
    testsupport::TempDir dir("qm-locations");
    // The whole content is copied because the next step overwrites campaign files, and the host
    // must still find everything else those files refer to.
    fs::copy(host::DefaultContentDir(), dir.Path(), fs::copy_options::recursive);
    WriteDockCampaign(dir.Path());
    std::string error;
    auto run = StartLevel(0, dir.Path(), &error);
    ASSERT_TRUE(run) << error;
    ASSERT_TRUE(EnemyManager::Instance);
    const auto& levels = EnemyManager::Instance->Level;
    // With fewer than two levels, front and back would be the same level, and the comparison of a
    // written level with a short-form one would mean nothing.
    ASSERT_GE(levels.size(), 2u);
    // Only the level played is built with the scene; the yard is built to be looked at.
    EXPECT_FALSE(levels.back().levelObject);
    // ChapterDock is the last chapter and has one level, so the yard is the last entry. The index
    // is size - 1; with 11 levels it would be 10.
    EnemyManager::Instance->BuildLevel(static_cast<int>(levels.size()) - 1);
    // Taken after BuildLevel, since the level object was still null before it. These are plain
    // pointers: the level entries keep ownership, and the host in run must outlive them.
    const GameObject* yard = levels.back().levelObject.get();
    const GameObject* written = levels.front().levelObject.get();
    ASSERT_TRUE(yard && written);

    // Every dressed level carries the location's environment.
    for (const GameObject* root : {yard, written}) {
        SCOPED_TRACE(root->name);
        auto* env = root->GetComponent<engine::Environment>();
        ASSERT_TRUE(env);
        // The location gives three numbers for the sky, so the expected alpha of 1 also checks
        // that an opaque colour is filled in.
        EXPECT_EQ(env->skyTop, (engine::Color{0.1f, 0.2f, 0.3f, 1}));
        EXPECT_EQ(env->fogEnd, 99);
        const MeshRenderer* wall = RendererOf(root, "WallLeft");
        ASSERT_TRUE(wall);
        EXPECT_EQ(wall->texture, "corrugated");
        // The tile is compared exactly, which works because 2.5 has an exact float form. The
        // wall's texture, tile and colour come from the same "walls" entry, so together they show
        // that the whole entry was applied and not just its texture.
        EXPECT_EQ(wall->textureTile, 2.5f);
        EXPECT_EQ(wall->color, (engine::Color{0.2f, 0.4f, 0.6f, 1}));
        const MeshRenderer* cover = RendererOf(root, "Cover1");
        ASSERT_TRUE(cover) << "the player's cover block";
        EXPECT_EQ(cover->texture, "hazard");
        // Nothing the location adds stands in the way: no colliders, and the scenery is beyond
        // the walls (x = ±9 in both levels, far wall before z = 51).
        int scenery = 0;
        // Walks the direct children and keeps those whose name starts with Backdrop or Ground;
        // rfind with position 0 is a starts-with test. Walls, covers and crates are passed over,
        // as those are meant to block the player.
        for (engine::Transform* child : root->transform().children()) {
            const std::string& n = child->gameObject().name;
            if (n.rfind("Backdrop", 0) != 0 && n.rfind("Ground", 0) != 0) continue;
            ++scenery;
            EXPECT_FALSE(child->gameObject().GetComponent<engine::Collider>()) << n;
            // The position rule covers the backdrop alone. Being past either limit is enough: a
            // piece at x = -11.4, z = 20 passes by its x, and one at x = 0, z = 65 passes by its
            // z.
            if (n.rfind("Backdrop", 0) == 0) {
                const engine::Vec3 p = child->localPosition();
                EXPECT_TRUE(std::abs(p.x) > 9.5f || p.z > 50.5f) << n << " at " << p.x << ", " << p.z;
            }
        }
        // The count guards the loop above: if no child had a matching name, its checks would never
        // run and the test would pass without having looked at anything.
        EXPECT_GT(scenery, 8) << "ground slabs and rows of scenery";
    }
    // The short-form level: its floor (over the arena's own "concrete"), and its crates unless
    // one names its own texture.
    const MeshRenderer* floor = nullptr;
    // The short-form floor is looked up by its object name across the whole scene, while the
    // written level's floor further down is found as a child of its own root.
    for (auto* r : run->engine().FindObjectsOfType<MeshRenderer>(true))
        if (r->gameObject().name == "Yard Floor") floor = r;
    ASSERT_TRUE(floor);
    EXPECT_EQ(floor->texture, "planks");
    // Collected in child order, so the comparison also fixes which crate is which: the first takes
    // the location's "sandbag" and the second keeps its own "metal".
    std::vector<std::string> crates;
    for (engine::Transform* child : yard->transform().children())
        if (child->gameObject().name == "Crate") crates.push_back(child->gameObject().GetComponent<MeshRenderer>()->texture);
    EXPECT_EQ(crates, (std::vector<std::string>{"sandbag", "metal"}));
    // The written level gets a floor of its own over the shared ground.
    const MeshRenderer* writtenFloor = RendererOf(written, "Floor");
    ASSERT_TRUE(writtenFloor);
    EXPECT_EQ(writtenFloor->texture, "planks");

    // The chapters show the location's name and picture and the entry's texts.
    const auto& chapters = game::GameManager::Instance->chapters;
    // Returns a pointer into the manager's chapter list, or null for an unknown name. Both names
    // are asserted once before use, so the lines after that can dereference the result directly.
    auto chapter = [&](const std::string& name) -> const game::ChapterData* {
        for (auto& c : chapters)
            if (c.chapterName == name) return &c;
        return nullptr;
    };
    ASSERT_TRUE(chapter("Chapter1") && chapter("ChapterDock"));
    EXPECT_EQ(chapter("Chapter1")->location, "Dock Town");
    EXPECT_EQ(chapter("Chapter1")->chapterDescription, "Hold the pier.");
    EXPECT_EQ(chapter("Chapter1")->mission, "Hold");
    EXPECT_EQ(chapter("ChapterDock")->location, "Dock Town");
    ASSERT_EQ(chapter("ChapterDock")->levelDetails.size(), 1u);
    EXPECT_EQ(chapter("ChapterDock")->levelDetails[0].levelImage, "view_dockyard");
}

// Every chapter of the project's campaign is played under a look of its own.
TEST(Locations, EachChapterOfTheCampaignHasItsOwnLocation) {
    std::string error;
    auto first = StartLevel(0, host::DefaultContentDir(), &error);
    ASSERT_TRUE(first) << error;
    // Copied by value because the host is destroyed on the next line, and the loop then starts
    // further hosts, each with its own game manager.
    const std::vector<game::ChapterData> chapters = game::GameManager::Instance->chapters;
    first.reset();
    ASSERT_GE(chapters.size(), 2u);
    // Sets drop duplicates, so a set as large as the chapter list proves that no value occurs
    // twice. Four chapters with one shared sky would leave three entries.
    std::set<std::tuple<float, float, float, float>> looks;
    std::set<std::string> names, bosses;
    for (const auto& c : chapters) {
        SCOPED_TRACE(c.chapterName);
        EXPECT_FALSE(c.location.empty());
        EXPECT_FALSE(c.chapterDescription.empty());
        EXPECT_FALSE(c.mission.empty());
        names.insert(c.location);
        bosses.insert(c.bossImage);
        // The chapter's first level index is passed as the unlocked count, so each run opens on
        // the first level of that chapter.
        auto run = StartLevel(c.startingIndexForLevel, host::DefaultContentDir(), &error);
        ASSERT_TRUE(run) << error;
        // Some frames are run first so that the look is resolved from a scene in play, with its
        // active camera, and not from one just loaded.
        for (int f = 0; f < 30; ++f) run->Frame();
        const engine::SceneLook look = engine::ResolveSceneLook(run->engine(), engine::FindActiveCamera(run->engine()));
        ASSERT_TRUE(look.environment) << "the level shown carries its location's environment";
        // A look is reduced to four channels from the sky's top, its horizon and the fog. Chapters
        // that differ only in other channels count as the same look here.
        looks.insert({look.skyTop.r, look.skyTop.g, look.skyHorizon.b, look.fogColor.g});
    }
    EXPECT_EQ(looks.size(), chapters.size()) << "no two chapters share a sky";
    EXPECT_EQ(names.size(), chapters.size());
    EXPECT_EQ(bosses.size(), chapters.size()) << "one boss picture per chapter";
}

// Each case breaks one thing in an otherwise valid dock campaign and names a piece of the message
// it must produce. The start has to fail as a whole; a level that opened without its location
// would not pass.
TEST(Locations, ABrokenLocationIsRefusedAtTheStartNamingFileAndPlace) {
    struct Case {
        const char* name;
        // The index passed in is written back after the edit, so a change to campaign.json must be
        // made on that object: writing the file from inside an edit would be overwritten. Other
        // files are changed directly under dir.
        std::function<void(Json& index, const fs::path& dir)> edit;
        // Searched for as a part of the error, so a case may leave out the file name or stop
        // before a detail that depends on the content.
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"unknown location", [](Json& j, const fs::path&) { j["chapters"][1]["location"] = "moon"; },
         "campaign/campaign.json: chapters[1].location: unknown location \"moon\" (known: dock)"},
        {"unknown texture", [](Json& j, const fs::path&) { j["locations"]["dock"]["floor"]["texture"] = "plank"; },
         "campaign/campaign.json: locations.dock.floor.texture: unknown texture \"plank\""},
        {"unknown backdrop texture", [](Json& j, const fs::path&) { j["locations"]["dock"]["backdrop"][0]["texture"] = "glass"; },
         "locations.dock.backdrop[0].texture: unknown texture \"glass\""},
        {"colour out of range", [](Json& j, const fs::path&) { j["locations"]["dock"]["walls"]["color"] = {2, 0, 0}; },
         "locations.dock.walls.color: expected a colour"},
        {"backdrop without a side", [](Json& j, const fs::path&) { j["locations"]["dock"]["backdrop"][1].erase("side"); },
         "locations.dock.backdrop[1].side: expected \"left\", \"right\", \"sides\" or \"back\""},
        {"misspelt location key", [](Json& j, const fs::path&) { j["locations"]["dock"]["wall"] = j["locations"]["dock"]["walls"]; },
         "locations.dock.wall: unknown key \"wall\""},
        {"environment field the loader refuses", [](Json& j, const fs::path&) { j["locations"]["dock"]["environment"]["skyTopp"] = 1; },
         "campaign/campaign.json: locations.dock.environment"},
        {"malformed wall of a written level",
         [](Json&, const fs::path& dir) {
             // This case leaves the index alone and damages the first level under "Levels" in the
             // scene: its left wall gets a position of two entries, one of them text. The expected
             // message stops at "objects[" because the number after it depends on the order of the
             // scene's objects.
             Json scene = ReadJsonFile(dir / "scenes" / "Level.json");
             for (auto& o : scene["objects"])
                 if (o.value("name", "") == "Levels")
                     for (auto& kid : o["children"][0]["children"])
                         if (kid.value("name", "") == "WallLeft") kid["position"] = {1, "high"};
             WriteJsonFile(dir / "scenes" / "Level.json", scene);
         },
         "scenes/Level.json: objects["},
        {"levels added to a written chapter that is not the last",
         [](Json& j, const fs::path&) { j["chapters"][0]["levels"] = {"campaign/05-depot.json"}; },
         "campaign/campaign.json: chapters[0].levels: only the scene's last chapter can take more levels"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh copy, so one breakage can't be reported in place of the next.
        testsupport::TempDir dir("qm-locations");
        fs::copy(host::DefaultContentDir(), dir.Path(), fs::copy_options::recursive);
        WriteDockCampaign(dir.Path());
        Json index = ReadJsonFile(dir.Path() / "campaign" / "campaign.json");
        // The edit comes after the dock campaign is in place, because it reaches for entries such
        // as locations.dock and chapters[1] that exist only from then on.
        c.edit(index, dir.Path());
        WriteJsonFile(dir.Path() / "campaign" / "campaign.json", index);
        std::string error;
        auto run = StartLevel(0, dir.Path(), &error);
        EXPECT_FALSE(run);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

}  // namespace
