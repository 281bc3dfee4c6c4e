/*
 * Paints 64 by 64 textures from formulas and hands them out by name. Entries() builds one table on
 * first use, pairing each name with a function from pixel (x, y) to a colour.
 * ProceduralTextureNames copies the names out of it; MakeProceduralTexture looks an entry up, runs
 * its function over the grid and packs the result as RGBA bytes. Variation comes from Hash, which
 * depends on nothing but its arguments and fixed seeds, so a name gives the same image on each
 * call. Noise and Fractal build smooth patterns on Hash. Colours stay floats until ToByte clamps
 * them, so a painter may overshoot 1.
 */
#include "engine/render/Textures.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace engine {

namespace {

// Side of the square in pixels. The painters hard-code cell sizes of 8, 16 or 32 and rows such as
// the horizon at 40, so a new value here also means revisiting them.
constexpr int kSize = 64;

struct Rgb {
    float r, g, b;
};
// Linear blend with no clamp: t = 0 gives a, t = 1 gives b, and a t above 1 runs past b. The snow
// painter can pass 1.06 and leaves the clamping to ToByte.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

// Repeatable pseudo-random value in 0 to 1, both ends included, from a cell and a seed. The sums
// are unsigned so that they wrap by definition; the same sums in int could overflow, which is
// undefined.
float Hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2147483647u;
    // Folding high bits into low ones around the multiply matters because the next line keeps only
    // the low 16 bits.
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

/// Value noise that tiles every `period` cells, sampled at pixel (x, y) of the texture.
float Noise(int x, int y, int period, int seed) {
    // Converts pixels to lattice cells. With period 4 a cell is 16 pixels wide, so x = 10 gives
    // 0.625: cell 0, a fraction of 0.625 across it. Coordinates must not be negative, since both
    // the cast and the % below round toward zero.
    float fx = static_cast<float>(x) * static_cast<float>(period) / kSize;
    float fy = static_cast<float>(y) * static_cast<float>(period) / kSize;
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    // Smoothstep flattens the slope at cell borders, so neighbouring cells join without a crease;
    // a fraction of 0.25 becomes 0.15625.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    // The modulo is what makes the noise tile: with period 4, a pixel in the last cell has ix + 1
    // = 4, which wraps to column 0 and so blends toward the values at the opposite edge.
    auto at = [&](int cx, int cy) { return Hash(cx % period, cy % period, seed); };
    float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    // Blends along x on the upper and lower cell edges, then between those two along y. It is a
    // weighted average of hashes, so it stays within 0 to 1.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Three octaves of noise with cells of 16, 8 and 4 pixels. The weights add up to 1, so the result
// stays in 0 to 1 and painters can compare it with fixed thresholds. It also uses seed + 1 and
// seed + 2.
float Fractal(int x, int y, int seed) {
    return 0.5f * Noise(x, y, 4, seed) + 0.3f * Noise(x, y, 8, seed + 1) + 0.2f * Noise(x, y, 16, seed + 2);
}

using Painter = std::function<Rgb(int x, int y)>;

// One row of the table: the lookup name and the function that colours a single pixel. Nothing is
// painted until MakeProceduralTexture calls it.
struct Entry {
    std::string name;
    Painter paint;
};

// The local static is filled once, on the first call, and lives until the program ends, so the
// returned reference stays valid. Push order is also the order of ProceduralTextureNames.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> e;
        // Makes a painter from four colours. The inner lambda captures by value because it is
        // stored in the table and outlives this call's parameters.
        auto camo = [](Rgb c0, Rgb c1, Rgb c2, Rgb c3) {
            return [=](int x, int y) {
                float n = Fractal(x, y, 11);
                float m = Fractal(x, y, 29);
                // One noise field picks among three base colours and a second, independent one
                // lays c3 over them. With n = 0.5 the base is c1, but m = 0.7 still yields c3.
                Rgb c = n < 0.42f ? c0 : (n < 0.55f ? c1 : c2);
                return m > 0.62f ? c3 : c;
            };
        };
        auto cloth = [](Rgb base) {
            return [=](int x, int y) {
                // Alternate pixels in a checkerboard are a tenth darker to suggest threads.
                // Combined with the noise, the factor runs from 0.765 to 1.05.
                float weave = ((x + y) % 2 == 0) ? 1.0f : 0.9f;
                return Scale(base, weave * (0.85f + 0.2f * Noise(x, y, 16, 3)));
            };
        };
        e.push_back({"checker", [](int x, int y) {
                         // Integer division numbers the 8-pixel squares; an odd sum of column and
                         // row is light. Pixel (0, 0) is dark and (8, 0) is light.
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
                         // Odd rows shift by half of a 16-pixel brick. At (8, 8) the row is 1 and
                         // bx is (8 + 8) % 16 = 0, a mortar joint, while in row 0 the joints sit
                         // at x = 0, 16, 32 and 48.
                         int bx = (x + (row % 2) * 8) % 16;
                         bool mortar = (y % 8 == 0) || (bx == 0);
                         // The shade is keyed on brick number and row instead of the pixel, so a
                         // brick is one flat tone. The same half-brick shift must be used here as
                         // for bx, or shades would change in mid-brick.
                         Rgb brick = Scale(Rgb{0.62f, 0.28f, 0.2f}, 0.8f + 0.35f * Hash((x + (row % 2) * 8) / 16, row, 7));
                         return mortar ? Rgb{0.75f, 0.72f, 0.66f} : brick;
                     }});
        e.push_back({"concrete", [](int x, int y) {
                         return Scale(Rgb{0.62f, 0.62f, 0.6f}, 0.8f + 0.3f * Fractal(x, y, 13));
                     }});
        e.push_back({"wood", [](int x, int y) {
                         // Bands along x repeat about every 10.5 pixels (2 pi / 0.6). The noise
                         // pushes them sideways by up to 6 pixels so the grain wanders, and the
                         // final scaling maps the sine from -1..1 to 0..1 for Mix.
                         float grain = std::sin((static_cast<float>(x) + 6 * Noise(x, y, 4, 17)) * 0.6f) * 0.5f + 0.5f;
                         return Mix(Rgb{0.45f, 0.3f, 0.16f}, Rgb{0.62f, 0.45f, 0.26f}, grain);
                     }});
        e.push_back({"metal", [](int x, int y) {
                         // With y * 8 and period 32 each pixel row lands exactly on a lattice row,
                         // so there is no smoothing between rows and the streaks run along x. The
                         // pattern repeats every 8 rows.
                         float streak = Noise(x, y * 8, 32, 21);
                         return Scale(Rgb{0.6f, 0.63f, 0.66f}, 0.85f + 0.2f * streak);
                     }});
        e.push_back({"grass", [](int x, int y) {
                         return Mix(Rgb{0.25f, 0.42f, 0.17f}, Rgb{0.38f, 0.55f, 0.22f}, Fractal(x, y, 31));
                     }});
        e.push_back({"sand", [](int x, int y) {
                         return Scale(Rgb{0.82f, 0.74f, 0.55f}, 0.88f + 0.2f * Fractal(x, y, 37));
                     }});
        // ---- surfaces of the locations ----
        e.push_back({"planks", [](int x, int y) {
                         // Weathered boards along u with dark gaps, each board its own shade.
                         const int board = y / 8;
                         // The first row of each 8-pixel board is the gap, returned before any
                         // shading is worked out.
                         if (y % 8 == 0) return Rgb{0.16f, 0.13f, 0.10f};
                         // Boards are cut into 32-pixel lengths, and the cut moves by 13 pixels
                         // per board so the ends don't line up: board 0 changes shade at x = 32,
                         // board 1 at x = 19 and 51.
                         const float shade = 0.75f + 0.3f * Hash(board, (x + board * 13) / 32, 51);
                         // Scaling y by 4 at period 16 gives each pixel row its own lattice row,
                         // while along x a cell spans 4 pixels. The grain is therefore stretched
                         // along the board.
                         const float grain = 0.9f + 0.12f * Noise(x, y * 4, 16, 52);
                         return Scale(Rgb{0.52f, 0.44f, 0.34f}, shade * grain);
                     }});
        e.push_back({"corrugated", [](int x, int y) {
                         // Sheet metal ridges running up, a little rust.
                         const float ridge = 0.78f + 0.22f * std::sin(static_cast<float>(x) * 0.785f);
                         const float rust = Fractal(x, y, 53);
                         Rgb c = Scale(Rgb{0.86f, 0.86f, 0.86f}, ridge);
                         // Only the peaks of the noise rust, and the blend is 60 percent so that
                         // the ridge shading still shows through.
                         return rust > 0.68f ? Mix(c, Rgb{0.45f, 0.27f, 0.16f}, 0.6f) : c;
                     }});
        e.push_back({"asphalt", [](int x, int y) {
                         const float n = Fractal(x, y, 55);
                         // Hashing each pixel on its own gives isolated grains instead of smooth
                         // patches; roughly 7 percent pass the threshold. The speck is added to
                         // the brightness factor, not to the colour.
                         const float speck = Hash(x, y, 56) > 0.93f ? 0.12f : 0.0f;
                         return Scale(Rgb{0.24f, 0.24f, 0.25f}, 0.8f + 0.35f * n + speck);
                     }});
        e.push_back({"pavement", [](int x, int y) {
                         // Joints take the first row and column of each 16-pixel slab. The slab's
                         // own shade below is hashed from its cell number, with fine noise added
                         // on top.
                         if (x % 16 == 0 || y % 16 == 0) return Rgb{0.38f, 0.38f, 0.37f};
                         return Scale(Rgb{0.66f, 0.65f, 0.62f}, 0.85f + 0.12f * Hash(x / 16, y / 16, 57) +
                                                                    0.1f * Noise(x, y, 16, 58));
                     }});
        e.push_back({"roof_gravel", [](int x, int y) {
                         const float g = Hash(x, y, 59);
                         // Squaring g favours dark stones and leaves few bright ones: a hash of
                         // 0.5 adds 0.1125 to the factor, a hash of 1 adds 0.45.
                         return Scale(Rgb{0.45f, 0.43f, 0.41f}, 0.7f + 0.45f * g * g + 0.1f * Noise(x, y, 8, 60));
                     }});
        e.push_back({"plaster", [](int x, int y) {
                         const float n = Fractal(x, y, 61);
                         Rgb c = Scale(Rgb{0.86f, 0.74f, 0.56f}, 0.88f + 0.16f * n);
                         return n < 0.3f ? Scale(c, 0.85f) : c;  // worn patches
                     }});
        e.push_back({"snow", [](int x, int y) {
                         const float n = Fractal(x, y, 63);
                         const float glint = Hash(x, y, 64) > 0.97f ? 0.06f : 0.0f;
                         // n + glint may pass 1, which carries the blend slightly beyond the light
                         // colour; ToByte cuts off the excess.
                         return Mix(Rgb{0.80f, 0.85f, 0.93f}, Rgb{0.97f, 0.98f, 1.0f}, n + glint);
                     }});
        e.push_back({"mud", [](int x, int y) {
                         const float n = Fractal(x, y, 65);
                         const float leaf = Fractal(x, y, 66);
                         Rgb c = Scale(Rgb{0.33f, 0.24f, 0.15f}, 0.75f + 0.4f * n);
                         // A second noise field scatters greenish patches where it is high,
                         // independent of the light and dark of the ground below.
                         return leaf > 0.63f ? Mix(c, Rgb{0.22f, 0.36f, 0.12f}, 0.7f) : c;
                     }});
        e.push_back({"leaves", [](int x, int y) {
                         const float n = Fractal(x, y, 67);
                         const float m = Noise(x, y, 16, 68);
                         return Mix(Rgb{0.10f, 0.28f, 0.09f}, Rgb{0.30f, 0.55f, 0.18f}, n * 0.7f + m * 0.3f);
                     }});
        e.push_back({"palisade", [](int x, int y) {
                         // Upright logs, darker at their edges.
                         const float across = static_cast<float>(x % 8) / 7.0f;
                         // Half a sine wave across the 8 pixels of a log: 0.6 at both edges and
                         // about 0.99 at the middle pixels, which makes the log look round.
                         const float round = 0.6f + 0.4f * std::sin(across * 3.14159f);
                         const float bark = 0.85f + 0.25f * Noise(x, y * 2, 16, 69);
                         return Scale(Rgb{0.42f, 0.31f, 0.19f}, round * bark);
                     }});
        e.push_back({"diamond_plate", [](int x, int y) {
                         const int cx = x % 8, cy = y % 8;
                         // Studs are short diagonal strokes, two pixels thick, in each 8-pixel
                         // cell: cx runs from 2 to 5 and cy is 7 - cx or 8 - cx. For cx = 2 that
                         // means rows 5 and 6.
                         const bool stud = ((cx + cy) == 7 || (cx + cy) == 8) && cx > 1 && cx < 6;
                         const Rgb base = Scale(Rgb{0.55f, 0.57f, 0.6f}, 0.85f + 0.15f * Noise(x, y, 8, 70));
                         return stud ? Scale(base, 1.3f) : base;
                     }});
        e.push_back({"hazard", [](int x, int y) {
                         // x + y is constant along a diagonal, so this gives slanted bands. Two
                         // bands take 16 steps, which divides 64, so they meet across the texture
                         // edges.
                         return ((x + y) / 8) % 2 ? Rgb{0.95f, 0.78f, 0.1f} : Rgb{0.1f, 0.1f, 0.1f};
                     }});
        e.push_back({"window_grid", [](int x, int y) {
                         // A facade: four by four windows, some lit.
                         const int cx = x % 16, cy = y % 16;
                         // Glass covers 10 by 9 pixels of each 16-pixel cell; the rest is wall.
                         const bool glass = cx >= 3 && cx < 13 && cy >= 3 && cy < 12;
                         if (!glass) return Scale(Rgb{0.55f, 0.53f, 0.5f}, 0.9f + 0.1f * Noise(x, y, 8, 71));
                         // The hash takes the cell and not the pixel, so a whole window is either
                         // lit or dark. About four in ten pass the threshold.
                         return Hash(x / 16, y / 16, 72) > 0.6f ? Rgb{1.0f, 0.85f, 0.45f} : Rgb{0.14f, 0.17f, 0.22f};
                     }});
        e.push_back({"water", [](int x, int y) {
                         // Waves run down the rows, one about every 16 rows. The noise shifts
                         // their phase by up to 3 radians, which bends the crests along x.
                         const float wave = std::sin(static_cast<float>(y) * 0.4f + 3 * Noise(x, y, 4, 73));
                         return Scale(Rgb{0.13f, 0.32f, 0.42f}, 0.85f + 0.15f * wave);
                     }});
        e.push_back({"sandbag", [](int x, int y) {
                         // Rows of bags, offset like bricks, each shaded round.
                         const int row = y / 16;
                         const int bx = (x + (row % 2) * 16) % 32;
                         const float u = static_cast<float>(bx) / 31.0f, v = static_cast<float>(y % 16) / 15.0f;
                         // The product of two half sine waves is 1 in the middle of a bag and
                         // falls to 0 at all four sides, where the brightness factor drops to 0.55
                         // before noise.
                         const float round = std::sin(u * 3.14159f) * std::sin(v * 3.14159f);
                         return Scale(Rgb{0.66f, 0.58f, 0.40f}, (0.55f + 0.45f * round) * (0.9f + 0.15f * Noise(x, y, 16, 74)));
                     }});
        e.push_back({"rock", [](int x, int y) {
                         const float n = Fractal(x, y, 75);
                         // Squaring the noise widens the dark areas, so bright faces are rarer
                         // than a linear ramp would make them.
                         return Scale(Rgb{0.5f, 0.5f, 0.52f}, 0.6f + 0.6f * n * n);
                     }});
        // ---- chapter pictures: a postcard of each location ----
        struct View {
            // Describes one picture. top and horizon are the ends of the sky gradient, shape
            // colours the silhouette, and night adds stars. For skyline 8, which has no
            // silhouette, top also colours the beams and shape goes unused.
            const char* name;
            Rgb top, horizon, ground;
            int skyline;          // 0 flat, 1 containers and cranes, 2 rooftops, 3 dunes, 4 peaks,
                                  // 5 trees, 6 chimneys, 7 towers, 8 a shed's roof beams
            Rgb shape;
            bool night;
        };
        static constexpr View views[] = {
            {"view_dockyard", {0.35f, 0.58f, 0.85f}, {0.80f, 0.86f, 0.90f}, {0.14f, 0.32f, 0.42f}, 1, {0.70f, 0.25f, 0.18f}, false},
            {"view_warehouse", {0.20f, 0.19f, 0.18f}, {0.42f, 0.38f, 0.32f}, {0.40f, 0.38f, 0.35f}, 8, {0.55f, 0.45f, 0.30f}, false},
            {"view_rooftop", {0.30f, 0.22f, 0.45f}, {0.98f, 0.56f, 0.30f}, {0.30f, 0.28f, 0.30f}, 2, {0.16f, 0.14f, 0.20f}, false},
            {"view_desert", {0.38f, 0.62f, 0.90f}, {0.95f, 0.88f, 0.70f}, {0.85f, 0.72f, 0.48f}, 3, {0.78f, 0.62f, 0.40f}, false},
            {"view_snow", {0.55f, 0.66f, 0.78f}, {0.88f, 0.91f, 0.95f}, {0.93f, 0.95f, 0.98f}, 4, {0.62f, 0.68f, 0.78f}, false},
            {"view_jungle", {0.45f, 0.62f, 0.55f}, {0.75f, 0.82f, 0.70f}, {0.22f, 0.30f, 0.12f}, 5, {0.10f, 0.30f, 0.10f}, false},
            {"view_plant", {0.02f, 0.03f, 0.08f}, {0.12f, 0.14f, 0.22f}, {0.10f, 0.10f, 0.12f}, 6, {0.05f, 0.05f, 0.07f}, true},
            {"view_city", {0.25f, 0.40f, 0.65f}, {0.70f, 0.74f, 0.80f}, {0.25f, 0.25f, 0.27f}, 7, {0.35f, 0.37f, 0.42f}, false},
        };
        for (const View& view : views) {
            // The lambda keeps its own copy of the row, so it doesn't depend on the loop variable
            // after this loop has ended.
            e.push_back({view.name, [view](int x, int y) {
                             // Rows from the top: sky down to the horizon at 40, then the ground.
                             constexpr int kHorizon = 40;
                             const float fx = static_cast<float>(x);
                             float height = 0;  // skyline height above the horizon at this column
                             switch (view.skyline) {
                             // Blocks 12 pixels wide alternate between heights 9 and 6. The crane
                             // is a mast at columns 44 and 45, plus a beam: for columns 36 to 55
                             // the height is raised on row 17 alone (40 - 17 = 23), so just that
                             // one row is filled.
                             case 1: height = (x / 12) % 2 ? 6.0f : 9.0f; if (x >= 44 && x < 46) height = 24; if (x >= 36 && x < 56 && kHorizon - y == 23) height = 24; break;
                             case 2: height = 4.0f + 10.0f * Hash(x / 7, 0, 81); break;
                             case 3: height = 5.0f + 4.0f * std::sin(fx * 0.12f) + 2.0f * std::sin(fx * 0.31f); break;
                             // Two peaks, at x = 16 and x = 48, each 22 high and falling 1.3 per
                             // column to 1.2 in the valleys at x = 0 and 32.
                             case 4: height = 22.0f - std::abs(static_cast<float>((x % 32) - 16)) * 1.3f; break;
                             case 5: height = 10.0f + 6.0f * Noise(x, 0, 16, 82); break;
                             // Chimneys 3 pixels wide and 26 high stand every 14 columns; between
                             // them are 9-pixel blocks from 8 to 11 high. The division by 9 picks
                             // the block, so its roof is flat.
                             case 6: height = (x % 14 < 3) ? 26.0f : 8.0f + 3.0f * Hash(x / 9, 1, 83); break;
                             case 7: height = 12.0f + 20.0f * Hash(x / 8, 2, 84); break;
                             case 8: height = 0; break;
                             default: break;
                             }
                             if (y < kHorizon) {
                                 const float t = static_cast<float>(y) / kHorizon;
                                 // Squaring t holds the top colour longer and gathers the change
                                 // near the horizon: at row 20, halfway down, only a quarter of
                                 // the horizon colour is mixed in.
                                 Rgb c = Mix(view.top, view.horizon, t * t);
                                 if (view.skyline == 8 && (y % 10 < 2 || x % 16 < 2)) c = Scale(view.top, 0.6f);  // roof beams
                                 // Stars go in before the silhouette test, so buildings cover
                                 // them. About 1.5 percent of sky pixels qualify.
                                 if (view.night && Hash(x, y, 85) > 0.985f) c = Rgb{0.9f, 0.9f, 1.0f};
                                 // Row 39 is one step above the horizon, so a height of 9 fills
                                 // rows 31 to 39. A zero or negative height fills nothing.
                                 if (static_cast<float>(kHorizon - y) <= height) {
                                     c = view.shape;
                                     // Lit windows on a night or city skyline.
                                     if ((view.skyline == 6 || view.skyline == 7) && x % 4 == 1 && y % 4 == 1 &&
                                         Hash(x, y, 86) > 0.55f)
                                         c = Rgb{1.0f, 0.82f, 0.4f};
                                 }
                                 return c;
                             }
                             // Runs from 0 at the horizon to 23/24 on the bottom row, so the
                             // ground brightens toward the viewer.
                             const float t = static_cast<float>(y - kHorizon) / (kSize - kHorizon);
                             return Scale(view.ground, (0.8f + 0.3f * t) * (0.9f + 0.15f * Noise(x, y, 16, 87)));
                         }});
        }
        // ---- boss portraits: a bust with its own headgear, one per chapter ----
        struct Boss {
            // Colours for the four layers of a portrait: background, shoulders, face and headgear.
            // The painter tests headgear by number in two places, outside the head outline and
            // inside it.
            Rgb backdrop, coat, skin, gear;
            int headgear;  // 0 cap, 1 beret, 2 hood, 3 headscarf, 4 fur hat, 5 bandana, 6 gas mask, 7 shades
            // (in chapter order: docks, warehouse, desert, jungle, plant, street, rooftop, snow)
        };
        static constexpr Boss bosses[] = {
            {{0.16f, 0.32f, 0.45f}, {0.20f, 0.22f, 0.30f}, {0.87f, 0.68f, 0.55f}, {0.10f, 0.12f, 0.22f}, 0},
            {{0.40f, 0.32f, 0.22f}, {0.35f, 0.30f, 0.22f}, {0.62f, 0.44f, 0.32f}, {0.60f, 0.10f, 0.10f}, 1},
            {{0.80f, 0.62f, 0.36f}, {0.70f, 0.60f, 0.42f}, {0.55f, 0.38f, 0.27f}, {0.92f, 0.90f, 0.84f}, 3},
            {{0.18f, 0.36f, 0.18f}, {0.26f, 0.36f, 0.18f}, {0.45f, 0.31f, 0.22f}, {0.70f, 0.15f, 0.12f}, 5},
            {{0.10f, 0.10f, 0.16f}, {0.30f, 0.30f, 0.10f}, {0.80f, 0.60f, 0.47f}, {0.22f, 0.24f, 0.22f}, 6},
            {{0.30f, 0.34f, 0.42f}, {0.08f, 0.08f, 0.10f}, {0.70f, 0.52f, 0.40f}, {0.05f, 0.05f, 0.05f}, 7},
            {{0.55f, 0.30f, 0.35f}, {0.12f, 0.12f, 0.14f}, {0.93f, 0.78f, 0.66f}, {0.18f, 0.18f, 0.20f}, 2},
            {{0.62f, 0.70f, 0.82f}, {0.30f, 0.34f, 0.30f}, {0.90f, 0.72f, 0.62f}, {0.45f, 0.33f, 0.22f}, 4},
        };
        // The bound is written out, so adding a portrait means changing it along with the array.
        // Row 0 becomes "boss1"; the names follow the array's order, not the headgear numbers.
        for (int i = 0; i < 8; ++i) {
            const Boss boss = bosses[i];
            e.push_back({"boss" + std::to_string(i + 1), [boss](int px, int py) {
                             // Drawn on a 64-pixel grid, then enlarged a third about the head so
                             // the face fills the frame.
                             const int x = static_cast<int>(std::lround((static_cast<float>(px) - 31.5f) / 1.35f + 31.5f));
                             const int y = static_cast<int>(std::lround((static_cast<float>(py) - 30.0f) / 1.35f + 29.0f));
                             const float dx = static_cast<float>(x) - 31.5f;
                             const float hy = static_cast<float>(y) - 26.0f;  // head centre at row 26
                             // Ellipse with radii 11 and 13, covering columns 21 to 42 and rows 13
                             // to 39. The tests on y further down apply inside this outline only.
                             const bool head = dx * dx / 121.0f + hy * hy / 169.0f <= 1.0f;
                             // Half-width starts at 12 on row 46 and grows by 1.2 per row, which
                             // gives sloping shoulders.
                             const bool shoulders = y >= 46 && std::abs(dx) < 12.0f + static_cast<float>(y - 46) * 1.2f;
                             Rgb c = Scale(boss.backdrop, 0.8f + 0.25f * static_cast<float>(63 - y) / 63.0f);
                             if (shoulders) c = Scale(boss.coat, 0.9f + 0.15f * Noise(x, y, 16, 91));
                             if (!head) {
                                 // A larger ellipse, radii 15 and 17 and centred one row higher,
                                 // leaves a rim of cloth around the head. Case 2 below fills in
                                 // the forehead with the same colour.
                                 if (boss.headgear == 2 && dx * dx / 225.0f + (hy + 1) * (hy + 1) / 289.0f <= 1.0f)
                                     return boss.gear;  // a hood around the face
                                 // The part of the hat that sticks out beyond the head. It uses
                                 // the same hash seed as case 4 below, so the fur runs on across
                                 // the outline.
                                 if (boss.headgear == 4 && y >= 8 && y < 18 && std::abs(dx) < 15) return Scale(boss.gear, 0.9f + 0.2f * Hash(x, y, 92));
                                 return c;
                             }
                             c = Scale(boss.skin, 0.92f + 0.08f * Noise(x, y, 8, 93));
                             // dx is always a half, so dx + 4.5 is whole and the test passes for
                             // three columns per eye: 26 to 28 and 35 to 37.
                             const bool eyes = (std::abs(dx + 4.5f) < 2 || std::abs(dx - 4.5f) < 2) && y >= 24 && y <= 26;
                             const bool brows = (std::abs(dx + 4.5f) < 3 || std::abs(dx - 4.5f) < 3) && y == 22;
                             const bool mouth = std::abs(dx) < 4 && y == 33 ;
                             if (eyes) c = Rgb{0.08f, 0.06f, 0.06f};
                             if (brows || mouth) c = Scale(boss.skin, 0.45f);
                             // Headgear comes last so that it paints over the features: the
                             // headscarf hides the mouth on row 33, and the shades and the mask
                             // hide the eyes.
                             switch (boss.headgear) {
                             case 0: if (y < 19) c = boss.gear; if (y >= 17 && y < 20 && dx > -2) c = Scale(boss.gear, 0.7f); break;  // cap and peak
                             case 1: if (y < 18 || (y < 21 && dx > 0)) c = boss.gear; break;  // beret, tilted
                             case 2: if (y < 17) c = boss.gear; break;
                             case 3: if (y < 20 || y > 31) c = boss.gear; break;  // headscarf over the mouth
                             case 4: if (y < 19) c = Scale(boss.gear, 0.9f + 0.2f * Hash(x, y, 92)); break;
                             case 5: if (y >= 16 && y < 21) c = boss.gear; break;
                             case 6:
                                 // The order matters: the mask covers everything below row 23,
                                 // then the lenses and the filter are drawn on top of it.
                                 if (y > 23) c = boss.gear;  // the mask
                                 if (y > 23 && y < 29 && (std::abs(dx + 4.5f) < 3 || std::abs(dx - 4.5f) < 3)) c = Rgb{0.5f, 0.7f, 0.6f};
                                 if (y >= 33 && std::abs(dx) < 3) c = Scale(boss.gear, 0.5f);  // filter
                                 break;
                             case 7: if (y >= 23 && y <= 27 && std::abs(dx) < 9) c = boss.gear; if (y < 15) c = Rgb{0.1f, 0.08f, 0.06f}; break;
                             default: break;
                             }
                             return c;
                         }});
        }
        // Faces for the head sphere: its u runs around the head with the front (+z) at a
        // quarter turn (x 16), v from the chin (row 0) to the crown (row 63).
        struct Look {
            // One face. hairline counts rows up from the chin, so a larger number means a higher
            // forehead; the values used all lie above the brows on row 40.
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
            // The tests return at the first match, so their order is the layering: hair, eyes,
            // brows, mouth, beard, nose, then bare skin.
            e.push_back({"face" + std::to_string(i + 1), [look](int x, int y) {
                             Rgb c = Scale(look.skin, 0.94f + 0.08f * Noise(x, y, 8, 41));
                             const int dx = x - 16;  // from the middle of the face
                             const bool front = dx > -9 && dx < 9;
                             // Beyond 8 columns either side of the middle is the side or back of
                             // the head, where hair reaches lower: down to row 40, or to row 26
                             // when long.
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

// Clamps, then adds a half so the cast rounds to nearest: 0.5 becomes 128 and 1 becomes 255.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

// Copies the names once and keeps them for the rest of the program, in table order.
const std::vector<std::string>& ProceduralTextureNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Entry& e : Entries()) n.push_back(e.name);
        return n;
    }();
    return names;
}

// Searches the table in order and needs an exact match. Nothing is cached: each successful call
// paints all 4096 pixels again and returns a buffer of its own, 16384 bytes long.
std::optional<TextureImage> MakeProceduralTexture(std::string_view name) {
    for (const Entry& e : Entries()) {
        if (e.name != name) continue;
        TextureImage img;
        img.width = img.height = kSize;
        img.rgba.resize(kSize * kSize * 4);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                Rgb c = e.paint(x, y);
                // Four bytes per pixel, row after row: pixel (1, 1) starts at (64 + 1) * 4 = 260.
                std::uint8_t* p = &img.rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
                p[0] = ToByte(c.r);
                p[1] = ToByte(c.g);
                p[2] = ToByte(c.b);
                // Painters return no alpha, so each texture is fully opaque.
                p[3] = 255;
            }
        }
        return img;
    }
    return std::nullopt;
}

}  // namespace engine
