/*
 * Checks the location table once, then writes a location's look straight into the JSON of a level
 * scene. Reading comes first: until it has run, lookups find nothing and the dressing methods
 * return with the scene unchanged. Reading stores only entries that pass all its checks, and the
 * later steps rely on that, taking sizes and positions without testing them again. Levels written
 * out in scene files take the longest path: the arena is measured from their walls, named children
 * are restyled, a floor is laid, and then the environment, ground and backdrop are added.
 */
#include "game/level/Locations.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "engine/render/Textures.h"

namespace game {

using engine::Json;

namespace {

// Read checks the surfaces by looping over this set, but its list of known keys spells them out
// again. A new surface has to go into both, or its key is refused as unknown.
const std::set<std::string> kSurfaces = {"floor", "walls", "ground", "cover", "crate", "block"};
// An accepted shape is passed on unchanged as the renderer's primitive. Dress also picks the unit
// height by these names.
const std::set<std::string> kShapes = {"Box", "Sphere", "Capsule", "Cylinder"};
const std::set<std::string> kSides = {"left", "right", "sides", "back"};

// How far the ground around a level reaches past its walls.
constexpr double kGroundReach = 70;
// Backdrop rows repeat up to this far past the ends of their side.
constexpr double kRowOverhang = 12;

// The match is exact, including upper and lower case.
bool KnownTexture(const std::string& name) {
    const auto& names = engine::ProceduralTextureNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Both ends of the range are allowed, so 0 and 1 pass and 1.01 does not.
bool IsColor(const Json& j) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
    for (auto& v : j)
        if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 1) return false;
    return true;
}

// Expects a colour that IsColor accepted. [0.2, 0.4, 0.6] becomes [0.2, 0.4, 0.6, 1], and a colour
// with four parts keeps its own alpha.
Json Rgba(const Json& c) {
    Json out = c;
    if (out.size() == 3) out.push_back(1);
    return out;
}

// Both bounds are inclusive: 2 and 3 accept [4, 10] and [4, 10, 1].
bool IsNumbers(const Json& j, std::size_t min, std::size_t max) {
    if (!j.is_array() || j.size() < min || j.size() > max) return false;
    return std::all_of(j.begin(), j.end(), [](const Json& v) { return v.is_number(); });
}

// A stable 0..1 draw per backdrop piece, so a level looks the same on every load.
double Hash01(std::size_t a, std::size_t b) {
    // The arithmetic is unsigned and 32 bits wide, so overflow wraps in a defined way and the draw
    // doesn't depend on the width of size_t.
    std::uint32_t h = static_cast<std::uint32_t>(a) * 2654435761u ^ static_cast<std::uint32_t>(b) * 40503u;
    h = (h ^ (h >> 15)) * 2246822519u;
    h ^= h >> 13;
    // The low 16 bits give 0 to 65535, so the result can be exactly 0 and exactly 1.
    return static_cast<double>(h & 0xFFFF) / 65535.0;
}

Json Renderer(const std::string& primitive, const Json& size, const SurfaceLook& look) {
    Json r = {{"type", "MeshRenderer"}, {"primitive", primitive}, {"size", size}};
    LocationTable::Apply(r, look);
    return r;
}

// Collects problems instead of stopping at the first. Each check adds its own message and returns
// false, so a caller only combines the results. The error list is held by reference and must
// outlive the checker.
struct Checker {
    std::string file;
    std::vector<std::string>& errors;
    void Error(const std::string& path, const std::string& what) { errors.push_back(file + ": " + path + ": " + what); }
    // Reports every unknown key, not just the first. Callers return or move on when it is false,
    // which also keeps them from looking up fields in something that isn't an object.
    bool Keys(const Json& j, const std::string& path, const std::set<std::string>& known) {
        if (!j.is_object()) {
            Error(path, "expected an object");
            return false;
        }
        bool ok = true;
        for (auto& [key, value] : j.items())
            if (!known.count(key)) {
                Error(path + "." + key, "unknown key \"" + key + "\"");
                ok = false;
            }
        return ok;
    }
    bool Texture(const Json& j, const std::string& path) {
        if (!j.is_string() || !KnownTexture(j.get<std::string>())) {
            // A value that isn't a string is printed as JSON, so the message still shows what was
            // written.
            Error(path, "unknown texture " + (j.is_string() ? "\"" + j.get<std::string>() + "\"" : j.dump()));
            return false;
        }
        return true;
    }
    bool Color(const Json& j, const std::string& path) {
        if (IsColor(j)) return true;
        Error(path, "expected a colour [r, g, b] or [r, g, b, a], each 0 to 1");
        return false;
    }
};

// All three fields are optional. The later checks stand to the left of "&& ok" so that they still
// run, and report, after an earlier one has failed.
bool CheckSurface(Checker& c, const Json& j, const std::string& path) {
    if (!c.Keys(j, path, {"texture", "color", "tile"})) return false;
    bool ok = !j.contains("texture") || c.Texture(j["texture"], path + ".texture");
    if (j.contains("color")) ok = c.Color(j["color"], path + ".color") && ok;
    // 0 is valid and means no tiling of its own: Apply then leaves textureTile out.
    if (j.contains("tile") && (!j["tile"].is_number() || j["tile"].get<double>() < 0)) {
        c.Error(path + ".tile", "expected metres per repeat (0 or more)");
        ok = false;
    }
    return ok;
}

// side, at and size are required because Dress reads at and size without a fallback. The other
// fields have defaults there.
bool CheckPiece(Checker& c, const Json& j, const std::string& path) {
    if (!c.Keys(j, path, {"shape", "side", "at", "size", "texture", "color", "every", "vary", "yaw", "glow"})) return false;
    bool ok = true;
    const std::string shape = j.value("shape", "Box");
    if (!kShapes.count(shape)) {
        c.Error(path + ".shape", "unknown shape \"" + shape + "\" (Box, Sphere, Capsule or Cylinder)");
        ok = false;
    }
    if (!j.contains("side") || !j["side"].is_string() || !kSides.count(j["side"].get<std::string>())) {
        c.Error(path + ".side", "expected \"left\", \"right\", \"sides\" or \"back\"");
        ok = false;
    }
    if (!j.contains("at") || !IsNumbers(j["at"], 2, 3)) {
        c.Error(path + ".at", "expected [out, along] or [out, along, up] in metres");
        ok = false;
    }
    // The order matters: the test for values above 0 reads each entry as a number, which is only
    // valid once IsNumbers has passed.
    if (!j.contains("size") || !IsNumbers(j["size"], 3, 3) ||
        std::any_of(j["size"].begin(), j["size"].end(), [](const Json& v) { return v.get<double>() <= 0; })) {
        c.Error(path + ".size", "expected [x, y, z] in metres, each above 0");
        ok = false;
    }
    if (j.contains("texture")) ok = c.Texture(j["texture"], path + ".texture") && ok;
    if (j.contains("color")) ok = c.Color(j["color"], path + ".color") && ok;
    // The lower bound keeps the row loops in Dress moving and limits their length. With a step of
    // 1, an arena from -5 to 45 and a piece starting at the level start, a side gets 63 pieces,
    // from -5 to 57.
    if (j.contains("every") && (!j["every"].is_number() || j["every"].get<double>() < 1)) {
        c.Error(path + ".every", "expected metres between repeats, at least 1");
        ok = false;
    }
    // Dress scales the height by at least 1 - vary, so staying below 1 keeps every height above 0.
    if (j.contains("vary") && (!j["vary"].is_number() || j["vary"].get<double>() < 0 || j["vary"].get<double>() >= 1)) {
        c.Error(path + ".vary", "expected a fraction from 0 to below 1");
        ok = false;
    }
    if (j.contains("glow") && (!j["glow"].is_number() || j["glow"].get<double>() < 0 || j["glow"].get<double>() > 1)) {
        c.Error(path + ".glow", "expected the unlit share of its colour, 0 to 1");
        ok = false;
    }
    if (j.contains("yaw") && !j["yaw"].is_number()) {
        c.Error(path + ".yaw", "expected degrees");
        ok = false;
    }
    return ok;
}

}  // namespace

// Replaces whatever an earlier call stored, but appends to the error list without clearing it. A
// null table leaves the locations empty and is no error.
void LocationTable::Read(const Json* table, const std::string& file, std::vector<std::string>& errors) {
    file_ = file;
    locations_.clear();
    if (!table) return;
    Checker c{file, errors};
    if (!table->is_object()) return c.Error("locations", "expected {name: location}");
    for (auto& [name, loc] : table->items()) {
        const std::string path = "locations." + name;
        if (!c.Keys(loc, path, {"name", "picture", "environment", "floor", "walls", "ground", "cover", "crate", "block",
                                "backdrop"}))
            continue;
        bool ok = true;
        if (!loc.contains("name") || !loc["name"].is_string() || loc["name"].get<std::string>().empty()) {
            c.Error(path + ".name", "a location needs the name the chapter screen shows");
            ok = false;
        }
        if (loc.contains("picture")) ok = c.Texture(loc["picture"], path + ".picture") && ok;
        if (loc.contains("environment") && !loc["environment"].is_object()) {
            c.Error(path + ".environment", "expected {Environment field: value}");
            ok = false;
        }
        // CheckSurface is called before ok is looked at, so one pass reports the problems of all
        // surfaces.
        for (const auto& s : kSurfaces)
            if (loc.contains(s)) ok = CheckSurface(c, loc[s], path + "." + s) && ok;
        if (loc.contains("backdrop")) {
            if (!loc["backdrop"].is_array()) {
                c.Error(path + ".backdrop", "expected a list of pieces");
                ok = false;
            } else {
                for (std::size_t i = 0; i < loc["backdrop"].size(); ++i)
                    ok = CheckPiece(c, loc["backdrop"][i], path + ".backdrop[" + std::to_string(i) + "]") && ok;
            }
        }
        // A single bad field drops the whole location. Find then returns null for it and Names
        // doesn't list it, while the other locations stay usable.
        if (ok) locations_[name] = loc;
    }
}

// The pointer leads into the stored table and is valid until the next Read clears it.
const Json* LocationTable::Find(const std::string& name) const {
    auto it = locations_.find(name);
    return it == locations_.end() ? nullptr : &it->second;
}

// The names come out in the map's sorted order, not in the order of the file.
std::string LocationTable::Names() const {
    std::string out;
    for (auto& [name, loc] : locations_) out += (out.empty() ? "" : ", ") + name;
    return out.empty() ? "none" : out;
}

// No value means the location says nothing about this surface, and callers then leave it alone. A
// surface that is present but empty does give a look, with a white tint and no tiling.
std::optional<SurfaceLook> LocationTable::Surface(const Json& location, const std::string& surface) {
    if (!location.contains(surface)) return std::nullopt;
    const Json& j = location[surface];
    SurfaceLook look;
    look.texture = j.value("texture", "");
    if (j.contains("color")) look.color = Rgba(j["color"]);
    look.tile = j.value("tile", 0.0);
    return look;
}

// Also works on an empty object, which Restyle uses to build an override. An old textureTile is
// erased because the renderer may come from the scene with the tiling of its former texture.
void LocationTable::Apply(Json& r, const SurfaceLook& look) {
    r["texture"] = look.texture;
    r["color"] = look.color;
    if (look.tile > 0) r["textureTile"] = look.tile;
    else r.erase("textureTile");
}

// Edits the root in place and only appends, so a second call on the same root would add everything
// again. An unknown name changes nothing.
void LocationTable::Dress(Json& root, const std::string& name, const LevelArena& a) const {
    const Json* loc = Find(name);
    if (!loc) return;
    const std::string where = "locations." + name;
    if (!root.contains("components")) root["components"] = Json::array();
    // Works on a copy, so the stored table stays as read. A location without an environment still
    // gets an Environment component, with only its type and source marks.
    Json env = loc->value("environment", Json::object());
    env["type"] = "Environment";
    env["$file"] = file_;
    env["$path"] = where + ".environment";
    root["components"].push_back(env);
    if (!root.contains("children")) root["children"] = Json::array();
    Json& kids = root["children"];
    // Marks the object and its components with the table's file and path, so that added parts
    // point to the location entry they come from and not to the level's scene.
    auto add = [&](Json obj, const std::string& path) {
        obj["$file"] = file_;
        obj["$path"] = path;
        for (auto& c : obj["components"]) {
            c["$file"] = file_;
            c["$path"] = path;
        }
        kids.push_back(std::move(obj));
    };

    // The ground around the level: four flat slabs just above the floor's top, framing it.
    if (auto ground = Surface(*loc, "ground")) {
        // With a half width of 10 and z from -5 to 45, the left slab covers x from -80 to -10 and
        // z from -75 to 115. It is centred at (-45, 20), 70 wide and 190 long.
        const double r = kGroundReach, hw = a.halfWidth, z0 = a.zStart, z1 = a.zEnd, y = 0.03;
        struct Slab {
            const char* name;
            double x0, x1, z0, z1;
        };
        // The side slabs run the full length and take the corners. Front and back only fill the
        // gap between them, so no two slabs overlap at the same height.
        const Slab slabs[] = {{"GroundLeft", -hw - r, -hw, z0 - r, z1 + r},
                              {"GroundRight", hw, hw + r, z0 - r, z1 + r},
                              {"GroundFront", -hw, hw, z0 - r, z0},
                              {"GroundBack", -hw, hw, z1, z1 + r}};
        for (const Slab& s : slabs) {
            Json obj = {{"name", s.name},
                        {"layer", "Ignore Raycast"},
                        {"position", {(s.x0 + s.x1) / 2, y, (s.z0 + s.z1) / 2}},
                        {"components", {Renderer("Box", {s.x1 - s.x0, 0.02, s.z1 - s.z0}, *ground)}}};
            obj["components"][0]["castShadows"] = false;
            add(std::move(obj), where + ".ground");
        }
    }

    // Scenery beyond the walls, in rows along the sides or across the far end.
    if (!loc->contains("backdrop")) return;
    const Json& pieces = (*loc)["backdrop"];
    // The index goes into the error path, the object names and the height draw. Reordering the
    // pieces in the table therefore changes their varied heights.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Json& p = pieces[i];
        const std::string path = where + ".backdrop[" + std::to_string(i) + "]";
        const std::string side = p.value("side", "left");
        const Json& at = p["at"];
        const double out = at[0].get<double>(), along = at[1].get<double>();
        const double up = at.size() > 2 ? at[2].get<double>() : 0.0;
        const double every = p.value("every", 0.0), vary = p.value("vary", 0.0), yaw = p.value("yaw", 0.0);
        SurfaceLook look;
        look.texture = p.value("texture", "");
        if (p.contains("color")) look.color = Rgba(p["color"]);
        const std::string shape = p.value("shape", "Box");
        std::vector<std::pair<double, double>> spots;  // x, z in the root's space
        // Example: from -5 to 45, an along of 10 and a step of 20 give a first spot at 5 and a
        // limit of 57, so pieces stand at 5, 25 and 45. Without a step the limit equals the start,
        // and the huge increment ends the loop after one piece.
        auto row = [&](double sign) {
            // Along a side: from `along` past the level start, to the far end and a little beyond.
            const double first = a.zStart + along, last = every > 0 ? a.zEnd + kRowOverhang : first;
            for (double z = first; z <= last + 1e-6; z += every > 0 ? every : 1e9) spots.push_back({sign * (a.halfWidth + out), z});
        };
        // "sides" passes both tests, so its pieces are placed twice, mirrored across the centre
        // line.
        if (side == "left" || side == "sides") row(-1);
        if (side == "right" || side == "sides") row(1);
        if (side == "back") {
            // Across the far end: from `along` (left of the centre when negative) to its mirror.
            const double last = every > 0 ? std::max(-along, along) : along;
            // An along of -30 with a step of 15 gives x at -30, -15, 0, 15 and 30. A positive
            // along is its own limit, so it gives a single piece. The small margin keeps a last
            // spot that rounding pushed just over the limit.
            for (double x = along; x <= last + 1e-6; x += every > 0 ? every : 1e9) spots.push_back({x, a.zEnd + out});
        }
        for (std::size_t k = 0; k < spots.size(); ++k) {
            // A fresh copy for each spot, so that one piece's height change doesn't carry over to
            // the next.
            Json size = p["size"];
            if (vary > 0) {
                // Maps the draw from 0..1 to a factor around 1: with a vary of 0.2 the height is
                // scaled by 0.8 to 1.2. The indices start at 1 because the hash of two zeros is 0,
                // which would always give the very first piece the lowest height.
                const double h = 1 + vary * (2 * Hash01(i + 1, k + 1) - 1);
                size[1] = size[1].get<double>() * h;
            }
            const double height = size[1].get<double>();
            // Capsules and cylinders are two units tall before their size.
            const double unitHeight = shape == "Capsule" || shape == "Cylinder" ? 2.0 : 1.0;
            // The position is the piece's centre, so half the real height is added to stand its
            // base at up. A box of height 3 is centred 1.5 above it, a cylinder of size 3 is
            // really 6 tall and centred 3 above it.
            Json obj = {{"name", "Backdrop" + std::to_string(i + 1) + "_" + std::to_string(k + 1)},
                        {"layer", "Ignore Raycast"},
                        {"position", {spots[k].first, up + height * unitHeight / 2, spots[k].second}},
                        {"rotation", {0, yaw, 0}},
                        {"components", {Renderer(shape, size, look)}}};
            if (p.contains("glow")) obj["components"][0]["emission"] = p["glow"];
            add(std::move(obj), path);
        }
    }
}

namespace {
// Returns the first match as a pointer into the object itself, so callers can edit it in place.
// Adding or removing components can invalidate it.
Json* RendererOf(Json& obj) {
    if (!obj.contains("components") || !obj["components"].is_array()) return nullptr;
    for (auto& c : obj["components"])
        if (c.is_object() && c.value("type", "") == "MeshRenderer") return &c;
    return nullptr;
}
// Searching backwards from position 0 can only match at the very start: "Crate12" passes,
// "BigCrate" doesn't.
bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

// Surfaces the location doesn't define keep the look they have in the scene. An empty keep exempts
// no child.
void LocationTable::Restyle(Json& children, const std::string& name, const std::function<bool(const Json&)>& keep) const {
    const Json* loc = Find(name);
    if (!loc || !children.is_array()) return;
    const auto walls = Surface(*loc, "walls"), crate = Surface(*loc, "crate"), block = Surface(*loc, "block"),
               cover = Surface(*loc, "cover");
    for (auto& kid : children) {
        if (!kid.is_object() || (keep && keep(kid))) continue;
        const std::string n = kid.contains("name") && kid["name"].is_string() ? kid["name"].get<std::string>() : "";
        Json* r = RendererOf(kid);
        std::optional<SurfaceLook> look;
        // Walls need their exact name, while the other kinds match by prefix, so numbered copies
        // are included.
        if (n == "WallLeft" || n == "WallRight" || n == "WallBack") look = walls;
        else if (Starts(n, "Crate")) look = crate;
        else if (Starts(n, "Block")) look = block;
        else if (Starts(n, "EnemyCoverBox")) look = cover;
        if (look && r) Apply(*r, *look);
        // "EnemyCoverBox" doesn't start with "Cover", so enemy walls never get here. An overrides
        // entry that isn't an object is left as it is.
        if (Starts(n, "Cover") && kid.contains("prefab") && kid["prefab"] == "prefabs/cover.json" && cover &&
            (!kid.contains("overrides") || kid["overrides"].is_object())) {
            // The player's cover blocks are prefab instances: their look is an override.
            Json fields = Json::object();
            Apply(fields, *cover);
            // Replaces the whole MeshRenderer override, including fields set there before.
            // Overrides for other components stay.
            kid["overrides"]["MeshRenderer"] = fields;
        }
    }
}

void LocationTable::DressWritten(Json& root, const std::string& name) const {
    const Json* loc = Find(name);
    if (!loc || !root.contains("children") || !root["children"].is_array()) return;
    // The arena is read off its walls (the written levels stand on the scene's shared ground).
    LevelArena a{9, -3, 50};
    // Read before the loader checks the scene: anything malformed leaves the defaults.
    auto vec3 = [](const Json& obj, const char* key) -> const Json* {
        // Hands back null for a missing or malformed vector, which lets the loop skip that child.
        const Json* v = obj.contains(key) ? &obj[key] : nullptr;
        return v && IsNumbers(*v, 3, 3) ? v : nullptr;
    };
    for (auto& kid : root["children"]) {
        if (!kid.is_object()) continue;
        const std::string n = kid.contains("name") && kid["name"].is_string() ? kid["name"].get<std::string>() : "";
        Json* r = RendererOf(kid);
        const Json* at = vec3(kid, "position");
        const Json* size = r ? vec3(*r, "size") : nullptr;
        // A wall counts only with both a position and a renderer size, so the right wall needs a
        // size too, although only its position is used.
        if (!at || !size) continue;
        if (n == "WallRight") a.halfWidth = std::abs((*at)[0].get<double>());
        if (n == "WallLeft") {
            // The left wall's length sets the arena's length: centred at z 22 and 50 long, it
            // gives -3 to 47.
            a.zStart = (*at)[2].get<double>() - (*size)[2].get<double>() / 2;
            a.zEnd = (*at)[2].get<double>() + (*size)[2].get<double>() / 2;
        }
    }
    Restyle(root["children"], name, nullptr);
    if (auto floor = Surface(*loc, "floor")) {
        // Laid over the shared ground, a hair above it.
        const std::string path = "locations." + name + ".floor";
        // The slab is 0.02 thick and centred at 0.02, so its top is at 0.03. The ground slabs from
        // Dress are centred at 0.03 and end slightly higher, at 0.04.
        Json obj = {{"name", "Floor"},
                    {"position", {0, 0.02, (a.zStart + a.zEnd) / 2}},
                    {"components", {Renderer("Box", {2 * a.halfWidth, 0.02, a.zEnd - a.zStart}, *floor)}},
                    {"$file", file_},
                    {"$path", path}};
        obj["components"][0]["castShadows"] = false;
        obj["components"][0]["$file"] = file_;
        obj["components"][0]["$path"] = path;
        root["children"].push_back(obj);
    }
    Dress(root, name, a);
}

}  // namespace game
