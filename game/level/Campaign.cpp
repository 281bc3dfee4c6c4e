/*
 * Expands compact level files into the full JSON of a scene while that scene loads. Expand reads a
 * campaign index, finds the components and the root object that hold levels, and runs a
 * LevelWriter on the level files the index lists. An accepted level yields a floor for the scene's
 * roots, a tree of scenery and enemies under the levels' parent, and a record for the level list,
 * while its kill count goes into the chapter's details. Problems are gathered as text through a
 * Reader, and a level that raised one is left out. Expand also stores the figures of each level
 * scene it finishes, from which BuildPart later decides which level's objects get built, so it has
 * to run first.
 */
#include "game/level/Campaign.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/core/Log.h"
#include "game/level/LevelData.h"
#include "game/level/Locations.h"

namespace game {

using engine::Json;

namespace {

// Reads one compact file, collecting every problem with its file and JSON path.
struct Reader {
    std::string file;
    // The same list is shared by the index's reader and the readers of the level files, so code
    // that wants to know whether its own part failed compares the list's size before and after.
    std::vector<std::string>& errors;

    // Puts the pieces together as "file: path: what", for example "a.json: arena.size: expected
    // ...". An empty path stands for the top of the file and is left out together with its colon.
    void Error(const std::string& path, const std::string& what) {
        errors.push_back(file + ": " + (path.empty() ? "" : path + ": ") + what);
    }

    // Refuses keys outside `known`, so a misspelt key is not silently ignored.
    bool Keys(const Json& j, const std::string& path, const std::set<std::string>& known) {
        // This is the one case that gives false: without an object there is nothing further to
        // read, so callers stop here.
        if (!j.is_object()) {
            Error(path, "expected an object");
            return false;
        }
        for (auto& [key, value] : j.items())
            if (!known.count(key)) Error(path.empty() ? key : path + "." + key, "unknown key \"" + key + "\"");
        // Unknown keys are reported but still give true, so the caller goes on and finds the
        // remaining problems in the same run. The reported error is what gets the level refused in
        // the end.
        return true;
    }

    // Used for sizes as well as points. A size must not go through Point, because the two-number
    // form would give it a height of 0.
    bool IsVec3(const Json& j) {
        return j.is_array() && j.size() == 3 && j[0].is_number() && j[1].is_number() && j[2].is_number();
    }

    // A point: [x, y, z], or [x, z] on the floor.
    std::optional<Json> Point(const Json& j, const std::string& path) {
        // The short form gets height 0, so [3, 7] becomes [3, 0, 7]. Callers can then index three
        // numbers without checking again.
        if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) return Json::array({j[0], 0, j[1]});
        if (IsVec3(j)) return j;
        Error(path, "expected a point [x, z] or [x, y, z]");
        return std::nullopt;
    }

    // Returns a copy of the value, or nothing after reporting the missing key. The type of the
    // value is left for the caller to check.
    std::optional<Json> Required(const Json& j, const std::string& key, const std::string& path) {
        if (!j.contains(key)) {
            Error(path, "missing required key \"" + key + "\"");
            return std::nullopt;
        }
        return j[key];
    }

    // A missing key gives an empty list without an error, since the lists read this way are
    // optional here. Malformed entries are reported and dropped, so the result can be shorter than
    // the list in the file, and a caller that needs an exact number has to check it.
    std::vector<Json> Points(const Json& j, const std::string& key, const std::string& path) {
        std::vector<Json> out;
        if (!j.contains(key)) return out;
        if (!j[key].is_array()) {
            Error(path + "." + key, "expected a list of points");
            return out;
        }
        for (std::size_t i = 0; i < j[key].size(); ++i)
            if (auto p = Point(j[key][i], path + "." + key + "[" + std::to_string(i) + "]")) out.push_back(*p);
        return out;
    }
};

// Marks a generated object, and its components and children, as coming from `path` of `file`.
void Mark(Json& obj, const std::string& file, const std::string& path) {
    // The object's own marks and those of its direct components are overwritten, but a child that
    // already has a "$file" keeps its marks. That lets small pieces be marked with their exact
    // path first and the whole level with an empty path last.
    obj["$file"] = file;
    obj["$path"] = path;
    if (obj.contains("components"))
        for (auto& c : obj["components"]) {
            c["$file"] = file;
            c["$path"] = path;
        }
    if (obj.contains("children"))
        for (auto& child : obj["children"])
            if (!child.contains("$file")) Mark(child, file, path);
}

// The position is the centre of the box, not its base, so callers raise it by half the height
// where it should stand on the floor. The same size goes to collider and mesh, which keeps what is
// seen and what is hit alike.
Json Box(const std::string& name, const Json& position, const Json& size, const std::string& texture,
         const Json& color, const std::string& layer = "Default", bool hitEffect = true) {
    // The collider comes first and the renderer second. Enemy shifts its low wall through
    // components 0 and 1, so changing this order would put the shift on the wrong component.
    Json comps = Json::array({{{"type", "BoxCollider"}, {"size", size}},
                              {{"type", "MeshRenderer"},
                               {"primitive", "Box"},
                               {"color", color},
                               {"texture", texture},
                               {"size", size}}});
    if (hitEffect) comps.push_back({{"type", "HitEffect"}, {"EffectName", "Impact"}, {"DestroyAfter", 1}});
    return {{"name", name}, {"position", position}, {"layer", layer}, {"components", std::move(comps)}};
}

// An object with an id and a place but no components; records and override fields refer to it by
// the id.
Json Marker(const std::string& id, const std::string& name, const Json& position) {
    return {{"id", id}, {"name", name}, {"position", position}};
}

// Needs an array of three numbers, which Point guarantees. The JSON library throws when a value
// read as a double is not a number.
Json Offset(const Json& p, double dx, double dy, double dz) {
    return Json::array({p[0].get<double>() + dx, p[1].get<double>() + dy, p[2].get<double>() + dz});
}

// Searches depth first in file order, looking at an object's own components before its children,
// and returns the first match or null. The pointer leads into `objects` and is lost as soon as an
// array around it grows.
Json* FindComponent(Json& objects, const std::string& type) {
    if (!objects.is_array()) return nullptr;
    for (auto& o : objects) {
        if (!o.is_object()) continue;
        if (o.contains("components") && o["components"].is_array())
            for (auto& c : o["components"])
                if (c.is_object() && c.value("type", "") == type) return &c;
        if (o.contains("children"))
            if (Json* found = FindComponent(o["children"], type)) return found;
    }
    return nullptr;
}

// Looks at the top level only, unlike FindComponent, and accepts a match on either the name or the
// id. The first match in order wins.
Json* FindRootNamed(Json& objects, const std::string& name) {
    for (auto& o : objects)
        if (o.is_object() && (o.value("name", "") == name || o.value("id", "") == name)) return &o;
    return nullptr;
}

// A shootable key in its lock, freeing nothing but counting toward the reward box.
Json KeyLock(const std::string& id, const Json& position) {
    // The ids of the three children come from the lock's id, such as "C2_W1_key_mesh". The
    // KeyDestroy component below names them by these ids, so both places have to change together.
    Json mesh = {{"id", id + "_mesh"},
                 {"name", "KeyMesh"},
                 {"components",
                  {{{"type", "MeshRenderer"}, {"primitive", "Box"}, {"color", {1, 0.82, 0.2, 1}}, {"texture", "metal"},
                    {"size", {0.6, 0.5, 0.25}}}}}};
    Json burst = {{"id", id + "_burst"},
                  {"name", "Burst"},
                  {"layer", "Ignore Raycast"},
                  {"active", false},
                  {"components",
                   {{{"type", "ParticleEffect"}, {"color", {1, 0.85, 0.2, 1}}, {"endColor", {1, 0.5, 0.1, 0}},
                     {"count", 40}, {"duration", 0.05}, {"speed", 5}, {"spread", 180}, {"lifetime", 0.8},
                     {"startSize", 0.12}, {"endSize", 0.03}, {"gravity", 6}}}}};
    Json alarm = {{"id", id + "_alarm"},
                  {"name", "Alarm"},
                  {"components", {{{"type", "AudioSource"}, {"clip", "carAlarm"}, {"playOnAwake", false}}}}};
    // The lock starts inactive; the wave's record names it in "breakableLock".
    return {{"id", id},
            {"name", "KeyLock"},
            {"tag", "Key"},
            {"active", false},
            {"position", position},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {0.7, 0.8, 0.4}}},
              {{"type", "KeyDestroy"},
               {"meshToDisable", id + "_mesh"},
               {"explosionParticle", id + "_burst"},
               {"clipToPlay", id + "_alarm"}}}},
            {"children", {std::move(mesh), std::move(burst), std::move(alarm)}}};
}

// The three JSON parts go to different places: Expand appends the floor to the scene's roots, the
// root to the children of the levels' parent, and the record to the level list.
struct Expanded {
    Json floor;        // scene root: the walkable ground of the arena (shaped into the mesh at load)
    Json root;         // the level's scenery, markers and wave roots (shown while played)
    Json record;       // the Level record
    int kills = 0;     // kills over all waves
};

// Writes a single level; a new writer is made for each file, because the name tables below belong
// to one level. They are filled in stages: names are collected first, props then note which
// enemies they refer to, and the waves written last use those notes.
class LevelWriter {
public:
    LevelWriter(Reader& r, const Json& kinds, std::string id) : r_(r), kinds_(kinds), id_(std::move(id)) {}
    /// The location the level is dressed in (none: the arena's own textures and the scene's light).
    void SetLocation(const LocationTable* table, std::string name) {
        // The table is kept as a pointer, so it has to live until Write returns. When this method
        // isn't called, the level is written without any location's looks, as happens for the
        // menu.
        locations_ = table;
        location_ = std::move(name);
    }

    // Goes on after most problems so that one run reports as many as possible, and decides at the
    // end whether the level stands. It stops early only where the rest could not be read sensibly,
    // such as a missing arena or a size that is no pair of numbers.
    std::optional<Expanded> Write(const Json& j) {
        // The list may already hold problems of other files. If it held 3 before and still holds 3
        // at the end, this level is accepted.
        const std::size_t before = r_.errors.size();
        if (!r_.Keys(j, "", {"name", "arena", "spawn", "props", "waves", "flags", "texture"})) return std::nullopt;
        Expanded out;
        auto arena = r_.Required(j, "arena", "");
        // Without a spawn the player starts at the arena's origin: the marker becomes a child of
        // the level's root, which is itself placed at that origin.
        auto spawn = j.contains("spawn") ? r_.Point(j["spawn"], "spawn") : std::optional<Json>(Json::array({0, 0, 0}));
        auto waves = r_.Required(j, "waves", "");
        // Tested after all three were read, so a file lacking both arena and waves hears about
        // both at once.
        if (!arena || !spawn || !waves) return std::nullopt;
        if (!r_.Keys(*arena, "arena", {"origin", "size", "floor", "walls", "wallHeight"})) return std::nullopt;
        // An empty result means either a missing key or a malformed point. Point has already
        // reported the second, so just the first is reported below.
        auto origin = arena->contains("origin") ? r_.Point((*arena)["origin"], "arena.origin") : std::nullopt;
        if (!origin) {
            if (!arena->contains("origin")) r_.Error("arena", "missing required key \"origin\"");
            return std::nullopt;
        }
        // The number checks come before the comparisons, because reading a non-number as a double
        // would throw. Without a size the arena is 20 wide and 50 deep.
        Json size = arena->value("size", Json::array({20, 50}));
        if (!size.is_array() || size.size() != 2 || !size[0].is_number() || !size[1].is_number() ||
            size[0].get<double>() <= 2 || size[1].get<double>() <= 2) {
            r_.Error("arena.size", "expected [width, depth] in metres, each above 2");
            return std::nullopt;
        }
        // With the default depth of 50 the floor's centre lies at z = 50 / 2 - 5 = 20, so it spans
        // -5 to 45 and the back wall stands at 45. The floor is 1 thick and centred at -0.5, which
        // puts its top at the height of the origin.
        const double w = size[0].get<double>(), d = size[1].get<double>();
        const std::string floorTex = arena->value("floor", "concrete");
        const std::string wallTex = arena->value("walls", "brick");
        const double wallH = arena->value("wallHeight", 3.0);

        // The floor runs from 5 m behind the spawn to the far end; walls on three sides.
        out.floor = Box(j.value("name", id_) + " Floor", Offset(*origin, 0, -0.5, d / 2 - 5), {w, 1, d}, floorTex,
                        {0.9, 0.9, 0.88, 1});
        // The floor is a root of its own, so the marking of the level's tree at the end does not
        // reach it.
        r_.file.empty() ? void() : Mark(out.floor, r_.file, "arena");
        Json kids = Json::array();
        // The id is the one the record gives as "PlayerSpawnPoint".
        kids.push_back(Marker(id_ + "_spawn", "SpawnPoint", *spawn));
        // The walls are children of the level's root, so their places leave out the origin that
        // the floor had to add. Each is centred on its edge: for a width of 20 the side walls
        // stand at x = -10 and 10, and half the wall height as y puts their base on the floor.
        kids.push_back(Box("WallLeft", {-w / 2, wallH / 2, d / 2 - 5}, {1, wallH, d}, wallTex, {0.8, 0.75, 0.7, 1}));
        kids.push_back(Box("WallRight", {w / 2, wallH / 2, d / 2 - 5}, {1, wallH, d}, wallTex, {0.8, 0.75, 0.7, 1}));
        kids.push_back(Box("WallBack", {0, wallH / 2, d - 5}, {w, wallH, 1}, wallTex, {0.8, 0.75, 0.7, 1}));
        // Runs while the list holds just the spawn marker and the walls; what is added later is
        // marked with its own path.
        for (auto& k : kids) Mark(k, r_.file, "arena");

        // Has to come before any prop or wave is written, since those look up names that may
        // appear further down in the file.
        NamePropsAndEnemies(j);
        // Props go before waves. A boss introduction notes which enemies it refers to or keeps
        // hidden, and those notes are read when the enemies are written.
        if (j.contains("props")) {
            if (!j["props"].is_array()) r_.Error("props", "expected a list of props");
            else
                for (std::size_t i = 0; i < j["props"].size(); ++i) Prop(j["props"][i], "props[" + std::to_string(i) + "]", kids);
        }

        // "levelObject" repeats the id of the root built below. MarkLevelParts uses it to find the
        // root that belongs to a record.
        Json record = {{"PlayerSpawnPoint", id_ + "_spawn"}, {"levelObject", id_}};
        if (j.contains("flags")) {
            const std::set<std::string> flags = {"forceGoToMenu", "isBossLevel", "showSniperHolster",
                                                 "showMiniBossTarget", "specialWeaponLevel"};
            if (r_.Keys(j["flags"], "flags", flags))
                for (auto& [k, v] : j["flags"].items()) {
                    if (!v.is_boolean()) r_.Error("flags." + k, "expected true or false");
                    else record[k] = v;
                }
        }
        Json waveRecords = Json::array(), roots = Json::array();
        bool hasKeys = false;
        if (!waves->is_array() || waves->empty()) {
            r_.Error("waves", "expected a list of at least one wave");
            return std::nullopt;
        }
        // A wave that could not be written has reported why, and the loop goes on to check the
        // others. Numbers come from the position in the file, not from the waves written so far,
        // so they agree with the ids prepared by NamePropsAndEnemies.
        for (std::size_t i = 0; i < waves->size(); ++i) {
            Json rec;
            if (!Wave((*waves)[i], i, kids, rec, out.kills, hasKeys)) continue;
            waveRecords.push_back(rec);
            roots.push_back(id_ + "_W" + std::to_string(i + 1));
        }
        record["Waves"] = std::move(waveRecords);
        record["wavesObject"] = std::move(roots);
        if (hasKeys) record["hasKeys"] = true;
        out.record = std::move(record);
        // The level starts inactive. Its name falls back to its id.
        out.root = {{"id", id_}, {"name", j.value("name", id_)}, {"position", *origin}, {"active", false}, {"children", std::move(kids)}};
        // The empty path serves as the fallback for whatever has no finer mark yet; children
        // marked earlier keep theirs.
        Mark(out.root, r_.file, "");
        // Comes after the marking, because the dressing recognises props by their "$path".
        DressInLocation(j, w, d, out);
        // One problem anywhere in the file refuses the whole level, including those that did not
        // stop the writing above.
        if (r_.errors.size() != before) return std::nullopt;
        return out;
    }

private:
    // The location's looks (its floor and walls over the arena's own, so a chapter looks one
    // place), its environment, the ground around the arena and the scenery beyond the walls.
    void DressInLocation(const Json& j, double w, double d, Expanded& out) {
        // An empty name also stands for a location that ChapterLocation has already reported as
        // unknown, so nothing is reported again here.
        if (!locations_ || location_.empty()) return;
        // The floor is changed by hand because it lies outside the tree whose children are
        // restyled further down.
        const Json* loc = locations_->Find(location_);
        if (!loc) return;
        if (auto floor = LocationTable::Surface(*loc, "floor"))
            for (auto& c : out.floor["components"])
                if (c.value("type", "") == "MeshRenderer") LocationTable::Apply(c, *floor);
        static const Json kNoProps = Json::array();
        const auto found = j.find("props");
        // Binding a reference to a static empty array covers a level without props and avoids a
        // copy of the list; the callback below reads through it.
        const Json& props = found != j.end() ? *found : kNoProps;
        locations_->Restyle(out.root["children"], location_, [&](const Json& kid) {
            // A prop that names its texture keeps it.
            const std::string path = kid.value("$path", "");
            if (path.rfind("props[", 0) == 0 && props.is_array()) {
                // For "props[12]" the text from position 6 is "12]", and the conversion reads the
                // digits and stops at the bracket. That leads back to the entry in the file, where
                // it can be seen whether the texture was written there or is a default.
                const std::size_t i = std::stoul(path.substr(6));
                return i < props.size() && props[i].is_object() && props[i].contains("texture");
            }
            return false;
        });
        // For the default arena these are 10, -5 and 45: half the width, then the near and far
        // ends of the floor in z.
        locations_->Dress(out.root, location_, LevelArena{w / 2, -5, d - 5});
    }

    void Prop(const Json& p, const std::string& path, Json& kids) {
        // Set pieces branch off before the key check because they accept other keys than the plain
        // props do.
        if (p.is_object() && p.contains("kind") && p["kind"].is_string() && SetPieceKinds().count(p["kind"].get<std::string>()))
            return SetPiece(p, path, kids);
        if (!r_.Keys(p, path, {"kind", "at", "size", "texture", "prefab", "name"})) return;
        auto at = p.contains("at") ? r_.Point(p["at"], path + ".at") : std::nullopt;
        if (!p.contains("at")) r_.Error(path, "missing required key \"at\"");
        if (!at) return;
        // Without a kind, an entry that names a prefab is a prefab and any other is a crate.
        // NamePropsAndEnemies applies the same rule, and the two have to agree or references would
        // be checked against the wrong kind.
        const std::string kind = p.value("kind", p.contains("prefab") ? "prefab" : "crate");
        Json obj;
        if (kind == "prefab") {
            if (!p.contains("prefab") || !p["prefab"].is_string()) return r_.Error(path, "a prefab prop names its \"prefab\" file");
            obj = {{"prefab", p["prefab"]}, {"name", p.value("name", "Prop")}, {"position", *at}};
        } else if (kind == "crate" || kind == "block") {
            // The default is a cube of 1.2. Placed at height 0 its centre is raised by 1.2 / 2 =
            // 0.6, so it rests on the floor.
            Json size = p.value("size", Json::array({1.2, 1.2, 1.2}));
            if (!r_.IsVec3(size)) return r_.Error(path + ".size", "expected [x, y, z] in metres");
            // Boxes stand on the floor: `at` is the middle of their base.
            obj = Box(p.value("name", kind == "crate" ? "Crate" : "Block"), Offset(*at, 0, size[1].get<double>() / 2, 0),
                      size, p.value("texture", kind == "crate" ? "wood" : "concrete"), {1, 1, 1, 1});
        } else {
            return r_.Error(path + ".kind", "unknown prop kind \"" + kind + "\" (crate, block, prefab, " + SetPieceKindList() + ")");
        }
        // A named prop can be referred to by the level's waves.
        if (p.contains("name") && p["name"].is_string()) obj["id"] = PropId(p["name"].get<std::string>());
        Mark(obj, r_.file, path);
        kids.push_back(std::move(obj));
    }

    // A marker object for each point of the list `key` (ids and names numbered from 1), added to
    // `out`; returns their ids.
    Json PointMarkers(const Json& j, const char* key, const std::string& path, const std::string& idPrefix,
                      const std::string& namePrefix, Json& out) {
        // The ids are returned in the order of the points, ready to be stored in a record or
        // field. For the prefix "C1_W2_path" two points become "C1_W2_path1" and "C1_W2_path2".
        Json ids = Json::array();
        auto points = r_.Points(j, key, path);
        for (std::size_t k = 0; k < points.size(); ++k) {
            std::string id = idPrefix + std::to_string(k + 1);
            Json m = Marker(id, namePrefix + std::to_string(k + 1), points[k]);
            // The mark counts from 0, as positions in the file do, while the id counts from 1.
            Mark(m, r_.file, path + "." + key + "[" + std::to_string(k) + "]");
            out.push_back(std::move(m));
            ids.push_back(std::move(id));
        }
        return ids;
    }

    // Fills `rec` and appends the wave's objects to `kids`. It gives false only when the wave is
    // no object or has no usable cover point; other problems are reported and the wave is still
    // written, so that the rest of it gets checked.
    bool Wave(const Json& wj, std::size_t i, Json& kids, Json& rec, int& kills, bool& hasKeys) {
        const std::string path = "waves[" + std::to_string(i) + "]";
        const std::string n = std::to_string(i + 1);
        const std::string wid = id_ + "_W" + n;
        if (!r_.Keys(wj, path, {"cover", "path", "enemies", "camera", "adTime", "key", "door", "kills", "barrelToExplode",
                                "objsToDisable"}))
            return false;
        // Called before the cover point is checked, so wrong prop names are reported even for a
        // wave that is given up below.
        WaveSetPieces(wj, path, rec);
        auto coverAt = wj.contains("cover") ? r_.Point(wj["cover"], path + ".cover") : std::nullopt;
        if (!wj.contains("cover")) r_.Error(path, "missing required key \"cover\"");
        if (!coverAt) return false;
        Json cover = Marker(wid + "_cover", "CoverPoint" + n, *coverAt);
        // The cover itself stands 1.5 further along z than the point that refers to it, towards
        // the far end of the arena.
        Json coverBox = {{"prefab", "prefabs/cover.json"}, {"name", "Cover" + n}, {"position", Offset(*coverAt, 0, 0, 1.5)}};
        Mark(cover, r_.file, path + ".cover");
        Mark(coverBox, r_.file, path + ".cover");
        kids.push_back(std::move(cover));
        kids.push_back(std::move(coverBox));
        // These markers become children of the level, beside the wave's root and not under it, so
        // they do not depend on that root being active.
        Json pathRefs = PointMarkers(wj, "path", path, wid + "_path", "PathPoint" + n + "_", kids);
        // A missing camera is read as an empty object, which passes the key check and takes the
        // defaults: angle 0, limits -60 and 60, vertical 10.
        Json camera = wj.value("camera", Json::object());
        if (r_.Keys(camera, path + ".camera", {"angle", "min", "max", "vertical"})) {
            rec["CameraAngle"] = camera.value("angle", 0);
            rec["minCameraAngle"] = camera.value("min", -60.0);
            rec["maxCameraAngle"] = camera.value("max", 60.0);
            rec["verticalCameraAngle"] = camera.value("vertical", 10.0);
        }
        rec["adTime"] = wj.value("adTime", -1);
        rec["coverPoint"] = wid + "_cover";
        rec["pathPoints"] = std::move(pathRefs);

        Json enemies = Json::array();
        // Enemy is called before Counted in the condition below, so each entry gets written and
        // checked, and a failed one is not counted.
        int count = 0;
        if (!wj.contains("enemies") || !wj["enemies"].is_array() || wj["enemies"].empty())
            r_.Error(path + ".enemies", "a wave needs a list of at least one enemy");
        else
            for (std::size_t e = 0; e < wj["enemies"].size(); ++e)
                if (Enemy(wj["enemies"][e], path + ".enemies[" + std::to_string(e) + "]",
                          wid + "_E" + std::to_string(e + 1), n + "_" + std::to_string(e + 1), enemies, kids) &&
                    Counted(wj["enemies"][e]))
                    ++count;
        // A number in the file takes precedence over the count. Four enemies of which one has a
        // kind with "counted": false give 3. The sum over all waves becomes the level's target and
        // the basis of its reward.
        int waveKills = wj.value("kills", count);
        rec["noOfEnemies"] = waveKills;
        kills += waveKills;

        if (wj.contains("key")) {
            if (auto at = r_.Point(wj["key"], path + ".key")) {
                // The lock is built only when the point could be read; a malformed one is already
                // reported.
                Json lock = KeyLock(wid + "_key", *at);
                Mark(lock, r_.file, path + ".key");
                kids.push_back(std::move(lock));
                rec["breakableLock"] = wid + "_key";
                // Set by any wave with a key and never reset, so a single lock is enough for the
                // level's record to carry the flag.
                hasKeys = true;
            }
        }
        if (wj.contains("door")) {
            if (auto at = r_.Point(wj["door"], path + ".door")) {
                // The mesh is 2.6 high and shifted up by 1.3, so the door's position is the middle
                // of its base.
                Json door = {{"id", wid + "_door"},
                             {"name", "Door" + n},
                             {"position", *at},
                             {"components",
                              {{{"type", "MeshRenderer"}, {"primitive", "Box"}, {"color", {0.6, 0.45, 0.3, 1}},
                                {"texture", "wood"}, {"size", {2.2, 2.6, 0.2}}, {"offset", {0, 1.3, 0}}},
                               {{"type", "Animator"}, {"controller", "animators/level_door.json"}}}}};
                Mark(door, r_.file, path + ".door");
                kids.push_back(std::move(door));
                rec["objsToEnable"] = wid + "_door";
                rec["animationToPlay"] = "LevelAnim";
            }
        }
        // Holds the wave's enemies and the markers that belong to them, and starts inactive. Its
        // id is the one Write lists under "wavesObject".
        Json root = {{"id", wid}, {"name", "Wave" + n}, {"active", false}, {"children", std::move(enemies)}};
        Mark(root, r_.file, path);
        kids.push_back(std::move(root));
        return true;
    }

    // A kind with "counted": false (a hostage) stands in a wave without being one of its kills.
    bool Counted(const Json& ej) const {
        // An unknown kind or a kind without the flag counts as a kill; an explicit false is what
        // takes an enemy out.
        const std::string kind = ej.value("kind", "");
        if (!kinds_.contains(kind)) return true;
        const Json& def = kinds_[kind];
        return !(def.is_object() && def.contains("counted") && def["counted"].is_boolean()) || def["counted"].get<bool>();
    }

    bool Enemy(const Json& ej, const std::string& path, const std::string& eid, const std::string& label,
               Json& wave, Json& scenery) {
        // `eid` is the id, such as "C1_W2_E3", and `label` the short form for names, "2_3". The
        // enemy and its markers go to `wave`, while its low wall goes to `scenery`.
        if (!r_.Keys(ej, path, {"kind", "at", "patrol", "cover", "alerted", "facing", "set", "costume", "hat", "coverPair",
                                "health"}))
            return false;
        auto kindJ = r_.Required(ej, "kind", path);
        auto at = ej.contains("at") ? r_.Point(ej["at"], path + ".at") : std::nullopt;
        if (!ej.contains("at")) r_.Error(path, "missing required key \"at\"");
        if (!kindJ || !at) return false;
        // A kind that is not text becomes an empty name and so normally ends in the error for
        // unknown kinds below.
        const std::string kind = kindJ->is_string() ? kindJ->get<std::string>() : "";
        if (!kinds_.contains(kind)) {
            std::string known;
            for (auto& [k, v] : kinds_.items()) known += (known.empty() ? "" : ", ") + k;
            r_.Error(path + ".kind", "unknown enemy kind \"" + kind + "\" (known: " + known + ")");
            return false;
        }
        // Must stay behind the check above: reading a missing key from a constant JSON object is
        // undefined in this library.
        const Json& def = kinds_[kind];
        const std::string behaviour = def.value("behaviour", "");
        Json fields = Json::object();
        // Patrol points are placed under the wave's root together with the enemy, unlike the
        // wave's own path points.
        Json patrolRefs = PointMarkers(ej, "patrol", path, eid + "_p", "Patrol" + label + "_", wave);
        // The behaviour's field for the points: "pathPoints" unless the kind names its own.
        const bool ownField = def.contains("patrolField") && def["patrolField"].is_string();
        // A kind with "patrolField": "route" would get its list under "route". An empty patrol
        // sets nothing, so no field is overridden by an empty list.
        if (!patrolRefs.empty()) fields[ownField ? def["patrolField"].get<std::string>() : "pathPoints"] = patrolRefs;
        if (ej.contains("cover")) {
            if (!def.value("takesCover", false)) {
                r_.Error(path + ".cover", "enemies of kind \"" + kind + "\" do not take cover");
            } else if (auto c = r_.Point(ej["cover"], path + ".cover")) {
                Json m = Marker(eid + "_cover", "EnemyCover" + label, *c);
                Mark(m, r_.file, path + ".cover");
                wave.push_back(std::move(m));
                fields["coverPoint"] = eid + "_cover";
                // A low wall on the player's side of the point, for the enemy to crouch behind.
                Json box = Box("EnemyCoverBox" + label, Offset(*c, 0, 0, -0.7), {1.2, 0.7, 0.4}, "concrete",
                               {0.7, 0.7, 0.66, 1}, "Cover", false);
                // The wall is 0.7 high, so lifting collider and mesh by 0.35 makes it stand on the
                // floor while the object stays at floor height. Both have to be shifted, or shots
                // would meet something other than what is seen.
                box["components"][0]["center"] = {0, 0.35, 0};
                box["components"][1]["offset"] = {0, 0.35, 0};
                Mark(box, r_.file, path + ".cover");
                // Goes to the level's children and not the wave's, so the wall does not depend on
                // the wave's root being active.
                scenery.push_back(std::move(box));
            }
        }
        CoverPair(ej, path, eid, label, fields, wave);
        if (ej.contains("alerted")) fields["isAlerted"] = ej["alerted"];
        // Applied last, so a field given here replaces one that patrol, cover, coverPair or
        // alerted set under the same name.
        if (ej.contains("set")) {
            if (!ej["set"].is_object()) r_.Error(path + ".set", "expected {field: value} for the enemy behaviour");
            else
                for (auto& [k, v] : ej["set"].items()) fields[k] = v;
        }
        // The default facing of 180 turns the enemy towards negative z, the end of the arena where
        // the player starts.
        Json enemy = {{"name", "Enemy" + label},
                      {"prefab", def.value("prefab", "")},
                      {"position", *at},
                      {"rotation", {0, ej.value("facing", 180.0), 0}}};
        // A kind may do without a behaviour as long as nothing has to be set on one, because the
        // fields need a component to go to.
        if (!fields.empty()) {
            if (behaviour.empty()) {
                r_.Error(path, "kind \"" + kind + "\" names no behaviour to set patrol, cover or fields on");
                return false;
            }
            enemy["overrides"] = {{behaviour, std::move(fields)}};
        }
        // Must follow the assignment of "overrides" above, which replaces the whole object: Outfit
        // adds the health to it, and that would be lost the other way round. It also has to
        // precede the marking, which covers the components and children added here.
        Outfit(ej, path, eid, enemy);
        Mark(enemy, r_.file, path);
        wave.push_back(std::move(enemy));
        return true;
    }

    // ---- set pieces: explosive barrels, security cameras, cars, doors, the boss introduction,
    // and what waves and enemies say about them ----

    struct SetPieceKind {
        const char* prefab;
        const char* behaviour;  // the component `set` fields go to
        std::set<std::string> keys;  // beyond kind, at, name, facing, set, untilLevel12
    };
    // The table that decides which kinds Prop hands to SetPiece, which keys they accept and what
    // the error text offers. An entry with extra keys also needs code in SetPiece that reads them,
    // or they are accepted without effect.
    static const std::map<std::string, SetPieceKind>& SetPieceKinds() {
        static const std::map<std::string, SetPieceKind> kinds = {
            {"barrel", {"prefabs/props/oil_barrel.json", "InteractableProps", {"chain"}}},
            {"camera", {"prefabs/props/security_camera.json", "InteractableProps", {}}},
            {"car", {"prefabs/props/car_alarm.json", "CarAlarm", {}}},
            {"door", {"prefabs/props/door.json", "DoorOpening", {}}},
            {"bossIntro", {"prefabs/props/boss_intro.json", "BossCutScene", {"boss", "escort", "camera", "lookAt", "size"}}},
        };
        return kinds;
    }
    // Follows the sorted order of the map: "barrel, bossIntro, camera, car, door".
    static std::string SetPieceKindList() {
        std::string list;
        for (auto& [k, v] : SetPieceKinds()) list += (list.empty() ? "" : ", ") + k;
        return list;
    }

    // The level's id in front keeps equal names in different levels apart: "gate" in level C3
    // becomes "C3_gate".
    std::string PropId(const std::string& name) const { return id_ + "_" + name; }

    // Names of a level's props (by kind) and the places of its enemies, read before anything is
    // written, so that props, waves and enemies can refer to each other in any order.
    void NamePropsAndEnemies(const Json& j) {
        // The key is the place counted from 0 and the value the id counted from 1, so
        // "waves[1].enemies[0]" leads to "C1_W2_E1" in level C1. Wave builds the same id and the
        // same path text, and all of them have to change together.
        if (j.contains("waves") && j["waves"].is_array())
            for (std::size_t w = 0; w < j["waves"].size(); ++w) {
                const Json& wave = j["waves"][w];
                // Broken entries are passed over without a word here, because writing the waves
                // reports them.
                if (!wave.is_object() || !wave.contains("enemies") || !wave["enemies"].is_array()) continue;
                for (std::size_t e = 0; e < wave["enemies"].size(); ++e)
                    enemyIds_["waves[" + std::to_string(w) + "].enemies[" + std::to_string(e) + "]"] =
                        id_ + "_W" + std::to_string(w + 1) + "_E" + std::to_string(e + 1);
            }
        if (!j.contains("props") || !j["props"].is_array()) return;
        for (std::size_t i = 0; i < j["props"].size(); ++i) {
            const Json& p = j["props"][i];
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) continue;
            const std::string name = p["name"].get<std::string>();
            const std::string kind = p.value("kind", p.contains("prefab") ? "prefab" : "crate");
            // The first prop keeps the name; the second is reported and does not replace it.
            if (!propKinds_.emplace(name, kind).second)
                r_.Error("props[" + std::to_string(i) + "].name", "\"" + name + "\" names two props of this level");
        }
    }

    // The id of a named prop of `kind` (any kind when empty), or an error naming what there is.
    std::optional<std::string> PropRef(const Json& v, const std::string& path, const std::string& kind) {
        // Collects the names that would have been accepted, so the error can list them. Looking
        // for a barrel lists barrels alone, while an empty kind lists all named props.
        std::string known;
        for (auto& [n, k] : propKinds_)
            if (kind.empty() || k == kind) known += (known.empty() ? "" : ", ") + n;
        const std::string what = kind.empty() ? "prop" : kind;
        if (!v.is_string()) {
            r_.Error(path, "expected the name of a " + what + " of this level");
            return std::nullopt;
        }
        auto it = propKinds_.find(v.get<std::string>());
        if (it == propKinds_.end() || (!kind.empty() && it->second != kind)) {
            r_.Error(path, "no " + what + " named \"" + v.get<std::string>() + "\" in this level (" +
                               (known.empty() ? "none is named" : "named: " + known) + ")");
            return std::nullopt;
        }
        // The id is worked out from the name rather than read from the written object, so a prop
        // can refer to one that comes later in the file.
        return PropId(it->first);
    }

    // An enemy by its place in the level file, "waves[W].enemies[E]".
    std::optional<std::string> EnemyRef(const Json& v, const std::string& path) {
        // A value that is no text is treated like an unknown place and gets the same message.
        auto it = v.is_string() ? enemyIds_.find(v.get<std::string>()) : enemyIds_.end();
        if (it == enemyIds_.end()) {
            r_.Error(path, "expected the place of an enemy of this level, as \"waves[1].enemies[0]\"");
            return std::nullopt;
        }
        // Remembered so that Outfit gives this enemy an id; without one the reference returned
        // here would lead nowhere.
        referenced_.insert(it->first);
        return it->second;
    }

    // Called only for a kind found in the table, so both the text conversion and the lookup
    // succeed.
    void SetPiece(const Json& p, const std::string& path, Json& kids) {
        const std::string kind = p["kind"].get<std::string>();
        const SetPieceKind& def = SetPieceKinds().at(kind);
        std::set<std::string> keys = {"kind", "at", "name", "facing", "set", "untilLevel12"};
        keys.insert(def.keys.begin(), def.keys.end());
        if (!r_.Keys(p, path, keys)) return;
        auto at = p.contains("at") ? r_.Point(p["at"], path + ".at") : std::nullopt;
        if (!p.contains("at")) r_.Error(path, "missing required key \"at\"");
        if (!at) return;
        Json fields = Json::object();
        if (p.contains("set")) {
            if (!p["set"].is_object()) r_.Error(path + ".set", std::string("expected {field: value} for the ") + def.behaviour);
            else
                for (auto& [k, v] : p["set"].items()) fields[k] = v;
        }
        // Wrong types are reported but do not stop the writing; the fallbacks below, the kind as
        // name and 0 as facing, merely let the remaining checks run.
        if (p.contains("name") && !p["name"].is_string()) r_.Error(path + ".name", "expected a string");
        if (p.contains("facing") && !p["facing"].is_number()) r_.Error(path + ".facing", "expected degrees");
        if (p.contains("untilLevel12") && !p["untilLevel12"].is_boolean()) r_.Error(path + ".untilLevel12", "expected true or false");
        const bool named = p.contains("name") && p["name"].is_string();
        Json obj = {{"prefab", def.prefab},
                    {"name", named ? p["name"] : Json(kind)},
                    {"position", *at},
                    {"rotation", {0, p.contains("facing") && p["facing"].is_number() ? p["facing"] : Json(0), 0}}};
        if (named) obj["id"] = PropId(p["name"].get<std::string>());
        Json extra = Json::array();  // objects placed beside the prop
        // Runs after the fields from "set", so the chain replaces a "surroundingBarrels" given
        // there. Barrels may name each other in either direction, since PropRef relies on names
        // collected beforehand.
        if (kind == "barrel" && p.contains("chain")) {
            Json chain = Json::array();
            if (!p["chain"].is_array()) r_.Error(path + ".chain", "expected a list of barrel names");
            else
                for (std::size_t i = 0; i < p["chain"].size(); ++i)
                    if (auto id = PropRef(p["chain"][i], path + ".chain[" + std::to_string(i) + "]", "barrel")) chain.push_back(*id);
            fields["surroundingBarrels"] = std::move(chain);
        }
        // May already put overrides for other components on the object. The next line therefore
        // adds one key to "overrides" and must not assign it as a whole.
        if (kind == "bossIntro") BossIntro(p, path, fields, obj, extra);
        if (!fields.empty()) obj["overrides"][def.behaviour] = std::move(fields);
        if (p.contains("untilLevel12") && p["untilLevel12"] == true) obj["components"] = {{{"type", "AgentUnlocked"}}};
        Mark(obj, r_.file, path);
        kids.push_back(std::move(obj));
        // Appended as siblings of the prop and marked with its path, so messages about them lead
        // to the same entry.
        for (auto& x : extra) {
            Mark(x, r_.file, path);
            kids.push_back(std::move(x));
        }
    }

    // The boss, the escort it releases, its own camera (placed at `camera`, looking at `lookAt`)
    // and the size of the volume the player walks into.
    void BossIntro(const Json& p, const std::string& path, Json& fields, Json& obj, Json& extra) {
        if (!p.contains("boss")) r_.Error(path, "missing required key \"boss\"");
        else if (auto id = EnemyRef(p["boss"], path + ".boss")) {
            // The cutscene's two fields get the same id, as the enemy is also the object referred
            // to for its animator.
            fields["bossEnemy"] = *id;
            fields["bossAnimator"] = *id;
        }
        if (p.contains("escort")) {
            Json ids = Json::array();
            if (!p["escort"].is_array()) r_.Error(path + ".escort", "expected a list of enemy places");
            else
                for (std::size_t i = 0; i < p["escort"].size(); ++i)
                    if (auto id = EnemyRef(p["escort"][i], path + ".escort[" + std::to_string(i) + "]")) {
                        ids.push_back(*id);
                        // Makes Outfit write this enemy as inactive. The value is known to be text
                        // here, because EnemyRef accepted it.
                        hidden_.insert(p["escort"][i].get<std::string>());
                    }
            fields["enemiesToEnable"] = ids;
            // The escort goes to two components of the prefab: the cutscene's own list above and
            // this one, which has to name the same enemies.
            obj["overrides"]["EnemiesToEnable"] = {{"enemiesToAlert", ids}};
        }
        if (p.contains("camera")) {
            auto from = r_.Point(p["camera"], path + ".camera");
            auto to = p.contains("lookAt") ? r_.Point(p["lookAt"], path + ".lookAt") : std::nullopt;
            if (!p.contains("lookAt")) r_.Error(path, "a \"camera\" needs a \"lookAt\" point");
            // Without both points no camera is made; whichever is missing or malformed has been
            // reported above.
            if (from && to) {
                const double dx = (*to)[0].get<double>() - (*from)[0].get<double>();
                const double dy = (*to)[1].get<double>() - (*from)[1].get<double>();
                const double dz = (*to)[2].get<double>() - (*from)[2].get<double>();
                // Yaw is measured from positive z towards positive x: looking from [0, 2, 0] to
                // [3, 2, 3] gives 45.
                const double yaw = std::atan2(dx, dz) * 180 / 3.14159265358979;
                // The sign is turned round so that looking down is positive. From [0, 4, 0] to [0,
                // 0, 4] the height changes by -4 over a distance of 4, which gives a pitch of 45.
                const double pitch = -std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * 180 / 3.14159265358979;
                const std::string cam = obj.contains("id") ? obj["id"].get<std::string>() + "_camera" : id_ + "_introCamera";
                // The camera stands beside the prop and not under it, because its point is given
                // in the level's coordinates and would otherwise be moved and turned with the
                // prop.
                extra.push_back({{"id", cam},
                                 {"name", "IntroCamera"},
                                 {"active", false},
                                 {"position", *from},
                                 {"rotation", {pitch, yaw, 0}},
                                 {"components", {{{"type", "Camera"}, {"fieldOfView", 40}, {"depth", 5}}}}});
                fields["animationCamera"] = cam;
            }
        }
        // The volume is raised by half its height, so a size of [4, 3, 2] gets its centre at [0,
        // 1.5, 0] and rests on the prop's base.
        if (p.contains("size")) {
            if (!r_.IsVec3(p["size"])) r_.Error(path + ".size", "expected [x, y, z] in metres");
            else
                obj["overrides"]["BoxCollider"] = {{"size", p["size"]}, {"center", {0, p["size"][1].get<double>() / 2, 0}}};
        }
    }

    // A wave's barrel detonated at its start and the prop it hides on arrival, both by name.
    void WaveSetPieces(const Json& wj, const std::string& path, Json& rec) {
        // The first reference must name a barrel, while the second passes an empty kind and so
        // accepts any named prop.
        if (wj.contains("barrelToExplode"))
            if (auto id = PropRef(wj["barrelToExplode"], path + ".barrelToExplode", "barrel")) rec["barrelToExplode"] = *id;
        if (wj.contains("objsToDisable"))
            if (auto id = PropRef(wj["objsToDisable"], path + ".objsToDisable", "")) rec["objsToDisable"] = *id;
    }

    // The two points an enemy shuttles between (the rocket enemy's coverOne and coverTwo).
    void CoverPair(const Json& ej, const std::string& path, const std::string& eid, const std::string& label, Json& fields,
                   Json& wave) {
        if (!ej.contains("coverPair")) return;
        // Read before the length is checked, so malformed points are reported even when their
        // number is wrong too.
        auto points = r_.Points(ej, "coverPair", path);
        if (!ej["coverPair"].is_array() || ej["coverPair"].size() != 2) {
            r_.Error(path + ".coverPair", "expected two points");
            return;
        }
        // Reached with fewer than two points when the list had two entries but one was malformed;
        // Points has reported that already.
        if (points.size() != 2) return;
        const char* field[] = {"coverOne", "coverTwo"};
        for (std::size_t k = 0; k < 2; ++k) {
            // The field's name is part of the id, as in "C1_W1_E1_coverOne".
            const std::string id = eid + "_" + field[k];
            Json m = Marker(id, "EnemyCover" + label + "_" + std::to_string(k + 1), points[k]);
            Mark(m, r_.file, path + ".coverPair[" + std::to_string(k) + "]");
            wave.push_back(std::move(m));
            fields[field[k]] = id;
        }
    }

    // What an enemy wears: helmet and vest by level (`costume`), a cap worn or taken off (`hat`);
    // and an id, and staying hidden, when a boss introduction names it.
    void Outfit(const Json& ej, const std::string& path, const std::string& eid, Json& enemy) {
        // Enemies are written without an id unless a set piece refers to their place. The path
        // compared here is the same text EnemyRef stored, "waves[W].enemies[E]".
        if (referenced_.count(path)) enemy["id"] = eid;
        // The authored health (kinds that take theirs from remote values keep it only with
        // their own switch for it, e.g. the rocket enemy's customHealth).
        if (ej.contains("health")) {
            // Both values are set, so current and maximum health agree from the start.
            if (!ej["health"].is_number() || ej["health"].get<double>() <= 0) r_.Error(path + ".health", "expected a health above 0");
            else enemy["overrides"]["CharacterHealth"] = {{"Health", ej["health"]}, {"MaxHealth", ej["health"]}};
        }
        if (hidden_.count(path)) enemy["active"] = false;
        Json children = Json::array(), components = Json::array();
        // Builds a child object that carries nothing but a mesh; its place is relative to the
        // enemy.
        auto piece = [](const char* name, Json position, Json size, const char* primitive, Json color) {
            return Json{{"name", name},
                        {"position", position},
                        {"components", {{{"type", "MeshRenderer"}, {"primitive", primitive}, {"size", size}, {"color", color}}}}};
        };
        if (ej.contains("costume")) {
            const Json& c = ej["costume"];
            if (r_.Keys(c, path + ".costume", {"helmet", "vest"})) {
                for (const char* k : {"helmet", "vest"})
                    if (c.contains(k) && !c[k].is_boolean()) r_.Error(path + ".costume." + k, "expected true or false");
                // Helmet and vest are both added even when just one is asked for. The Costumes
                // component refers to them by name, and its two flags tell which may be worn; a
                // flag missing from the file counts as false.
                children.push_back(piece("Helmet", {0, 1.7, 0}, {0.36, 0.2, 0.38}, "Sphere", {0.25, 0.3, 0.22, 1}));
                children.push_back(piece("Vest", {0, 1.15, 0}, {0.5, 0.45, 0.32}, "Box", {0.2, 0.22, 0.18, 1}));
                components.push_back({{"type", "Costumes"},
                                      {"Helmet", "Helmet"},
                                      {"Vest", "Vest"},
                                      {"canWearHelmet", c.contains("helmet") && c["helmet"] == true},
                                      {"canWearVest", c.contains("vest") && c["vest"] == true}});
            }
        }
        if (ej.contains("hat")) {
            const Json& h = ej["hat"];
            if (!h.is_string() || (h != "wear" && h != "remove")) {
                r_.Error(path + ".hat", "expected \"wear\" or \"remove\"");
            } else {
                // The cap is there in both cases, as "remove" needs one to take off; that case
                // differs by the extra component.
                children.push_back(piece("Hat", {0, 1.78, 0}, {0.34, 0.1, 0.34}, "Cylinder", {0.15, 0.15, 0.2, 1}));
                if (h == "remove") components.push_back({{"type", "RemoveHat"}, {"hat", "Hat"}});
            }
        }
        if (!children.empty()) enemy["children"] = std::move(children);
        if (!components.empty()) enemy["components"] = std::move(components);
    }

    std::map<std::string, std::string> propKinds_;  // prop name -> kind
    std::map<std::string, std::string> enemyIds_;   // "waves[W].enemies[E]" -> the enemy's id
    std::set<std::string> referenced_;              // enemy places a set piece refers to
    std::set<std::string> hidden_;                  // enemy places kept hidden until released

    // Both references must outlive the writer. Expand keeps the reader and the kinds in local
    // variables for that time.
    Reader& r_;
    const Json& kinds_;
    // Put in front of the ids made for this level, which keeps the objects of different levels
    // apart in one scene.
    std::string id_;
    const LocationTable* locations_ = nullptr;
    std::string location_;
};

// ---- locations of chapters ----

// The location each chapter of the level scene is dressed in, by chapter name.
using ChapterLocations = std::map<std::string, std::string>;

// Gives null whenever a piece on the way is missing or has the wrong type. The pointer leads into
// the chapter's own record, so it must not be kept while the chapter list changes.
const std::string* LastChapterName(const Json* game) {
    if (!game || !game->contains("chapters") || !(*game)["chapters"].is_array() || (*game)["chapters"].empty()) return nullptr;
    const Json& last = (*game)["chapters"].back();
    if (!last.is_object() || !last.contains("chapterName") || !last["chapterName"].is_string()) return nullptr;
    return last["chapterName"].get_ptr<const std::string*>();
}

// A chapter entry's location: its own; levels that continue the last chapter take that chapter's.
std::string ChapterLocation(const Json& ch, const std::string& cpath, const LocationTable& locations,
                            const ChapterLocations& dressed, const Json* game, Reader& top) {
    if (ch.contains("location")) {
        const Json& l = ch["location"];
        // An unknown location is reported and treated as none, so the chapter's levels are still
        // read and checked.
        if (!l.is_string() || !locations.Find(l.get<std::string>())) {
            top.Error(cpath + ".location", "unknown location " + (l.is_string() ? "\"" + l.get<std::string>() + "\"" : l.dump()) +
                                               " (known: " + locations.Names() + ")");
            return "";
        }
        return l.get<std::string>();
    }
    const std::string* last = LastChapterName(game);
    // An entry continues the last chapter when it has no name or repeats that chapter's name.
    // Expand applies the same rule when it decides where the new levels go.
    const bool continues = !ch.contains("chapterName") || (last && ch["chapterName"] == *last);
    if (continues && last)
        if (auto it = dressed.find(*last); it != dressed.end()) return it->second;
    return "";
}

// The texts the chapter screen shows: the location's name, the description and the mission; and
// the location's picture for every level that has none.
void ChapterTexts(const Json& ch, const std::string& cpath, const Json* location, Json& record, Reader& top) {
    for (const char* key : {"chapterDescription", "mission"}) {
        if (!ch.contains(key)) continue;
        if (ch[key].is_string()) record[key] = ch[key];
        else top.Error(cpath + "." + key, "expected a text");
    }
    if (ch.contains("bossImage")) record["bossImage"] = ch["bossImage"];
    if (!location) return;
    record["location"] = (*location)["name"];
    // Fills gaps only: a level with its own picture keeps it. Levels added to the chapter later
    // get theirs when Expand writes their details.
    if (location->contains("picture") && record.contains("levelDetails") && record["levelDetails"].is_array())
        for (auto& d : record["levelDetails"])
            if (d.is_object() && !d.contains("levelImage")) d["levelImage"] = (*location)["picture"];
}

// An entry naming a chapter the scene file already has dresses that chapter. True when nothing
// more is to be done with the entry (it brings no levels, or may not).
bool DressSceneChapter(const Json& ch, const std::string& cpath, Json* game, const std::string& locationName,
                       const LocationTable& locations, ChapterLocations& dressed, Reader& top) {
    // False means that the entry still has levels to read or describes a chapter that is not there
    // yet, and Expand goes on with it.
    if (!game || !ch.contains("chapterName") || !ch["chapterName"].is_string()) return false;
    if (!game->contains("chapters") || !(*game)["chapters"].is_array()) return false;
    Json& list = (*game)["chapters"];
    const std::string name = ch["chapterName"].get<std::string>();
    Json* record = nullptr;
    for (auto& c : list)
        if (c.is_object() && c.value("chapterName", Json()) == name) record = &c;
    if (!record) return false;
    ChapterTexts(ch, cpath, locations.Find(locationName), *record, top);
    // Noted even when the entry brings levels, so that those and the chapter's written levels are
    // dressed alike.
    if (!locationName.empty()) dressed[name] = locationName;
    if (!ch.contains("levels")) return true;
    // Levels are appended at the end of the level list, and a chapter owns the stretch from its
    // starting index to the next chapter's. Levels added to an earlier chapter would fall into the
    // last one's stretch.
    if (record != &list.back()) {
        top.Error(cpath + ".levels", "only the scene's last chapter can take more levels (\"" + name + "\" is not its last)");
        return true;
    }
    return false;  // its levels continue the chapter
}

// Unlike the JSON library's own lookup with a default, this does not throw when the key holds
// another type.
int IntOr(const Json& j, const char* key, int fallback) {
    return j.is_object() && j.contains(key) && j[key].is_number_integer() ? j[key].get<int>() : fallback;
}

// The levels written out in the scene take their chapter's location too.
void DressWrittenLevels(const Json* game, const Json& manager, Json& parent, const LocationTable& locations,
                        const ChapterLocations& dressed) {
    if (!game || !game->contains("chapters") || !(*game)["chapters"].is_array() || !manager.contains("Level")) return;
    const Json& list = (*game)["chapters"];
    const Json& levels = manager["Level"];
    const int count = static_cast<int>(levels.size());
    for (std::size_t c = 0; c < list.size(); ++c) {
        if (!list[c].is_object() || !list[c].contains("chapterName") || !list[c]["chapterName"].is_string()) continue;
        auto it = dressed.find(list[c]["chapterName"].get<std::string>());
        if (it == dressed.end()) continue;
        const int first = IntOr(list[c], "startingIndexForLevel", 0);
        // A chapter ends where the next one starts, and the last one at the end of the list. With
        // starts 0 and 10 and 14 levels, the first covers 0 to 9 and the second 10 to 13.
        const int end = c + 1 < list.size() ? IntOr(list[c + 1], "startingIndexForLevel", count) : count;
        for (int i = std::max(first, 0); i < end && i < count; ++i) {
            const Json& rec = levels[static_cast<std::size_t>(i)];
            if (!rec.is_object() || !rec.contains("levelObject") || !rec["levelObject"].is_string()) continue;
            // A root with "$file" came from a level file and was dressed when it was written, so
            // it is passed over to avoid dressing it twice.
            for (auto& root : parent["children"])
                if (root.is_object() && root.value("id", Json()) == rec["levelObject"] && !root.contains("$file"))
                    locations.DressWritten(root, it->second);
        }
    }
}

// Marks the root of every level (written or from the campaign) with its level's part, so the
// scene builds only the level being played.
void MarkLevelParts(const Json& manager, Json& parent) {
    if (!manager.contains("Level") || !manager["Level"].is_array() || !parent["children"].is_array()) return;
    // The pointers stay valid because the list of children does not grow during this function.
    std::map<std::string, Json*> roots;
    for (auto& root : parent["children"])
        if (root.is_object() && root.contains("id") && root["id"].is_string()) roots[root["id"].get<std::string>()] = &root;
    const Json& levels = manager["Level"];
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const Json& rec = levels[i];
        if (!rec.is_object() || !rec.contains("levelObject") || !rec["levelObject"].is_string()) continue;
        auto it = roots.find(rec["levelObject"].get<std::string>());
        // A root two levels share, or one marked in the file, is left as it is.
        if (it == roots.end() || it->second->contains("part")) continue;
        (*it->second)["part"] = LevelPart(i);
        // A later record that names the same root no longer finds it, so the first level's part
        // stands.
        roots.erase(it);
    }
}

}  // namespace

CampaignSource::CampaignSource(engine::Engine& engine, std::string indexFile)
    : engine_(engine), indexFile_(std::move(indexFile)) {}

void CampaignSource::Expand(const std::string& sceneFile, Json& objects, std::vector<std::string>& sceneErrors) {
    const auto indexPath = engine_.contentDir() / indexFile_;
    std::error_code ec;
    // Without an index there is no campaign: the scene stays as it is and nothing is reported.
    if (!std::filesystem::exists(indexPath, ec)) return;
    std::string error;
    auto index = engine::ReadJsonFile(indexPath.string(), indexFile_, &error);
    if (!index) return sceneErrors.push_back(error);
    // The main menu shows the same chapters; its problems are the level scene's to report, so a
    // broken description is named once.
    const bool menu = index->is_object() && index->contains("menu") && (*index)["menu"] == sceneFile;
    // Thrown away when the function returns. A menu without the component for chapters is still
    // reported, since that message goes straight to the scene's errors.
    std::vector<std::string> menuErrors;
    std::vector<std::string>& errors = menu ? menuErrors : sceneErrors;
    Reader top{indexFile_, errors};
    if (!top.Keys(*index, "", {"scene", "menu", "kinds", "locations", "chapters"})) return;
    if (!menu && index->value("scene", "") != sceneFile) return;
    // A copy that lives as long as this call; the level writers keep a reference to it.
    const Json kinds = index->value("kinds", Json::object());
    if (!kinds.is_object() || kinds.empty()) return top.Error("kinds", "expected {kind: {\"prefab\": ..., \"behaviour\": ...}}");
    const std::size_t problemsBefore = errors.size();
    for (auto& [k, v] : kinds.items()) {
        if (!top.Keys(v, "kinds." + k, {"prefab", "behaviour", "takesCover", "counted", "patrolField"})) continue;
        if (v.is_object() && v.contains("counted") && !v["counted"].is_boolean())
            top.Error("kinds." + k + ".counted", "expected true or false, found " + v["counted"].dump());
        if (v.is_object() && v.contains("patrolField") && !v["patrolField"].is_string())
            top.Error("kinds." + k + ".patrolField", "expected a field name, found " + v["patrolField"].dump());
    }
    // The levels read the kinds' fields as they are: a broken kind stops here.
    if (errors.size() > problemsBefore) return;

    // All three lead into `objects`, or into the scratch values for the menu. Nothing may be added
    // to the scene's top-level list while they are in use.
    Json* manager = nullptr;
    Json* game = nullptr;
    Json* parent = nullptr;
    // In the menu the levels are only counted: their objects and records go to scratch copies.
    Json scratchLevels = Json::array();
    Json scratchParent = {{"children", Json::array()}};
    if (menu) {
        game = FindComponent(objects, "MainMenuManager");
        if (!game) return sceneErrors.push_back(indexFile_ + ": menu: " + sceneFile + " has no MainMenuManager to add chapters to");
        // The written levels are the ones the menu's own chapters list.
        int written = 0;
        // The highest end of any chapter counts: one that starts at 10 and lists 5 levels gives
        // 15.
        if (game->contains("chapters") && (*game)["chapters"].is_array())
            for (auto& ch : (*game)["chapters"])
                if (ch.is_object() && ch.contains("levelDetails") && ch["levelDetails"].is_array())
                    written = std::max(written, ch.value("startingIndexForLevel", 0) +
                                                    static_cast<int>(ch["levelDetails"].size()));
        // Empty placeholders make the list as long as the chapters say, so new levels get their
        // numbers and starting indices after the written ones.
        for (int i = 0; i < written; ++i) scratchLevels.push_back(Json::object());
        manager = &scratchLevels;
        parent = &scratchParent;
    } else {
        manager = FindComponent(objects, "EnemyManager");
        game = FindComponent(objects, "GameManager");
        if (!manager) return top.Error("scene", sceneFile + " has no EnemyManager to add levels to");
        // Level roots go under the level scene's parent of levels, so they show and hide with it.
        if (game && game->contains("Levels") && (*game)["Levels"].is_string())
            parent = FindRootNamed(objects, (*game)["Levels"].get<std::string>());
        // Also covers a scene without a GameManager, or one whose field is not text.
        if (!parent) return top.Error("scene", sceneFile + ": GameManager.Levels names no root object to add levels under");
        if (!parent->contains("children")) (*parent)["children"] = Json::array();
    }

    LocationTable locations;
    locations.Read(index->contains("locations") ? &(*index)["locations"] : nullptr, indexFile_, errors);

    // Both modes use the same list from here on. In the level scene a missing list is created
    // inside the manager, so records added below land directly in the scene.
    Json& levels = menu ? scratchLevels : (*manager)["Level"];
    if (!levels.is_array()) levels = Json::array();
    ChapterLocations dressed;
    // New scene roots wait until the end: `parent` points into `objects`, which growing would move.
    std::vector<Json> floors;
    Json chapters = index->value("chapters", Json::array());
    if (!chapters.is_array()) return top.Error("chapters", "expected a list of chapters");
    // Shared by all chapters, so a file cannot be used twice even in different ones.
    std::set<std::string> seen;
    for (std::size_t c = 0; c < chapters.size(); ++c) {
        const std::string cpath = "chapters[" + std::to_string(c) + "]";
        const Json& ch = chapters[c];
        if (!top.Keys(ch, cpath, {"chapterName", "bossImage", "levels", "location", "chapterDescription", "mission"}))
            continue;
        // Worked out before the entry is applied, because the next call records it for the chapter
        // and later entries that continue the chapter look it up there.
        const std::string locationName = ChapterLocation(ch, cpath, locations, dressed, game, top);
        if (DressSceneChapter(ch, cpath, game, locationName, locations, dressed, top)) continue;
        if (!ch.contains("levels") || !ch["levels"].is_array() || ch["levels"].empty()) {
            top.Error(cpath + ".levels", "a chapter needs a list of level files");
            continue;
        }
        // Gets one entry for each accepted level. A boss level with 12 kills, for example, has a
        // reward of 60 * 12 + 940 = 1660.
        Json details = Json::array();
        // The starting index counts from 0 while level numbers count from 1: after 10 existing
        // levels it is 10, and the first new level has number 11 and the id "C11".
        const int start = static_cast<int>(levels.size());
        bool chapterBoss = false;
        for (std::size_t l = 0; l < ch["levels"].size(); ++l) {
            const std::string lpath = cpath + ".levels[" + std::to_string(l) + "]";
            const Json& f = ch["levels"][l];
            if (!f.is_string()) {
                top.Error(lpath, "expected a level file name");
                continue;
            }
            const std::string file = f.get<std::string>();
            // Checked before the name is joined to the content folder and opened.
            if (auto problem = engine::ContentPathProblem(file)) {
                top.Error(lpath, *problem);
                continue;
            }
            if (!seen.insert(file).second) {
                top.Error(lpath, "\"" + file + "\" is listed twice");
                continue;
            }
            auto json = engine::ReadJsonFile((engine_.contentDir() / file).string(), file, &error);
            if (!json) {
                errors.push_back(error);
                continue;
            }
            Reader r{file, errors};
            // Taken from the number the level will have. A refused level uses up no number,
            // because the list grows only when a level is accepted; the next file then gets the
            // same id.
            const std::string id = "C" + std::to_string(levels.size() + 1);
            LevelWriter writer(r, kinds, id);
            // The menu only counts a level's kills: its looks (which report nothing) are left out.
            if (!menu) writer.SetLocation(&locations, locationName);
            auto level = writer.Write(*json);
            // Its problems are in the list by now, and nothing of it has been added to the scene.
            if (!level) continue;
            // The level is taken apart from here on. What is needed from the record has to be read
            // before the record is moved into the list.
            floors.push_back(std::move(level->floor));
            const bool boss = level->record.value("isBossLevel", false);
            (*parent)["children"].push_back(std::move(level->root));
            levels.push_back(std::move(level->record));
            chapterBoss = chapterBoss || boss;
            // The rewards the designer tool would write: 60 coins a kill, 940 more for a boss.
            details.push_back({{"levelNumber", static_cast<int>(levels.size())},
                               {"totalTarget", level->kills},
                               {"levelReward", 60 * level->kills + (boss ? 940 : 0)},
                               {"isBoss", boss}});
            if (const Json* loc = locations.Find(locationName); loc && loc->contains("picture"))
                details.back()["levelImage"] = (*loc)["picture"];
        }
        // A chapter whose levels were all refused adds nothing to the list.
        if (game && !details.empty()) {
            Json& list = (*game)["chapters"];
            if (!list.is_array()) list = Json::array();
            // Without a name (or with the last chapter's) the levels continue the scene's last chapter.
            const bool continuesLast = !list.empty() && list.back().is_object() &&
                                       (!ch.contains("chapterName") || list.back().value("chapterName", Json()) == ch["chapterName"]);
            // The new details join the last chapter's, whose starting index stays as it was, since
            // the new levels follow directly after its own.
            if (continuesLast) {
                Json& last = list.back()["levelDetails"];
                if (!last.is_array()) last = Json::array();
                for (auto& d : details) last.push_back(std::move(d));
                continue;
            }
            // A chapter the scene already names keeps the scene's record.
            if (std::any_of(list.begin(), list.end(), [&](const Json& have) {
                    return have.is_object() && have.value("chapterName", Json()) == ch["chapterName"];
                }))
                continue;
            list.push_back({{"chapterName", ch["chapterName"]},
                            {"startingIndexForLevel", start},
                            {"bossImage", ch.value("bossImage", "icon_boss")},
                            {"levelDetails", std::move(details)}});
            // Called once the record has its level details, as the location's picture is handed
            // out to those.
            ChapterTexts(ch, cpath, locations.Find(locationName), list.back(), top);
            // Lets later entries without a name, which continue this chapter, take its location.
            if (!locationName.empty() && ch["chapterName"].is_string()) dressed[ch["chapterName"].get<std::string>()] = locationName;
        }
    }
    if (!menu) {
        // Runs after all chapters, when the starting indices that mark each chapter's stretch are
        // complete.
        DressWrittenLevels(game, *manager, *parent, locations, dressed);
        MarkLevelParts(*manager, *parent);
        // A snapshot for BuildPart, which is asked later without the scene's JSON at hand. Fields
        // that are missing or of another type leave the defaults in place.
        LevelScene scene;
        if (auto t = manager->find("isTestLevel"); t != manager->end() && t->is_boolean()) scene.isTestLevel = t->get<bool>();
        if (auto n = manager->find("testLevelNumber"); n != manager->end() && n->is_number_integer())
            scene.testLevelNumber = n->get<int>();
        // Counts the written levels and the ones added here.
        scene.levelCount = static_cast<int>(levels.size());
        levelScenes_[sceneFile] = scene;
        // Has to be the last step: growing this list can move its elements and would leave the
        // pointers into them dangling.
        for (auto& floor : floors) objects.push_back(std::move(floor));
    }
}

bool CampaignSource::BuildPart(const std::string& sceneFile, const std::string& part) {
    const int level = LevelOfPart(part);
    auto scene = levelScenes_.find(sceneFile);
    // Parts that do not stand for a level, and scenes that Expand has not completed, are built
    // without restriction.
    if (level < 0 || scene == levelScenes_.end()) return true;
    const LevelScene& s = scene->second;
    // Worked out anew on each call, so the answer follows the level to be played at that moment
    // and not the one at loading time.
    return level == LevelToPlay(engine_, s.isTestLevel, s.testLevelNumber, s.levelCount);
}

// One object serves both interfaces, because the filter answers from the figures that expanding
// the scene leaves in it.
CampaignSource& AddCampaignSource(engine::Engine& engine) {
    auto& source = engine.AddSubsystem<CampaignSource>(engine);
    engine.Provide<engine::SceneSourcePort>(&source);
    engine.Provide<engine::SceneBuildFilter>(&source);
    return source;
}

}  // namespace game
