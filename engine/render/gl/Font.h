#pragma once
// A TrueType font baked into one alpha atlas at a few pixel sizes (CPU side; the renderer uploads
// the atlas). Covers printable ASCII and Latin-1. Text is UTF-8; unknown characters draw as '?'.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Font {
public:
    /// Loads and bakes a font file. Null with `error` naming the file when it can't be read or
    /// isn't a usable font.
    static std::unique_ptr<Font> Load(const std::filesystem::path& file, std::string* error);
    ~Font();

    /// One glyph quad: screen rectangle relative to the pen (y down) and atlas uv.
    struct Quad {
        Vec2 p0, p1, uv0, uv1;
    };
    /// Lays out one line at pixel size `px`, pen starting at (x, baseline y). Appends quads and
    /// returns the advance.
    float Layout(std::string_view utf8, float px, Vec2 pen, std::vector<Quad>* out) const;
    /// Width of a line and the line height at pixel size `px`.
    Vec2 Measure(std::string_view utf8, float px) const;
    /// Distance from the top of a line box to the baseline at `px`.
    float Ascent(float px) const { return ascent_ * px; }
    float LineHeight(float px) const { return (ascent_ - descent_ + lineGap_) * px; }

    int atlasSize() const { return atlasSize_; }
    const std::vector<std::uint8_t>& atlas() const { return atlas_; }

private:
    Font() = default;
    struct Baked;
    std::vector<std::unique_ptr<Baked>> sizes_;
    std::vector<std::uint8_t> atlas_;
    int atlasSize_ = 1024;
    float ascent_ = 0.8f, descent_ = -0.2f, lineGap_ = 0;  // per pixel of size
};

/// The font the desktop game uses (DejaVu Sans from the system's font package); the path is
/// searched in the usual Debian locations.
std::filesystem::path DefaultFontPath();

}  // namespace engine
