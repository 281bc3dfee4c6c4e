// The content check over the project's content and over broken copies of it: each kind of
// problem must be named, with its file and place.
#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "apps/quillmoor-content/ContentCheck.h"
#include <nlohmann/json.hpp>
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A missing or malformed file makes the parser throw, so a fixture that has moved stops the test
// there and doesn't yield an empty document.
Json ReadFile(const fs::path& p) {
    std::ifstream in(p);
    return Json::parse(in);
}

// Replaces the whole file. The stream closes on return, so the content check that follows reads
// finished text.
void WriteFile(const fs::path& p, const Json& j) {
    std::ofstream out(p);
    out << j.dump(1);
}

// Searches depth first, a parent before its children, and returns a pointer into the tree, so
// edits through it change the scene itself. The pointer lasts only until the array holding the
// object grows or shrinks. Null means no object has the id.
Json* FindById(Json& objects, const std::string& id) {
    for (auto& o : objects) {
        if (o.value("id", "") == id) return &o;
        if (o.contains("children"))
            if (Json* found = FindById(o["children"], id)) return found;
    }
    return nullptr;
}

// Returns the first component of the type in document order, looking at an object's own components
// before its children. A case that edits "the Image" therefore edits whichever comes first.
Json* FindComponent(Json& objects, const std::string& type) {
    for (auto& o : objects) {
        if (o.contains("components"))
            for (auto& c : o["components"])
                if (c.value("type", "") == type) return &c;
        if (o.contains("children"))
            if (Json* found = FindComponent(o["children"], type)) return found;
    }
    return nullptr;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (auto& l : lines) all += l + "\n";
    return all;
}

// The baseline for the cases below: the project's content must give no problems, so a problem in
// an edited copy comes from its edit.
TEST(ContentCheck, TheProjectsContentIsClean) {
    auto problems = content::CheckContent(QM_SOURCE_CONTENT);
    EXPECT_TRUE(problems.empty()) << Joined(problems);
}

struct Broken {
    // Shown through SCOPED_TRACE when the case fails.
    const char* name;
    // Changes the level scene's objects (and may write other files of the copy).
    std::function<void(Json& objects, const fs::path& dir)> edit;
    // Every text must appear in one problem line.
    std::vector<std::string> expected;
};

// Throws with the id in the message, so a renamed fixture object is reported by name and doesn't
// end in a null dereference.
Json& Obj(Json& objects, const std::string& id) {
    Json* o = FindById(objects, id);
    if (!o) throw std::runtime_error("fixture has no object " + id);
    return *o;
}

// The array counts from 0 and so do the places in the messages, but the wording counts from 1:
// Levels(o)[0] is ".Level[0]" and also "level 1".
Json& Levels(Json& objects) { return (*FindComponent(objects, "EnemyManager"))["Level"]; }

// Built once, on first use. Edits write positions as the scene stores them, and the position
// reported can differ: L2_spawn is written at x 900 and expected at 960.
const std::vector<Broken>& Cases() {
    static const std::vector<Broken> cases = {
        {"broken reference",
         [](Json& o, const fs::path&) { Levels(o)[0]["PlayerSpawnPoint"] = "NoSuchSpawn"; },
         {"scenes/Level.json: objects[", "PlayerSpawnPoint", "\"NoSuchSpawn\" does not name any object"}},
        {"cover off the mesh",
         [](Json& o, const fs::path&) { Obj(o, "L1_W1_cover")["position"] = {0, 0, 900}; },
         {".Level[0].Waves[0].coverPoint: cover point \"CoverPoint1\" at (0, 0, 900) is off the navigation mesh"}},
        {"spawn off the mesh",
         [](Json& o, const fs::path&) { Obj(o, "L2_spawn")["position"] = {900, 0, 0}; },
         {".Level[1].PlayerSpawnPoint: spawn point \"SpawnPoint\" at (960, 0, 0) is off the navigation mesh"}},
        {"cover unreachable from the previous one",
         [](Json& o, const fs::path&) {
             // An island far from the arena floor: walkable, but no way leads there.
             Json island = {{"name", "Island"},
                            {"position", {0, -0.5, 400}},
                            {"components", {{{"type", "BoxCollider"}, {"size", {12, 1, 12}}}}}};
             // The box is 12 wide around z 400, so it covers 394 to 406, and its top lies at -0.5
             // + 0.5 = 0, level with the points placed on it.
             Obj(o, "L1")["children"].push_back(island);
             // Both the cover and the path point before it move to the island, 400 and 398 being
             // inside its span. They are then on walkable ground, and what remains wrong is the
             // way there from CoverPoint1.
             Obj(o, "L1_W2_cover")["position"] = {0, 0, 400};
             Obj(o, "L1_W2_path")["position"] = {0, 0, 398};
         },
         {".Level[0].Waves[1].pathPoints[0]: path point \"PathPoint2\" cannot be reached from \"CoverPoint1\""}},
        {"patrol point off the mesh",
         [](Json& o, const fs::path&) { Obj(o, "L1_W1_E1_p1")["position"] = {-900, 0, 20}; },
         {".Level[0].wavesObject[0] (Enemy1_1).pathPoints[0]: patrol point \"Patrol1_1a\"", "off the navigation mesh"}},
        {"enemy cover point off the mesh",
         [](Json& o, const fs::path&) { Obj(o, "L1_W1_E2_cover")["position"] = {4, 0, 900}; },
         {"(Enemy1_2).coverPoint: enemy cover point \"EnemyCover1_2\"", "off the navigation mesh"}},
        {"wave root count mismatch",
         [](Json& o, const fs::path&) { Levels(o)[0]["wavesObject"].erase(1); },
         {"level 1 (\"Level1\") has 2 waves but 1 wave roots in wavesObject"}},
        {"wave with no kills needed",
         [](Json& o, const fs::path&) { Levels(o)[2]["Waves"][1]["noOfEnemies"] = 0; },
         {".Level[2].Waves[1].noOfEnemies: wave 2 has no enemies to kill"}},
        {"wave root without enemies",
         [](Json& o, const fs::path&) {
             // Only children made from a prefab go, these being the enemies; the root and its
             // other children stay, so the wave root exists but is empty of enemies.
             auto& kids = Obj(o, "L1_W1")["children"];
             // Runs from the last index down to 0, since erasing shifts the later elements and a
             // forward loop would skip one. The test comes before the decrement: with 3 children i
             // is 2, 1, 0, and with none the body never runs.
             for (std::size_t i = kids.size(); i-- > 0;)
                 if (kids[i].contains("prefab")) kids.erase(i);
         },
         {".Level[0].wavesObject[0]: wave root \"Wave1\" of wave 1 holds no enemy"}},
        {"missing required field",
         [](Json& o, const fs::path&) {
             // Replaces the component list of L1 with a TimedCall that has a delay but no "call".
             Obj(o, "L1")["components"] = {{{"type", "TimedCall"}, {"delay", 1}}};
         },
         {"missing required field \"call\""}},
        {"unknown sprite",
         [](Json& o, const fs::path&) { (*FindComponent(o, "Image"))["sprite"] = "no_such_sprite"; },
         {"scenes/Level.json: ", "Image.sprite: unknown sprite \"no_such_sprite\""}},
        {"unknown audio clip",
         [](Json& o, const fs::path&) { (*FindComponent(o, "AudioSource"))["clip"] = "no_such_clip"; },
         {"scenes/Level.json: objects[", "unknown audio clip \"no_such_clip\""}},
        {"unknown animation clip",
         [](Json& o, const fs::path&) { Levels(o)[0]["Waves"][1]["animationToPlay"] = "NoSuchState"; },
         {".Level[0].Waves[1].animationToPlay: unknown animation clip \"NoSuchState\""}},
        {"broken prefab nobody uses yet",
         [](Json&, const fs::path& dir) { std::ofstream(dir / "prefabs" / "spare.json") << "{\"name\": "; },
         {"prefabs/spare.json"}},
        {"broken built-in chapter record",
         [](Json&, const fs::path& dir) {
             // Valid JSON with a single member, so the file parses and the problem has to be the
             // missing member, not the syntax.
             WriteFile(dir / "resources" / "ChapterData" / "Chapter1.json", Json{{"chapterName", "Chapter1"}});
         },
         {"resources/ChapterData/Chapter1.json: member \"chapterDescription\" is missing"}},
        {"unknown mesh texture",
         [](Json& o, const fs::path&) { (*FindById(o, "ground"))["components"][1]["texture"] = "concret"; },
         {"scenes/Level.json: \"Ground\" MeshRenderer.texture: unknown texture \"concret\""}},
        {"chapter record that disagrees with the level list",
         [](Json&, const fs::path& dir) {
             Json j = ReadFile(dir / "resources" / "ChapterData" / "Chapter1.json");
             // This record is wrong in two places, but the case asks only for the line about
             // startingIndexForLevel; the next case changes the target alone.
             j["levelDetails"][0]["totalTarget"] = 99;
             j["startingIndexForLevel"] = 1;
             WriteFile(dir / "resources" / "ChapterData" / "Chapter1.json", j);
         },
         {"resources/ChapterData/Chapter1.json: startingIndexForLevel: 1, the level list starts the chapter at 0"}},
        {"chapter record whose target is stale",
         [](Json&, const fs::path& dir) {
             Json j = ReadFile(dir / "resources" / "ChapterData" / "Chapter1.json");
             j["levelDetails"][0]["totalTarget"] = 99;
             WriteFile(dir / "resources" / "ChapterData" / "Chapter1.json", j);
         },
         {"resources/ChapterData/Chapter1.json: levelDetails[0].totalTarget: 99, the level list gives"}},
        {"unknown location of a chapter",
         [](Json&, const fs::path& dir) {
             Json j = ReadFile(dir / "campaign" / "campaign.json");
             // The file keeps its shape and only the value is unknown, so the check has to compare
             // it with the known locations.
             j["chapters"][0]["location"] = "moon";
             WriteFile(dir / "campaign" / "campaign.json", j);
         },
         {"campaign/campaign.json: chapters[0].location: unknown location \"moon\""}},
        {"broken campaign level",
         [](Json&, const fs::path& dir) {
             Json j = ReadFile(dir / "campaign" / "04-yard.json");
             // The kind is still a string, so the problem must come from looking it up and not
             // from its type.
             j["waves"][0]["enemies"][0]["kind"] = "sniper";
             WriteFile(dir / "campaign" / "04-yard.json", j);
         },
         {"campaign/04-yard.json: waves[0].enemies[0].kind: unknown enemy kind \"sniper\""}},
        {"campaign cover off the mesh",
         [](Json&, const fs::path& dir) {
             Json j = ReadFile(dir / "campaign" / "05-depot.json");
             // The expected line gives the place in the expanded level list, not in this file:
             // 05-depot is Level[4], and its wave at index 1 has the cover named "CoverPoint2".
             j["waves"][1]["cover"] = {0, 300};
             WriteFile(dir / "campaign" / "05-depot.json", j);
         },
         {".Level[4].Waves[1].coverPoint: cover point \"CoverPoint2\"", "off the navigation mesh"}},
        {"broken ad settings",
         [](Json&, const fs::path& dir) {
             Json s = ReadFile(dir / "settings" / "AdsSetting.json");
             // A plain number where the settings expect something else; the line must name both
             // the file and the member.
             s["bannerIds"] = 7;
             WriteFile(dir / "settings" / "AdsSetting.json", s);
         },
         {"AdsSetting.json", "bannerIds"}},
    };
    return cases;
}

// Each case gets its own fresh copy of the content, so edits never add up from one case to the
// next.
TEST(ContentCheck, EveryKindOfBrokenContentIsNamedWithFileAndPlace) {
    for (const Broken& c : Cases()) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir("qm-content");
        fs::copy(QM_SOURCE_CONTENT, dir.Path(), fs::copy_options::recursive);
        fs::path scene = dir.Path() / "scenes" / "Level.json";
        Json level = ReadFile(scene);
        // The edit changes the scene in memory, and the scene is written back afterwards. A case
        // may write other files in the directory itself, but anything it wrote to Level.json would
        // be overwritten here.
        c.edit(level["objects"], dir.Path());
        WriteFile(scene, level);

        auto problems = content::CheckContent(dir.Path());
        bool named = false;
        for (auto& line : problems) {
            bool all = true;
            // All the texts must be found in the same line; pieces spread over several problems
            // don't count. Further problems are allowed, as one edit may break more than one
            // thing.
            for (auto& text : c.expected) all = all && line.find(text) != std::string::npos;
            named = named || all;
        }
        EXPECT_TRUE(named) << Joined(problems);
    }
}

TEST(ContentCheck, EachBrokenCampaignLevelIsItsOwnLine) {
    // The level files expand together before the scene is read; a designer fixing them needs
    // every mistake listed, not the first and a count.
    testsupport::TempDir dir("qm-content");
    fs::copy(QM_SOURCE_CONTENT, dir.Path(), fs::copy_options::recursive);
    // The same mistake goes into two files, so a check that stopped at the first broken level
    // would miss the second.
    for (const char* file : {"04-yard.json", "06-cellblock.json"}) {
        Json j = ReadFile(dir.Path() / "campaign" / file);
        j["waves"][0]["enemies"][0]["kind"] = "sniper";
        WriteFile(dir.Path() / "campaign" / file, j);
    }
    auto problems = content::CheckContent(dir.Path());
    for (const char* file : {"campaign/04-yard.json: waves[0]", "campaign/06-cellblock.json: waves[0]"}) {
        // Exactly one line for each file: 0 would mean a mistake was swallowed, 2 that it was
        // reported twice.
        EXPECT_EQ(std::count_if(problems.begin(), problems.end(),
                                [&](const std::string& line) { return line.find(file) != std::string::npos; }),
                  1)
            << file << "\n" << Joined(problems);
    }
    // A closing line that only counts the remaining problems would hide them from whoever has to
    // fix them.
    EXPECT_EQ(Joined(problems).find("more problems"), std::string::npos) << Joined(problems);
}

TEST(ContentCheck, AMissingDirectoryOrBuildListIsAProblem) {
    // A path that doesn't exist must come back as a problem in the list, not as an exception.
    EXPECT_FALSE(content::CheckContent("/nonexistent/content").empty());
    testsupport::TempDir dir("qm-content");
    // The directory exists but is empty, so the problem must name the build list that was looked
    // for.
    auto problems = content::CheckContent(dir.Path());
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(Joined(problems).find("build.json"), std::string::npos) << Joined(problems);
}

}  // namespace
