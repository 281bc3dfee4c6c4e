/*
 * Loads a content directory through a real engine without playing it, and gathers problems as
 * lines of text. Check does the work: it sets up the subsystems, validates the scenes one at a
 * time with a callback per component, then checks prefabs, chapter records and the autoplay
 * buttons. The callback also captures the chapters and the kills per level, which become the
 * chapters that stored records are compared with. CheckContent, LevelSceneChapters and
 * WriteChapters all run this one pass and differ in what they keep of it.
 */
#include "apps/quillmoor-content/ContentCheck.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>

#include "apps/host/Autoplay.h"
#include "apps/host/Host.h"
#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneFile.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"
#include "engine/render/Textures.h"
#include "engine/ui/Ui.h"
#include "game/enemies/BaseCustomAI.h"
#include "game/enemies/EnemyAI.h"
#include "game/level/Campaign.h"
#include "game/level/ChapterData.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/menus/MainMenuManager.h"
#ifdef QM_CONTENT_SPRITES
#include "engine/render/gl/Sprites.h"
#endif

namespace content {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Transform;
using engine::Vec3;

namespace {

// How far a point may sit from the walkable surface: the mesh keeps an agent radius off walls,
// and cover points stand close behind their covers.
constexpr float kOnMeshTolerance = 1.0f;

std::string Pos(const Vec3& p) {
    // %g drops trailing zeros, so a point prints as (1.5, 0, -2).
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g)", static_cast<double>(p.x), static_cast<double>(p.y),
                  static_cast<double>(p.z));
    return buf;
}

std::string Quoted(const GameObject& go) { return "\"" + go.name + "\""; }

bool KnownSprite(const std::string& name) {
    // An empty name means no picture was given, which is allowed. Sprite names count as known only
    // when QM_CONTENT_SPRITES is defined; texture names count in either case.
    if (name.empty()) return true;
#ifdef QM_CONTENT_SPRITES
    if (engine::IsSpriteName(name)) return true;
#endif
    const auto& textures = engine::ProceduralTextureNames();
    return std::find(textures.begin(), textures.end(), name) != textures.end();
}

// JSON path of the first component of `type` written directly in a scene file's objects.
std::string FindComponentPath(const engine::Json& objects, const std::string& type, const std::string& prefix) {
    // Anything but an array, such as the null left by a scene that could not be read, gives an
    // empty path, and the caller then falls back on the component's type name.
    if (!objects.is_array()) return {};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto& o = objects[i];
        // The path grows with the recursion: the second component of the first child of the third
        // object comes out as objects[2].children[0].components[1]. An object's own components are
        // tried before its children.
        std::string at = prefix + "[" + std::to_string(i) + "]";
        if (!o.is_object()) continue;
        if (auto c = o.find("components"); c != o.end() && c->is_array())
            for (std::size_t k = 0; k < c->size(); ++k)
                if ((*c)[k].is_object() && (*c)[k].value("type", "") == type)
                    return at + ".components[" + std::to_string(k) + "]";
        if (auto ch = o.find("children"); ch != o.end()) {
            auto found = FindComponentPath(*ch, type, at + ".children");
            if (!found.empty()) return found;
        }
    }
    return {};
}

bool Under(const GameObject& go, const GameObject* root) {
    // The root itself counts as under it. A null root matches nothing, so an unset level object or
    // wave root excludes no geometry.
    return root && (&go == root || go.transform().IsChildOf(root->transform()));
}

// The game objects of a wave root that count as enemies: an enemy behaviour or the "Enemy" tag
// marks an enemy; its own parts are not counted again.
void CollectEnemies(GameObject& go, std::vector<GameObject*>& out) {
    if (go.GetComponent<game::BaseCustomAI>() || go.tag == "Enemy") {
        out.push_back(&go);
        return;
    }
    // Only objects that are not enemies are descended into, so enemies may sit inside grouping
    // objects at any depth.
    for (Transform* child : go.transform().children()) CollectEnemies(child->gameObject(), out);
}

// Checks a level list against the navigation mesh each level is played on.
class LevelChecker {
public:
    // The engine and the problem list are held by reference and must outlive the checker.
    LevelChecker(engine::Engine& e, std::string where, std::vector<std::string>& problems)
        : engine_(e), where_(std::move(where)), problems_(problems) {}

    void Check(const std::vector<game::Level>& levels) {
        for (std::size_t i = 0; i < levels.size(); ++i) CheckLevel(levels, i);
    }

private:
    // Paths start with the level's index, and where_ ends in ".Level", so the two join into
    // "....Level[2].Waves[0].noOfEnemies: ...".
    void Problem(const std::string& path, const std::string& what) { problems_.push_back(where_ + path + ": " + what); }

    engine::NavBuildSettings Settings() const {
        // The first enabled surface found decides the build settings for every level; with none,
        // the default settings apply.
        for (auto* surface : engine_.FindObjectsOfType<engine::NavMeshSurface>(true))
            if (surface->enabled()) return surface->Settings();
        return {};
    }

    // The static solid boxes the level is played among: everything outside the other levels'
    // roots and outside wave roots (enemies are not scenery), shown or not at load.
    std::shared_ptr<const engine::NavMesh> MeshFor(const std::vector<game::Level>& levels, std::size_t index,
                                                   std::string* error) {
        struct Solid {
            Vec3 centre, half;
            glm::quat rotation;
            bool own;
        };
        std::vector<Solid> solids;
        // Half the extent of a turned box along the world axes.
        auto reachOf = [](const Solid& s) {
            // The matrix columns are the box's turned axes, and summing their absolute values
            // scaled by the half sizes gives the enclosing upright box. Half sizes (2, 1, 1)
            // turned 90 degrees about y reach (1, 1, 2).
            const glm::mat3 m = glm::mat3_cast(s.rotation);
            return glm::abs(m[0]) * s.half.x + glm::abs(m[1]) * s.half.y + glm::abs(m[2]) * s.half.z;
        };
        // The level's own boxes bound its region; shared boxes far from it (the other levels'
        // floors) would only make every level's mesh the size of the whole world.
        Vec3 lo(1e30f), hi(-1e30f);
        for (auto* box : engine_.FindObjectsOfType<engine::BoxCollider>(true)) {
            // Triggers do not block, disabled boxes are not there, and boxes on a rigidbody can
            // move, so none of them belongs to the static scenery.
            if (box->isTrigger || !box->enabled() || box->attachedRigidbody()) continue;
            const GameObject& go = box->gameObject();
            bool skip = false;
            for (std::size_t j = 0; j < levels.size() && !skip; ++j) {
                // The level's own root is exempt here, but the wave roots below are excluded for
                // every level, this one included.
                if (j != index && Under(go, levels[j].levelObject.get())) skip = true;
                for (auto& root : levels[j].wavesObject)
                    if (Under(go, root.get())) skip = true;
            }
            if (skip) continue;
            const Transform& t = box->transform();
            // The absolute value keeps the half sizes positive under a mirrored scale: size (2, 4,
            // 2) with scale (-1, 1, 1) gives (1, 2, 1).
            Solid s{t.TransformPoint(box->center), glm::abs(0.5f * box->size * t.lossyScale()), t.rotation(),
                    Under(go, levels[index].levelObject.get())};
            if (s.own) {
                const Vec3 reach = reachOf(s);
                lo = glm::min(lo, s.centre - reach);
                hi = glm::max(hi, s.centre + reach);
            }
            solids.push_back(s);
        }
        // The limits start inverted, at 1e30 and -1e30, so this holds only once one of the level's
        // own boxes has widened them. Without such a box there is no region, and every box that
        // was not skipped goes into the mesh.
        const bool bounded = lo.x <= hi.x;
        constexpr float kMargin = 10.0f;
        engine::NavGeometry g;
        for (const Solid& s : solids) {
            if (bounded && !s.own) {
                const Vec3 reach = reachOf(s);
                const Vec3 a = s.centre - reach, b = s.centre + reach;
                // Shared boxes are compared in x and z only, so height never rules one out. With a
                // region ending at x = 20, a box starting at 31 is dropped, while one starting at
                // 29 stays if it is also near in z.
                if (b.x < lo.x - kMargin || a.x > hi.x + kMargin || b.z < lo.z - kMargin || a.z > hi.z + kMargin)
                    continue;
            }
            g.AddBox(s.centre, s.half, s.rotation);
        }
        // Caught before the build so that the report names the cause, namely that filtering left
        // nothing to stand on.
        if (g.indices.empty()) {
            *error = "no static geometry to walk on";
            return nullptr;
        }
        auto built = engine::NavMesh::Build(g, Settings());
        if (!built) *error = built.error;
        return built.mesh;
    }

    bool OnMesh(const engine::NavMesh& mesh, const Vec3& p) const {
        return mesh.SamplePosition(p, kOnMeshTolerance).has_value();
    }

    void PointOnMesh(const engine::NavMesh& mesh, const GameObject* go, const std::string& path,
                     const std::string& what) {
        // An unset reference is passed over without a report; only points that exist are held
        // against the mesh.
        if (!go) return;
        Vec3 p = go->transform().position();
        if (!OnMesh(mesh, p)) Problem(path, what + " " + Quoted(*go) + " at " + Pos(p) + " is off the navigation mesh");
    }

    void CheckLevel(const std::vector<game::Level>& levels, std::size_t index) {
        const game::Level& level = levels[index];
        const std::string at = "[" + std::to_string(index) + "]";
        std::string error;
        // One mesh is built per level and shared by all the checks below. If there is none, the
        // level gets a single problem and the rest of its checks are skipped, as they would have
        // nothing to measure against.
        auto mesh = MeshFor(levels, index, &error);
        if (!mesh) {
            Problem(at, "level " + std::to_string(index + 1) + " has no navigation mesh: " + error);
            return;
        }
        PointOnMesh(*mesh, level.PlayerSpawnPoint.get(), at + ".PlayerSpawnPoint", "spawn point");
        // Where the next wave's walk starts: the spawn point at first, then the latest cover that
        // is set. If wave 1 has cover A and wave 2 has none, wave 3 is still walked from A.
        const GameObject* previous = level.PlayerSpawnPoint.get();
        for (std::size_t w = 0; w < level.Waves.size(); ++w) {
            const game::Wave& wave = level.Waves[w];
            const std::string wp = at + ".Waves[" + std::to_string(w) + "]";
            // The same count is added up over the waves to give the level's target and reward, so
            // a zero here would also lower those.
            if (wave.noOfEnemies < 1)
                Problem(wp + ".noOfEnemies", "wave " + std::to_string(w + 1) + " has no enemies to kill (noOfEnemies " +
                                                 std::to_string(wave.noOfEnemies) + ")");
            CheckWalk(*mesh, wave, wp, previous);
            if (wave.coverPoint) previous = wave.coverPoint.get();
            CheckAnimation(wave.objsToEnable.get(), wave.animationToPlay, wp + ".animationToPlay");
            CheckAnimation(wave.objsToEnableTwo.get(), wave.animationToPlayTwo, wp + ".animationToPlayTwo");
            // Wave roots pair with waves by index. A shorter list or an unset entry just leaves
            // that wave without an enemy check.
            if (w < level.wavesObject.size() && level.wavesObject[w])
                CheckEnemies(*mesh, *level.wavesObject[w], at + ".wavesObject[" + std::to_string(w) + "]", w);
        }
    }

    // Spawn (or the previous cover), the wave's path points in order, then its cover: each point
    // on the mesh and each leg walkable.
    void CheckWalk(const engine::NavMesh& mesh, const game::Wave& wave, const std::string& wp,
                   const GameObject* previous) {
        // Each stop carries its own JSON path, so a problem points at the exact field. The cover
        // goes last because the walk ends there.
        std::vector<std::pair<const GameObject*, std::string>> stops;
        for (std::size_t k = 0; k < wave.pathPoints.size(); ++k)
            stops.emplace_back(wave.pathPoints[k].get(), wp + ".pathPoints[" + std::to_string(k) + "]");
        stops.emplace_back(wave.coverPoint.get(), wp + ".coverPoint");
        for (auto& [go, path] : stops) {
            // An unset stop does not break the chain: previous stays put, and the next leg runs
            // from the last stop that exists.
            if (!go) continue;
            Vec3 p = go->transform().position();
            // Path point entries end in "]", so the ending alone tells the two kinds of stop
            // apart.
            bool isCover = path.ends_with(".coverPoint");
            if (!OnMesh(mesh, p)) {
                Problem(path, std::string(isCover ? "cover point " : "path point ") + Quoted(*go) + " at " + Pos(p) +
                                  " is off the navigation mesh");
            } else if (previous && OnMesh(mesh, previous->transform().position())) {
                // A route is asked for only when both ends are on the mesh. A stop off the mesh is
                // thus reported once for its position and not again as unreachable.
                auto route = mesh.FindPath(previous->transform().position(), p);
                // A partial route counts as a failure too, since it stops short of the target.
                if (route.status != engine::NavPathStatus::Complete)
                    Problem(path, std::string(isCover ? "cover point " : "path point ") + Quoted(*go) +
                                      " cannot be reached from " + Quoted(*previous));
            }
            // Moves on even after a reported stop, so each leg is judged from its direct
            // predecessor. The pointer is this call's own copy; CheckLevel advances its own from
            // cover to cover.
            previous = go;
        }
    }

    void CheckAnimation(const GameObject* target, const std::string& state, const std::string& path) {
        // Either half may be left out: no object to enable, or no state to play on it, means there
        // is nothing to verify.
        if (!target || state.empty()) return;
        auto* animator = target->GetComponent<engine::Animator>();
        if (!animator) return Problem(path, "animation \"" + state + "\" but " + Quoted(*target) + " has no Animator");
        const auto& def = animator->controller.def;
        // A negative index means the controller has no state of that name. Names can be compared
        // only when the controller's definition is present.
        if (def && def->FindState(state) < 0)
            Problem(path, "unknown animation clip \"" + state + "\" in the controller of " + Quoted(*target) + " (" +
                              animator->controller.path + ")");
    }

    void CheckEnemies(const engine::NavMesh& mesh, GameObject& root, const std::string& path, std::size_t w) {
        std::vector<GameObject*> enemies;
        // Collection starts at the children, so a wave root that is itself tagged "Enemy" does not
        // count as one of its enemies.
        for (Transform* child : root.transform().children()) CollectEnemies(child->gameObject(), enemies);
        if (enemies.empty())
            Problem(path, "wave root " + Quoted(root) + " of wave " + std::to_string(w + 1) + " holds no enemy");
        for (GameObject* enemy : enemies) {
            auto* ai = enemy->GetComponent<game::BaseCustomAI>();
            // An object that is an enemy by tag alone still keeps the root from being reported as
            // empty, but it has no patrol or cover points to check.
            if (!ai) continue;
            const std::string ep = path + " (" + enemy->name + ")";
            PointOnMesh(mesh, enemy, ep, "enemy");
            for (std::size_t k = 0; k < ai->pathPoints.size(); ++k)
                PointOnMesh(mesh, ai->pathPoints[k].get(), ep + ".pathPoints[" + std::to_string(k) + "]", "patrol point");
            // Only EnemyAI and types derived from it have the two cover points; the other
            // behaviours are done after their patrol points.
            if (auto* rifle = dynamic_cast<game::EnemyAI*>(ai)) {
                PointOnMesh(mesh, rifle->coverPoint.get(), ep + ".coverPoint", "enemy cover point");
                PointOnMesh(mesh, rifle->secondCoverPoint.get(), ep + ".secondCoverPoint", "enemy cover point");
            }
        }
    }

    engine::Engine& engine_;
    std::string where_;
    std::vector<std::string>& problems_;
};

// Sprite names the scene gives as text.
void CheckSprites(const engine::Component& c, const std::string& where, std::vector<std::string>& problems) {
    // Reports one field if its name is unknown; empty names pass through KnownSprite.
    auto bad = [&](const std::string& field, const std::string& name) {
        if (!KnownSprite(name))
            problems.push_back(where + ": " + Quoted(c.gameObject()) + " " + field + ": unknown sprite \"" + name + "\"");
    };
    if (auto* image = dynamic_cast<const engine::Image*>(&c)) bad("Image.sprite", image->sprite);
    // Both managers hold the same kind of chapter list, so the owner's name is passed in to keep
    // the paths apart, as in GameManager.chapters[0].levelDetails[2].levelImage.
    auto chapters = [&](const std::string& owner, const std::vector<game::ChapterData>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = owner + ".chapters[" + std::to_string(i) + "]";
            bad(at + ".bossImage", list[i].bossImage);
            for (std::size_t k = 0; k < list[i].levelDetails.size(); ++k)
                bad(at + ".levelDetails[" + std::to_string(k) + "].levelImage", list[i].levelDetails[k].levelImage);
        }
    };
    if (auto* gm = dynamic_cast<const game::GameManager*>(&c)) {
        bad("GameManager.offBtn", gm->offBtn);
        bad("GameManager.onBtn", gm->onBtn);
        chapters("GameManager", gm->chapters);
    }
    if (auto* menu = dynamic_cast<const game::MainMenuManager*>(&c)) chapters("MainMenuManager", menu->chapters);
}

// Texture names of the meshes: a misspelt one would draw plain colour without a word.
void CheckTextures(const engine::Component& c, const std::string& where, std::vector<std::string>& problems) {
    auto* r = dynamic_cast<const engine::MeshRenderer*>(&c);
    // A renderer without a texture name is legitimate and is not looked up.
    if (!r || r->texture.empty()) return;
    const auto& textures = engine::ProceduralTextureNames();
    if (std::find(textures.begin(), textures.end(), r->texture) == textures.end())
        problems.push_back(where + ": " + Quoted(c.gameObject()) + " MeshRenderer.texture: unknown texture \"" +
                           r->texture + "\"");
}

// Prefab files no scene uses are still content: each is read and built on its own.
void CheckPrefabs(engine::Engine& e, const fs::path& dir, std::vector<std::string>& problems) {
    std::error_code ec;
    // The folder is optional. The error_code overloads here and in the loop report trouble through
    // ec instead of throwing, and an error ends the listing.
    if (!fs::is_directory(dir / "prefabs", ec)) return;
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir / "prefabs", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".json")
            files.push_back(fs::relative(it->path(), dir).generic_string());
    // Directory iteration has no set order, so sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
        std::string error;
        auto def = e.LoadPrefab(file, &error);
        // The loader's own message is preferred; the fallback makes sure a failed prefab never
        // yields an empty line.
        if (!def) problems.push_back(error.empty() ? file + ": unusable prefab" : error);
    }
}

// The targets and rewards the designer tool writes from the level list (60 coins a kill, 940
// more on a boss level), so the built-in records can be held against them.
void FillChapterTargets(std::vector<game::ChapterData>& chapters, const std::vector<int>& levelKills) {
    for (auto& chapter : chapters)
        for (std::size_t a = 0; a < chapter.levelDetails.size(); ++a) {
            auto& d = chapter.levelDetails[a];
            // Positions in the chapter are turned into positions in the whole level list. A
            // chapter starting at 5 has its third level at index 7, shown as level 8; with 12
            // kills the reward is 720, or 1660 on a boss level.
            const int index = chapter.startingIndexForLevel + static_cast<int>(a);
            d.levelNumber = index + 1;
            d.totalTarget = 0;
            // An index outside the level list leaves the target at 0, and the reward is then 0, or
            // 940 on a boss level.
            if (index >= 0 && index < static_cast<int>(levelKills.size()))
                d.totalTarget = levelKills[static_cast<std::size_t>(index)];
            d.levelReward = 60 * d.totalTarget + (d.isBoss ? 940 : 0);
        }
}

// A built-in record against the same chapter as the level scene builds it from the level list:
// a record that disagrees would show the player other targets, rewards or texts.
void CompareChapter(const std::string& shown, const game::ChapterData& record, const game::ChapterData& built,
                    std::vector<std::string>& problems) {
    auto text = [&](const char* field, const std::string& have, const std::string& want) {
        // An empty text in the level scene means it has nothing to say, so the record's own text
        // stands. WriteChapters follows the same rule when it fills empty texts from the stored
        // record.
        if (!want.empty() && have != want)
            problems.push_back(shown + ": " + field + ": \"" + have + "\", the level scene's chapter has \"" + want + "\"");
    };
    text("chapterDescription", record.chapterDescription, built.chapterDescription);
    text("location", record.location, built.location);
    text("mission", record.mission, built.mission);
    if (record.startingIndexForLevel != built.startingIndexForLevel)
        problems.push_back(shown + ": startingIndexForLevel: " + std::to_string(record.startingIndexForLevel) +
                           ", the level list starts the chapter at " + std::to_string(built.startingIndexForLevel));
    if (record.levelDetails.size() != built.levelDetails.size()) {
        problems.push_back(shown + ": levelDetails: " + std::to_string(record.levelDetails.size()) +
                           " levels, the level list gives the chapter " + std::to_string(built.levelDetails.size()));
        // With unequal counts the loop below would index past the shorter list, so the size
        // problem is the last one reported for this record.
        return;
    }
    for (std::size_t i = 0; i < record.levelDetails.size(); ++i) {
        const auto& a = record.levelDetails[i];
        const auto& b = built.levelDetails[i];
        const std::string at = shown + ": levelDetails[" + std::to_string(i) + "].";
        auto number = [&](const char* field, int have, int want) {
            if (have != want)
                problems.push_back(at + field + ": " + std::to_string(have) + ", the level list gives " + std::to_string(want));
        };
        number("levelNumber", a.levelNumber, b.levelNumber);
        number("totalTarget", a.totalTarget, b.totalTarget);
        number("levelReward", a.levelReward, b.levelReward);
        if (a.isBoss != b.isBoss)
            problems.push_back(at + "isBoss: " + (a.isBoss ? "true" : "false") + ", the level list gives " +
                               (b.isBoss ? "true" : "false"));
    }
}

// Built-in chapter records, read the way a chapter loads them when no save file exists.
void CheckChapters(const fs::path& dir, const std::vector<game::ChapterData>& built, std::vector<std::string>& problems) {
    std::error_code ec;
    const fs::path folder = dir / "resources" / "ChapterData";
    if (!fs::is_directory(folder, ec)) return;
    std::vector<fs::path> files;
    // Reads this folder only, without descending, and likewise stops at the first listing error.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        const std::string shown = fs::relative(f, dir).generic_string();
        std::string error;
        auto json = engine::ReadJsonFile(f.string(), shown, &error);
        if (!json) {
            problems.push_back(error);
            continue;
        }
        game::ChapterData chapter;
        std::string problem;
        // A record that cannot be applied is reported for that alone; its pictures and numbers are
        // not looked at.
        if (!game::ChapterData::ApplyLoadedData(*json, chapter, &problem)) problems.push_back(shown + ": " + problem);
        else {
            if (!KnownSprite(chapter.bossImage))
                problems.push_back(shown + ": bossImage: unknown sprite \"" + chapter.bossImage + "\"");
            for (std::size_t k = 0; k < chapter.levelDetails.size(); ++k)
                if (!KnownSprite(chapter.levelDetails[k].levelImage))
                    problems.push_back(shown + ": levelDetails[" + std::to_string(k) + "].levelImage: unknown sprite \"" +
                                       chapter.levelDetails[k].levelImage + "\"");
            // Records pair with the level scene's chapters by chapterName, not by file name or
            // order. One that matches no chapter is not compared.
            for (const auto& b : built)
                if (b.chapterName == chapter.chapterName) CompareChapter(shown, chapter, b, problems);
        }
    }
}

}  // namespace

namespace {
// Declared ahead because the public functions below call it, while its definition comes last.
// Unnamed namespaces in one source file are the same namespace, so this is that function.
std::vector<std::string> Check(const fs::path& dir, std::vector<game::ChapterData>* chaptersOut);
}  // namespace

std::vector<std::string> CheckContent(const fs::path& dir) { return Check(dir, nullptr); }

std::vector<game::ChapterData> LevelSceneChapters(const fs::path& dir, std::vector<std::string>* problems) {
    std::vector<game::ChapterData> chapters;
    // Runs the whole check, so chapters can come back along with problems. The list stays empty
    // when Check returns early, for instance when the directory or the build list cannot be read.
    auto found = Check(dir, &chapters);
    if (problems) *problems = std::move(found);
    return chapters;
}

int WriteChapters(const fs::path& dir, bool write, std::ostream& out, std::ostream& err) {
    std::vector<std::string> problems;
    auto chapters = LevelSceneChapters(dir, &problems);
    // The problems are printed only in this case, where they may explain why no chapters came out.
    if (chapters.empty()) {
        for (auto& p : problems) err << p << "\n";
        err << dir.string() << ": the level scene has no chapters\n";
        return 2;
    }
    const fs::path folder = dir / "resources" / "ChapterData";
    for (auto& chapter : chapters) {
        std::string why;
        // The chapter name becomes a file name, so it is tested before being joined to the folder.
        // Chapters are handled in turn: when a name is refused, those before it have already been
        // printed or written.
        if (!game::IsPlainFileStem(chapter.chapterName, &why)) {
            err << "chapter name " << why << "\n";
            return 2;
        }
        const fs::path file = folder / (chapter.chapterName + ".json");
        // Texts and pictures the level scene does not give stay as the built-in record has them.
        std::string error;
        // A missing or unreadable record is no obstacle: the chapter is then written with what the
        // level scene gave it.
        if (auto old = engine::ReadJsonFile(file.string(), file.string(), &error)) {
            game::ChapterData before;
            std::string problem;
            if (game::ChapterData::ApplyLoadedData(*old, before, &problem)) {
                // The pairs hold pointers, so assigning through mine changes the chapter itself.
                // Only empty texts are filled; a text from the level scene wins.
                for (auto [mine, theirs] : {std::pair{&chapter.chapterDescription, &before.chapterDescription},
                                            std::pair{&chapter.location, &before.location},
                                            std::pair{&chapter.mission, &before.mission}})
                    if (mine->empty()) *mine = *theirs;
                // Pictures are carried over by position, up to the end of the shorter list, so
                // extra levels on either side are left alone.
                for (std::size_t i = 0; i < chapter.levelDetails.size() && i < before.levelDetails.size(); ++i)
                    if (chapter.levelDetails[i].levelImage.empty())
                        chapter.levelDetails[i].levelImage = before.levelDetails[i].levelImage;
            }
        }
        // Printing and writing share this text, so the printed form shows just what would be
        // stored, apart from the newline added after it.
        const std::string text = chapter.SaveRecord().dump(4);
        if (!write) {
            out << text << "\n";
            continue;
        }
        std::error_code ec;
        // A failure here is not tested at once; the temporary file then cannot be opened, and the
        // flush test below reports it.
        fs::create_directories(folder, ec);
        // The temporary file sits beside its target, as <chapterName>.json.tmp, so the rename
        // stays within one folder and readers never see a half-written record.
        const fs::path temp = fs::path(file).concat(".tmp");
        {
            // The inner block closes the stream before the rename, since Windows will not normally
            // rename a file that is still open.
            std::ofstream f(temp, std::ios::binary | std::ios::trunc);
            f << text;
            // Flushing pushes the buffered text out, so a failed open or write shows up here while
            // the old record is still untouched.
            if (!f.flush()) {
                err << temp.string() << ": cannot be written\n";
                return 1;
            }
        }
        fs::rename(temp, file, ec);
        if (ec) {
            err << file.string() << ": cannot be replaced: " << ec.message() << "\n";
            return 1;
        }
        out << "wrote " << fs::relative(file, dir).generic_string() << "\n";
    }
    return 0;
}

namespace {

std::vector<std::string> Check(const fs::path& dir, std::vector<game::ChapterData>* chaptersOut) {
    std::vector<std::string> problems;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return {dir.string() + ": content directory not found"};
    host::RegisterAllTypes();
    engine::Engine e(engine::EngineOptions{dir, 0.02, 1});
    // This assigns rather than appends, so it has to come before anything else is added to the
    // list.
    problems = e.contentErrors();
    // Clip names resolve against the clips file while fields are read.
    auto& audio = e.AddSubsystem<engine::AudioSystem>(e);
    for (auto& p : audio.clipErrors()) problems.push_back(p);
    // Animator controllers are read (and their state names known) as fields are read.
    e.AddSubsystem<engine::AnimationSystem>(e);
    game::AddCampaignSource(e);

    std::string error;
    // Without the build list there is nothing to validate. Returning here leaves chaptersOut as
    // the caller passed it.
    if (!e.LoadBuildList(&error)) {
        problems.push_back(error);
        return problems;
    }
    // A copy, because the loop replaces the engine's list with one scene at a time and the full
    // list is put back afterwards.
    const auto scenes = e.buildList();
    std::vector<game::ChapterData> levelChapters;  // as the level scene builds them
    std::vector<int> levelKills;  // kills over all waves, by level
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        const std::string file = scenes[i].file;
        engine::Json raw;
        // The file is read a second time as plain JSON just to find where the manager is written.
        // If that fails, raw stays null and the path falls back on the type name.
        if (auto json = engine::ReadJsonFile((dir / file).string(), file, &error); json && json->is_object())
            raw = (*json)["objects"];
        const std::string managerPath = FindComponentPath(raw, "EnemyManager", "objects");
        // One scene at a time, so each problem of the level checks can name its file.
        e.SetBuildList({scenes[i]});
        // Problems of the checks below name their own file and place, so they bypass the
        // loader's prefix.
        std::vector<std::string> own;
        // The callback sees each component with the scene's objects alive, which the level checks
        // need because they search the engine for colliders and surfaces.
        auto found = e.ValidateBuildList([&](const engine::Component& c, std::vector<std::string>& out) {
            host::InspectContent(c, out);
            CheckSprites(c, file, own);
            CheckTextures(c, file, own);
            // Copied out, as the component does not outlast its scene. If several scenes have a
            // GameManager, the last one visited supplies the chapters.
            if (auto* gm = dynamic_cast<const game::GameManager*>(&c)) levelChapters = gm->chapters;
            if (auto* manager = dynamic_cast<const game::EnemyManager*>(&c)) {
                // Starts afresh for each manager, so the kills belong to the last level list
                // visited and never mix two lists. Waves of 3, 4 and 5 enemies make one entry of
                // 12.
                levelKills.clear();
                for (const auto& level : manager->Level) {
                    int kills = 0;
                    for (const auto& w : level.Waves) kills += w.noOfEnemies;
                    levelKills.push_back(kills);
                }
            }
            if (auto* manager = dynamic_cast<const game::EnemyManager*>(&c)) {
                // The fallback name serves when the component is not written directly in the
                // scene's objects.
                LevelChecker checker(e, file + ": " + (managerPath.empty() ? "EnemyManager" : managerPath) + ".Level", own);
                checker.Check(manager->Level);
            }
        });
        problems.insert(problems.end(), found.begin(), found.end());
        problems.insert(problems.end(), own.begin(), own.end());
    }
    // Done only after all scenes, because the chapters and the level list are captured separately
    // and may arrive in either order. CheckChapters below needs the finished numbers.
    FillChapterTargets(levelChapters, levelKills);
    if (chaptersOut) *chaptersOut = levelChapters;
    e.SetBuildList(scenes);
    CheckPrefabs(e, dir, problems);
    CheckChapters(dir, levelChapters, problems);
    // A false result without a message is not treated as a problem; only an explained failure is
    // reported.
    if (std::string autoplayError; !host::Autoplay::ReadButtons(dir, &autoplayError) && !autoplayError.empty())
        problems.push_back(autoplayError);
    // The same problem met through several scenes is reported once.
    std::vector<std::string> unique;
    std::set<std::string> seen;
    // insert reports true only for the first copy of a line, so the result keeps the order in
    // which problems were first met.
    for (auto& p : problems)
        if (seen.insert(p).second) unique.push_back(p);
    return unique;
}

}  // namespace

}  // namespace content
