#pragma once
// Locations of the campaign (content/campaign/campaign.json "locations", docs/campaign.md): the
// sky, light and fog of a level, the look of its floor, walls, covers and props, the ground
// around it and the scenery beyond its walls. A chapter names its location; every level of the
// chapter is dressed with it when the level scene is read, so a level's look is data like the
// rest of it.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/SceneFile.h"

namespace game {

/// A level's walkable rectangle in its root's coordinates: x from -halfWidth to halfWidth (the
/// side walls stand on those lines), z from zStart (behind the spawn) to zEnd (the far wall).
struct LevelArena {
    double halfWidth = 10;
    double zStart = -5;
    double zEnd = 45;
};

/// The look of one kind of surface: a procedural texture, a tint and the metres per repeat.
struct SurfaceLook {
    std::string texture;
    engine::Json color = engine::Json::array({1, 1, 1, 1});
    double tile = 0;
};

class LocationTable {
public:
    /// Reads the table (`table` may be null: no locations), checking every key, colour and
    /// texture name; problems go to `errors` as "file: path: what".
    void Read(const engine::Json* table, const std::string& file, std::vector<std::string>& errors);

    /// The location of that name, or null.
    const engine::Json* Find(const std::string& name) const;
    /// "a, b, c": the known names, for error messages.
    std::string Names() const;

    /// The location's look of `surface` ("floor", "walls", "ground", "cover", "crate", "block").
    static std::optional<SurfaceLook> Surface(const engine::Json& location, const std::string& surface);
    /// Sets a MeshRenderer's texture, colour and tiling to `look`.
    static void Apply(engine::Json& meshRenderer, const SurfaceLook& look);

    /// Gives a level root the location's environment, the ground around `arena` and the scenery
    /// beyond its walls. Nothing added has a collider: the playing area stays what the level says.
    void Dress(engine::Json& root, const std::string& name, const LevelArena& arena) const;
    /// Gives walls, crates, blocks, cover blocks and enemy cover walls among `children` the
    /// location's looks, except the children `keep` says keep their own.
    void Restyle(engine::Json& children, const std::string& name,
                 const std::function<bool(const engine::Json&)>& keep) const;
    /// For a level written out in a scene file: restyles its walls, crates, covers and enemy
    /// cover walls, lays a floor over the shared ground, then `Dress`es it.
    void DressWritten(engine::Json& root, const std::string& name) const;

private:
    std::string file_;
    std::map<std::string, engine::Json> locations_;
};

}  // namespace game
