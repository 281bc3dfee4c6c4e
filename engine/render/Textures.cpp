#include "engine/render/Textures.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace engine {

namespace {

constexpr int kSize = 64;

struct Rgb {
    float r, g, b;
};
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

float Hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

/// Value noise that tiles every `period` cells, sampled at pixel (x, y) of the texture.
float Noise(int x, int y, int period, int seed) {
    float fx = static_cast<float>(x) * static_cast<float>(period) / kSize;
    float fy = static_cast<float>(y) * static_cast<float>(period) / kSize;
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](int cx, int cy) { return Hash(cx % period, cy % period, seed); };
    float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float Fractal(int x, int y, int seed) {
    return 0.5f * Noise(x, y, 4, seed) + 0.3f * Noise(x, y, 8, seed + 1) + 0.2f * Noise(x, y, 16, seed + 2);
}

using Painter = std::function<Rgb(int x, int y)>;

struct Entry {
    std::string name;
    Painter paint;
};

const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> e;
        auto camo = [](Rgb c0, Rgb c1, Rgb c2, Rgb c3) {
            return [=](int x, int y) {
                float n = Fractal(x, y, 11);
                float m = Fractal(x, y, 29);
                Rgb c = n < 0.42f ? c0 : (n < 0.55f ? c1 : c2);
                return m > 0.62f ? c3 : c;
            };
        };
        auto cloth = [](Rgb base) {
            return [=](int x, int y) {
                float weave = ((x + y) % 2 == 0) ? 1.0f : 0.9f;
                return Scale(base, weave * (0.85f + 0.2f * Noise(x, y, 16, 3)));
            };
        };
        e.push_back({"checker", [](int x, int y) {
                         return ((x / 8 + y / 8) % 2) ? Rgb{0.9f, 0.9f, 0.9f} : Rgb{0.35f, 0.35f, 0.35f};
                     }});
        e.push_back({"camo", camo({0.33f, 0.37f, 0.20f}, {0.22f, 0.26f, 0.14f}, {0.45f, 0.40f, 0.26f},
                                  {0.12f, 0.12f, 0.09f})});
        e.push_back({"camo_desert", camo({0.76f, 0.66f, 0.48f}, {0.62f, 0.50f, 0.34f}, {0.84f, 0.77f, 0.60f},
                                         {0.45f, 0.36f, 0.25f})});
        e.push_back({"camo_urban", camo({0.55f, 0.56f, 0.58f}, {0.38f, 0.39f, 0.42f}, {0.72f, 0.73f, 0.75f},
                                        {0.18f, 0.18f, 0.20f})});
        e.push_back({"stripes", [](int x, int y) {
                         return ((y / 8) % 2) ? Rgb{0.95f, 0.95f, 0.95f} : Rgb{0.15f, 0.2f, 0.5f};
                     }});
        e.push_back({"skin", [](int x, int y) {
                         return Scale(Rgb{0.87f, 0.68f, 0.55f}, 0.93f + 0.1f * Noise(x, y, 8, 5));
                     }});
        e.push_back({"cloth_red", cloth({0.72f, 0.13f, 0.12f})});
        e.push_back({"cloth_blue", cloth({0.16f, 0.26f, 0.62f})});
        e.push_back({"cloth_green", cloth({0.20f, 0.45f, 0.20f})});
        e.push_back({"cloth_black", cloth({0.14f, 0.14f, 0.16f})});
        e.push_back({"brick", [](int x, int y) {
                         int row = y / 8;
                         int bx = (x + (row % 2) * 8) % 16;
                         bool mortar = (y % 8 == 0) || (bx == 0);
                         Rgb brick = Scale(Rgb{0.62f, 0.28f, 0.2f}, 0.8f + 0.35f * Hash((x + (row % 2) * 8) / 16, row, 7));
                         return mortar ? Rgb{0.75f, 0.72f, 0.66f} : brick;
                     }});
        e.push_back({"concrete", [](int x, int y) {
                         return Scale(Rgb{0.62f, 0.62f, 0.6f}, 0.8f + 0.3f * Fractal(x, y, 13));
                     }});
        e.push_back({"wood", [](int x, int y) {
                         float grain = std::sin((static_cast<float>(x) + 6 * Noise(x, y, 4, 17)) * 0.6f) * 0.5f + 0.5f;
                         return Mix(Rgb{0.45f, 0.3f, 0.16f}, Rgb{0.62f, 0.45f, 0.26f}, grain);
                     }});
        e.push_back({"metal", [](int x, int y) {
                         float streak = Noise(x, y * 8, 32, 21);
                         return Scale(Rgb{0.6f, 0.63f, 0.66f}, 0.85f + 0.2f * streak);
                     }});
        e.push_back({"grass", [](int x, int y) {
                         return Mix(Rgb{0.25f, 0.42f, 0.17f}, Rgb{0.38f, 0.55f, 0.22f}, Fractal(x, y, 31));
                     }});
        e.push_back({"sand", [](int x, int y) {
                         return Scale(Rgb{0.82f, 0.74f, 0.55f}, 0.88f + 0.2f * Fractal(x, y, 37));
                     }});
        // Faces for the head sphere: its u runs around the head with the front (+z) at a
        // quarter turn (x 16), v from the chin (row 0) to the crown (row 63).
        struct Look {
            Rgb skin, hair;
            int hairline;  // first row of hair at the front
            bool beard, longHair;
        };
        static constexpr Look looks[] = {
            {{0.87f, 0.68f, 0.55f}, {0.20f, 0.13f, 0.08f}, 50, false, false},
            {{0.62f, 0.44f, 0.32f}, {0.08f, 0.07f, 0.06f}, 52, true, false},
            {{0.93f, 0.78f, 0.66f}, {0.72f, 0.55f, 0.25f}, 48, false, true},
            {{0.45f, 0.31f, 0.22f}, {0.05f, 0.05f, 0.05f}, 54, false, false},
            {{0.80f, 0.60f, 0.47f}, {0.45f, 0.20f, 0.10f}, 49, true, true},
            {{0.70f, 0.52f, 0.40f}, {0.55f, 0.55f, 0.55f}, 53, false, false},
        };
        for (int i = 0; i < 6; ++i) {
            const Look look = looks[i];
            e.push_back({"face" + std::to_string(i + 1), [look](int x, int y) {
                             Rgb c = Scale(look.skin, 0.94f + 0.08f * Noise(x, y, 8, 41));
                             const int dx = x - 16;  // from the middle of the face
                             const bool front = dx > -9 && dx < 9;
                             if (y >= look.hairline || (!front && y >= (look.longHair ? 26 : 40)))
                                 return Scale(look.hair, 0.85f + 0.3f * Noise(x, y, 16, 43));
                             if ((dx == -4 || dx == -3 || dx == 3 || dx == 4) && (y == 36 || y == 37))
                                 return Rgb{0.08f, 0.07f, 0.07f};  // eyes
                             if ((dx >= -5 && dx <= -2) || (dx >= 2 && dx <= 5))
                                 if (y == 40) return Scale(look.hair, 0.9f);  // brows
                             if (dx >= -3 && dx <= 3 && y == 27) return Rgb{0.55f, 0.25f, 0.22f};  // mouth
                             if (look.beard && front && y < 29 && !(dx >= -3 && dx <= 3 && y == 27))
                                 return Scale(look.hair, 0.9f + 0.2f * Noise(x, y, 16, 47));
                             if (dx >= -1 && dx <= 1 && y >= 30 && y <= 33) return Scale(c, 0.85f);  // nose shade
                             return c;
                         }});
        }
        return e;
    }();
    return entries;
}

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

const std::vector<std::string>& ProceduralTextureNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Entry& e : Entries()) n.push_back(e.name);
        return n;
    }();
    return names;
}

std::optional<TextureImage> MakeProceduralTexture(std::string_view name) {
    for (const Entry& e : Entries()) {
        if (e.name != name) continue;
        TextureImage img;
        img.width = img.height = kSize;
        img.rgba.resize(kSize * kSize * 4);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                Rgb c = e.paint(x, y);
                std::uint8_t* p = &img.rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
                p[0] = ToByte(c.r);
                p[1] = ToByte(c.g);
                p[2] = ToByte(c.b);
                p[3] = 255;
            }
        }
        return img;
    }
    return std::nullopt;
}

}  // namespace engine
