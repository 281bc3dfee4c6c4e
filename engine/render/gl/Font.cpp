/*
 * Rasterises characters 32 to 255 of a TrueType file at three pixel sizes into one shared
 * single-channel atlas, then turns UTF-8 lines into quads that sample it. Load does the file
 * reading and packing once; Layout afterwards only reads the baked metrics, and Measure runs
 * Layout without collecting quads. Vertical metrics are kept for one pixel of size, so they scale
 * by a plain multiplication.
 */
#include "engine/render/gl/Font.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

namespace engine {

namespace {
constexpr int kFirst = 32;
constexpr int kCount = 256 - 32;  // ASCII and Latin-1
// Layout takes the first size that is large enough, so these must stay in ascending order.
constexpr float kBakedSizes[] = {18, 34, 68};

/// Decodes one UTF-8 code point; advances `i`. Malformed bytes give '?'.
std::uint32_t NextCodePoint(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    // Number of continuation bytes the lead byte announces; a stray continuation byte (0x80 to
    // 0xBF) gives -1.
    int extra = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : -1;
    if (extra < 0) return '?';
    // Bytes C3 A9: extra is 1, the mask 0x1F leaves 3, and the loop gives (3 << 6) | 0x29 = 0xE9.
    std::uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so the next call starts on it.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}
}  // namespace

struct Font::Baked {
    float px;
    stbtt_packedchar chars[kCount];
};

Font::~Font() = default;

std::filesystem::path DefaultFontPath() {
    for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
                          "/usr/share/fonts/dejavu/DejaVuSans.ttf"}) {
        if (std::filesystem::exists(p)) return p;
    }
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::unique_ptr<Font> Font::Load(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = file.string() + ": cannot read the font file";
        return nullptr;
    }
    // The file is needed only while baking: the atlas and glyph metrics are copies.
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const unsigned char* data = bytes.data();
    std::unique_ptr<Font> font(new Font());
    stbtt_fontinfo info;
    if (bytes.size() < 12 || !stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0))) {
        *error = file.string() + ": not a TrueType font";
        return nullptr;
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // Scale for an em of one pixel; descent is negative, which is why LineHeight subtracts it.
    float unit = stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
    font->ascent_ = static_cast<float>(ascent) * unit;
    font->descent_ = static_cast<float>(descent) * unit;
    font->lineGap_ = static_cast<float>(gap) * unit;

    font->atlas_.assign(static_cast<std::size_t>(font->atlasSize_ * font->atlasSize_), 0);
    stbtt_pack_context pack;
    // One texel of padding keeps linear filtering from picking up a neighbouring glyph.
    if (!stbtt_PackBegin(&pack, font->atlas_.data(), font->atlasSize_, font->atlasSize_, 0, 1, nullptr)) {
        *error = file.string() + ": cannot start packing the font atlas";
        return nullptr;
    }
    stbtt_PackSetOversampling(&pack, 1, 1);
    for (float px : kBakedSizes) {
        auto baked = std::make_unique<Baked>();
        baked->px = px;
        // STBTT_POINT_SIZE makes px the em size, matching the unit used for the vertical metrics.
        if (!stbtt_PackFontRange(&pack, data, 0, STBTT_POINT_SIZE(px), kFirst, kCount, baked->chars)) {
            stbtt_PackEnd(&pack);
            *error = file.string() + ": the font atlas is too small for size " + std::to_string(static_cast<int>(px));
            return nullptr;
        }
        font->sizes_.push_back(std::move(baked));
    }
    stbtt_PackEnd(&pack);
    return font;
}

float Font::Layout(std::string_view utf8, float px, Vec2 pen, std::vector<Quad>* out) const {
    // The smallest baked size at least as large, scaled down (linear filtering keeps it smooth).
    const Baked* baked = sizes_.back().get();
    for (const auto& b : sizes_) {
        if (b->px >= px) {
            baked = b.get();
            break;
        }
    }
    // A request for 24 uses the 34 bake with k = 0.71; above 68 the largest bake is enlarged, so
    // 100 gives 1.47.
    const float k = px / baked->px;
    float x = 0;
    const float inv = 1.0f / static_cast<float>(atlasSize_);
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = NextCodePoint(utf8, i);
        // Characters below 32 land here too, so a '\n' in the text would draw as '?'.
        if (cp < kFirst || cp >= kFirst + kCount) cp = '?';
        const stbtt_packedchar& ch = baked->chars[cp - kFirst];
        if (out && cp != ' ') {
            Quad q;
            q.p0 = pen + Vec2(x + ch.xoff * k, ch.yoff * k);
            q.p1 = pen + Vec2(x + ch.xoff2 * k, ch.yoff2 * k);
            q.uv0 = Vec2(ch.x0 * inv, ch.y0 * inv);
            q.uv1 = Vec2(ch.x1 * inv, ch.y1 * inv);
            out->push_back(q);
        }
        x += ch.xadvance * k;
    }
    return x;
}

Vec2 Font::Measure(std::string_view utf8, float px) const {
    return Vec2(Layout(utf8, px, Vec2(0), nullptr), LineHeight(px));
}

}  // namespace engine
