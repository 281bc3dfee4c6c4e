#pragma once
// Procedural textures by name, so content can dress bodies and props without image files.
// Pixels are RGBA8, rows from the top; the renderer multiplies them with the object's colour.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct TextureImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4
};

/// Names of every built-in texture ("camo", "stripes", "skin", "cloth_red", ...).
const std::vector<std::string>& ProceduralTextureNames();
/// The texture of that name, or nullopt when there is none.
std::optional<TextureImage> MakeProceduralTexture(std::string_view name);

}  // namespace engine
