#include "apps/quillmoor/Hud.h"

#include "apps/quillmoor/HudMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "engine/render/Render.h"
#include "engine/render/Textures.h"
#include "engine/render/gl/Sprites.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/ui/Ui.h"
#include "game/ui/BannerSpace.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "services/AdServices.h"

namespace desktop {

using engine::Canvas2D;
using engine::Color;
using engine::Rect;
using engine::TextAlign;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr float kPi = 3.14159265f;
const Color kPanel{0.05f, 0.06f, 0.08f, 0.78f};
const Color kWhite{1, 1, 1, 1};
const Color kDim{0.8f, 0.84f, 0.9f, 0.9f};

void PaintToasts(Canvas2D& c, const engine::DeviceServices& device, double now, Vec2 screen) {
    float y = screen.y * 0.78f;
    for (auto it = device.toasts().rbegin(); it != device.toasts().rend(); ++it) {
        double age = now - it->shownAt;
        float fade = static_cast<float>(std::clamp(std::min(age / 0.2, (it->duration - age) / 0.3), 0.0, 1.0));
        Vec2 size = c.MeasureText(it->text, 22);
        Rect r{screen.x / 2 - size.x / 2 - 18, y - size.y - 12, size.x + 36, size.y + 14};
        c.PushAlpha(fade);
        c.FillRoundRect(r, r.h / 2, {0.12f, 0.12f, 0.13f, 0.88f});
        c.TextInRect(r, it->text, 22, kWhite);
        c.PopAlpha();
        y = r.y - 8;
    }
}

void PaintDamageDirection(Canvas2D& c, const engine::DeviceServices& device, const engine::Engine& engine,
                          const engine::Camera* camera, Vec2 screen) {
    if (!camera) return;
    // A red arc on a ring round the crosshair with an arrow head outwards, one per shooter.
    Vec2 centre = screen * 0.5f;
    float r = std::min(screen.x, screen.y) * 0.32f;
    for (const DamageMark& m : DamageMarks(device.damageHits(), camera->transform().rotation(), engine.time().time)) {
        float angle = m.angle;
        c.FillArc(centre, r, r + 14, angle - 0.25f, angle + 0.25f, {0.95f, 0.1f, 0.08f, 0.75f * m.alpha});
        Vec2 tip{centre.x + (r + 34) * std::sin(angle), centre.y - (r + 34) * std::cos(angle)};
        Vec2 side{std::cos(angle) * 14, std::sin(angle) * 14};
        Vec2 base{centre.x + (r + 16) * std::sin(angle), centre.y - (r + 16) * std::cos(angle)};
        c.FillTriangle(tip, base + side, base - side, {0.95f, 0.1f, 0.08f, 0.85f * m.alpha});
    }
}

void PaintMarkers(Canvas2D& c, const engine::DeviceServices& device, const engine::Camera* camera, Vec2 screen) {
    if (!camera) return;
    const float margin = 36;
    for (const auto& m : device.markers()) {
        engine::GameObject* target = m.target.get();
        if (!target || !target->activeInHierarchy()) continue;
        engine::ScreenPoint p = engine::WorldToScreen(*camera, screen, target->transform().position() + Vec3(0, 1, 0));
        bool onScreen = p.inFront() && p.position.x >= 0 && p.position.y >= 0 && p.position.x <= screen.x &&
                        p.position.y <= screen.y;
        if (onScreen) continue;
        Vec2 centre = screen * 0.5f;
        Vec2 d = p.position - centre;
        if (!p.inFront()) d = -d;
        if (glm::length(d) < 1e-3f) d = Vec2(0, 1);
        // Clamp the direction to the screen border, inside the margin.
        float sx = (centre.x - margin) / std::max(std::abs(d.x), 1e-3f);
        float sy = (centre.y - margin) / std::max(std::abs(d.y), 1e-3f);
        Vec2 at = centre + d * std::min(sx, sy);
        Vec2 n = glm::normalize(d);
        Vec2 side{-n.y * 11, n.x * 11};
        Color col = m.color;
        c.FillCircle(at, 13, {0, 0, 0, 0.45f});
        c.FillTriangle(at + n * 16.0f, at - n * 6.0f + side, at - n * 6.0f - side, col);
    }
}

void PaintVignette(Canvas2D& c, const engine::DeviceServices& device, Vec2 screen) {
    if (!device.imageEffects.enabled || device.imageEffects.vignetteIntensity <= 0) return;
    float k = std::clamp(device.imageEffects.vignetteIntensity, 0.0f, 1.0f) * 0.55f;
    float band = std::min(screen.x, screen.y) * 0.18f;
    Color edge{0, 0, 0, k}, clear{0, 0, 0, 0};
    c.FillRectGradient({0, 0, screen.x, band}, edge, clear);
    c.FillRectGradient({0, screen.y - band, screen.x, band}, clear, edge);
    // Sides: a few steps of a horizontal ramp.
    const int steps = 8;
    for (int i = 0; i < steps; ++i) {
        float a = k * (1 - static_cast<float>(i) / steps);
        float w = band / steps;
        c.FillRect({w * static_cast<float>(i), 0, w, screen.y}, {0, 0, 0, a / 2});
        c.FillRect({screen.x - w * static_cast<float>(i + 1), 0, w, screen.y}, {0, 0, 0, a / 2});
    }
}


/// Interface rects are bottom-left based; the canvas draws from the top-left.
Rect ToCanvas(const engine::ScreenRect& r, Vec2 screen) { return {r.x, screen.y - r.y - r.height, r.width, r.height}; }

Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, c.a * a}; }

/// The part of `a` inside `b` (empty: zero width or height).
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool IsEmpty(const Rect& r) { return r.w <= 0 || r.h <= 0; }

/// An image's look: a drawn sprite (Sprites.h) by its name, else a procedural texture of that
/// name, else its plain colour. With `clip` (a mask above it) only the part inside is drawn;
/// drawn sprites are vector art and show whole while any of them is inside.
void PaintSpriteOrTexture(Canvas2D& c, const std::string& sprite, Rect r, Color col, const Rect* clip = nullptr) {
    Rect v = clip ? Intersect(r, *clip) : r;
    if (IsEmpty(v)) return;
    if (sprite.empty()) return c.FillRect(v, col);
    const auto& names = engine::ProceduralTextureNames();
    const bool texture = std::find(names.begin(), names.end(), sprite) != names.end();
    if (!texture && engine::DrawSprite(c, sprite, r, col)) return;
    Vec2 uv0{(v.x - r.x) / r.w, (v.y - r.y) / r.h};
    Vec2 uv1{(v.x + v.w - r.x) / r.w, (v.y + v.h - r.y) / r.h};
    c.Image(v, texture ? sprite : std::string(), col, uv0, uv1);
}

/// Width-to-height ratio a sprite is drawn at when its Image keeps its aspect: the icons,
/// crosshairs and textures are square; buttons and panels have none of their own (0: stretch).
float SpriteAspect(const std::string& sprite) {
    if (sprite.rfind("button_", 0) == 0 || sprite == "panel" || sprite.empty()) return 0;
    return 1;
}

Rect FitAspect(Rect r, float aspect) {
    engine::ScreenRect fitted = engine::FitAspect({r.x, r.y, r.w, r.h}, aspect);
    return {fitted.x, fitted.y, fitted.width, fitted.height};
}

void PaintImage(Canvas2D& c, const engine::Image& img, Rect r, float alpha, Color tint = kWhite,
                const Rect* clip = nullptr) {
    Color col = WithAlpha({img.color.r * tint.r, img.color.g * tint.g, img.color.b * tint.b, img.color.a * tint.a}, alpha);
    if (img.preserveAspect) r = FitAspect(r, SpriteAspect(img.sprite));
    float f = std::clamp(img.fillAmount, 0.0f, 1.0f);
    if (img.type != engine::ImageType::Filled || f >= 1) {
        PaintSpriteOrTexture(c, img.sprite, r, col, clip);
        return;
    }
    if (f <= 0) return;
    switch (img.fillMethod) {
    case engine::FillMethod::Horizontal: PaintSpriteOrTexture(c, img.sprite, {r.x, r.y, r.w * f, r.h}, col, clip); break;
    case engine::FillMethod::Vertical:
        PaintSpriteOrTexture(c, img.sprite, {r.x, r.y + r.h * (1 - f), r.w, r.h * f}, col, clip);
        break;
    default: {
        // Radial fills sweep clockwise from the top, as a ring sector over the rect's circle.
        float span = img.fillMethod == engine::FillMethod::Radial90 ? kPi / 2
                     : img.fillMethod == engine::FillMethod::Radial180 ? kPi : 2 * kPi;
        float radius = std::min(r.w, r.h) / 2;
        c.FillArc(r.center(), radius * 0.72f, radius, 0, span * f, col);
    }
    }
}

void PaintText(Canvas2D& c, const engine::Text& t, Rect r, float alpha, float scale) {
    float px = std::max(6.0f, static_cast<float>(t.fontSize) * scale);
    int a = static_cast<int>(t.alignment);
    TextAlign h = a % 3 == 0 ? TextAlign::Left : (a % 3 == 1 ? TextAlign::Center : TextAlign::Right);
    Vec2 size = c.MeasureText(t.text, px);
    float y = a / 3 == 0 ? r.y : (a / 3 == 1 ? r.y + (r.h - size.y) / 2 : r.y + r.h - size.y);
    c.TextInRect({r.x, y, r.w, size.y}, t.text, px, WithAlpha(t.color, alpha), h);
}

/// One interface object's graphics in `r` (canvas pixels), texts at `scale` pixels a unit.
/// `tint`: the colour block's tint of a control's own image (white for anything else). `clip`:
/// the rect of the masks above it; images are cut to it, anything else shows while it overlaps.
void PaintElement(Canvas2D& c, const engine::GameObject& object, Rect r, float alpha, float scale,
                  Color tint = kWhite, const Rect* clip = nullptr) {
    if (clip && IsEmpty(Intersect(r, *clip))) return;
    for (const auto& comp : object.components()) {
        if (comp->IsDestroyed() || !comp->enabled()) continue;
        if (auto* img = dynamic_cast<const engine::Image*>(comp.get())) {
            PaintImage(c, *img, r, alpha, tint, clip);
        } else if (auto* text = dynamic_cast<const engine::Text*>(comp.get())) {
            PaintText(c, *text, r, alpha, scale);
        } else if (auto* slider = dynamic_cast<const engine::Slider*>(comp.get())) {
            // A slider without its own track images gets a plain one.
            if (object.GetComponent<engine::Image>()) continue;
            float k = slider->normalizedValue();
            Rect track{r.x, r.center().y - 4, r.w, 8};
            c.FillRoundRect(track, 4, WithAlpha({0.2f, 0.2f, 0.25f, 0.9f}, alpha));
            c.FillRoundRect({track.x, track.y, track.w * k, track.h}, 4, WithAlpha({0.3f, 0.7f, 1, 1}, alpha));
            c.FillCircle({r.x + r.w * k, r.center().y}, std::min(r.h / 2, 14.0f), WithAlpha(kWhite, alpha));
        }
    }
}

/// The state a control shows: the one a press would reach is highlighted, or pressed while the
/// pointer is down.
engine::SelectionState StateOf(const engine::Selectable& control, const engine::Selectable* underPointer, bool pressed) {
    if (&control != underPointer) return engine::SelectionState::Normal;
    return pressed ? engine::SelectionState::Pressed : engine::SelectionState::Highlighted;
}

/// Buttons answer the pointer: lighter under it, darker while pressed, dimmed when they take no
/// clicks. A control with a colour block of its own shows its states by that tint instead.
void PaintControlState(Canvas2D& c, const engine::GameObject& object, Rect r, float alpha,
                       const engine::Selectable* underPointer, bool pressed) {
    auto* control = object.GetComponent<engine::Selectable>();
    if (!control || !control->enabled() || !object.GetComponent<engine::Image>()) return;
    if (control->colors != engine::ColorBlock{}) return;
    float radius = std::min(r.w, r.h) * 0.18f;
    if (!control->IsInteractable()) c.FillRoundRect(r, radius, {0.05f, 0.05f, 0.07f, 0.55f * alpha});
    else if (control == underPointer && pressed) c.FillRoundRect(r, radius, {0, 0, 0, 0.32f * alpha});
    else if (control == underPointer) c.FillRoundRect(r, radius, {1, 1, 1, 0.12f * alpha});
}

void PaintInterface(Canvas2D& c, engine::Engine& engine, Vec2 screen, const HudState& s) {
    auto* ui = engine.Get<engine::UiSystem>();
    if (!ui) return;
    const engine::Selectable* underPointer = ui->ControlAt({s.pointer.x, screen.y - s.pointer.y});
    // Rects of the masks met so far; a mask comes before what it holds (back to front).
    std::unordered_map<const engine::GameObject*, Rect> masks;
    for (const engine::UiElement& el : ui->CollectElements()) {
        if (!el.object) continue;
        Rect r = ToCanvas(el.rect, screen);
        if (auto* mask = el.object->GetComponent<engine::RectMask>(); mask && mask->enabled()) masks[el.object] = r;
        if (el.alpha <= 0.001f) continue;
        std::optional<Rect> clip;
        if (!masks.empty())
            for (engine::Transform* t = el.object->transform().parent(); t; t = t->parent())
                if (auto it = masks.find(&t->gameObject()); it != masks.end())
                    clip = clip ? Intersect(*clip, it->second) : it->second;
        float scale = el.canvas ? el.canvas->ScaleFactor(screen) : 1.0f;
        Color tint = kWhite;
        if (auto* control = el.object->GetComponent<engine::Selectable>(); control && control->enabled())
            tint = control->TintAt(StateOf(*control, underPointer, s.pointerDown), engine.time().realtimeSinceStartup);
        PaintElement(c, *el.object, r, el.alpha, scale, tint, clip ? &*clip : nullptr);
        PaintControlState(c, *el.object, r, el.alpha, underPointer, s.pointerDown);
    }
}

/// Pixels per metre at a point `depth` metres in front of the camera.
float PixelsPerMetre(const engine::Camera& camera, Vec2 screen, float depth) {
    float focal = screen.y / 2 / std::tan(glm::radians(camera.fieldOfView) / 2);
    return focal / std::max(depth, 0.01f);
}

void PaintWorldObject(Canvas2D& c, engine::GameObject& go, const engine::ScreenRect& parent, Vec2 origin, float k) {
    if (!go.activeInHierarchy()) return;
    auto* rect = go.GetComponent<engine::UIRect>();
    engine::ScreenRect r = rect && !go.GetComponent<engine::Canvas>() ? rect->Apply(parent) : parent;
    float alpha = engine::CanvasGroup::Effective(go).alpha;
    if (alpha > 0.001f) PaintElement(c, go, {origin.x + r.x * k, origin.y - (r.y + r.height) * k, r.width * k, r.height * k}, alpha, k);
    for (engine::Transform* child : go.transform().children()) PaintWorldObject(c, child->gameObject(), r, origin, k);
}

/// World-space canvases (enemy health bars, damage numbers): each faces the camera at its
/// object's position, one canvas unit being the object's scale in metres; farther ones first.
void PaintWorldCanvases(Canvas2D& c, engine::Engine& engine, const engine::Camera& camera, Vec2 screen) {
    struct Item {
        engine::Canvas* canvas;
        engine::ScreenPoint at;
    };
    std::vector<Item> items;
    for (engine::Canvas* canvas : engine.FindObjectsOfType<engine::Canvas>()) {
        if (!canvas->enabled() || canvas->renderMode != engine::CanvasRenderMode::WorldSpace) continue;
        if (engine::Canvas::RootOf(canvas->gameObject()) != canvas) continue;
        engine::ScreenPoint p = engine::WorldToScreen(camera, screen, canvas->transform().position());
        if (p.inFront() && p.depth >= camera.nearClipPlane) items.push_back({canvas, p});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.at.depth > b.at.depth; });
    for (const Item& it : items) {
        float k = PixelsPerMetre(camera, screen, it.at.depth) * it.canvas->transform().lossyScale().x;
        auto* rect = it.canvas->gameObject().GetComponent<engine::UIRect>();
        engine::ScreenRect root = rect ? rect->Apply({0, 0, 0, 0}) : engine::ScreenRect{0, 0, 0, 0};
        PaintWorldObject(c, it.canvas->gameObject(), root, it.at.position, k);
    }
}

/// The icon and key of each virtual button the touch controls name.
struct ButtonLook {
    const char* name;
    const char* icon;
    const char* label;
    const char* key;
};
constexpr ButtonLook kButtonLooks[] = {
    {"Fire", "icon_fire", "Fire", "F / click"},
    {"Zoom", "icon_aim", "Aim", "Space / right"},
    {"Scope", "icon_scope", "Scope", "Q"},
    {"Reload", "icon_reload", "Reload", "R"},
};

void PaintTouchControls(Canvas2D& c, engine::Engine& engine, Vec2 screen) {
    auto* in = engine.Get<engine::Input>();
    if (!in) return;
    const engine::TouchControls& tc = in->touchControls();
    const float ui = std::clamp(screen.y / 720.0f, 0.6f, 2.5f);
    for (const engine::ControlRegion& region : tc.layout()) {
        Rect r = ToCanvas(engine::TouchControls::ToPixels(region.rect, screen), screen);
        bool held = region.kind == engine::ControlKind::Button && tc.GetButton(region.name);
        if (region.kind != engine::ControlKind::Button) {
            // The aim pad: a faint area with its label along the bottom edge.
            c.FillRoundRect(r, 18 * ui, {1, 1, 1, 0.035f});
            Rect label{r.x, r.y + r.h - 34 * ui, r.w, 28 * ui};
            engine::DrawSprite(c, "icon_aim", {label.center().x - 90 * ui, label.y + 3 * ui, 22 * ui, 22 * ui},
                               {1, 1, 1, 0.4f});
            c.TextInRect(label, region.kind == engine::ControlKind::AimPad ? "drag to aim" : region.name, 16 * ui,
                         {1, 1, 1, 0.45f});
            continue;
        }
        const ButtonLook* look = nullptr;
        for (const ButtonLook& l : kButtonLooks)
            if (region.name == l.name) look = &l;
        float radius = std::min(r.w, r.h) / 2;
        Vec2 centre = r.center();
        c.FillCircle(centre, radius, held ? Color{1, 0.55f, 0.2f, 0.75f} : Color{0.05f, 0.05f, 0.08f, 0.5f});
        c.StrokeCircle(centre, radius, 3 * ui, {1, 1, 1, held ? 0.95f : 0.6f});
        float labelPx = std::clamp(radius * 0.26f, 11.0f, 22.0f);
        if (look) {
            float icon = radius * 0.9f;
            engine::DrawSprite(c, look->icon, {centre.x - icon / 2, centre.y - icon * 0.68f, icon, icon}, kWhite);
            c.TextInRect({r.x, centre.y + radius * 0.22f, r.w, labelPx * 1.2f}, look->label, labelPx, kWhite);
            // The key that stands in for it, just under the button's ring, on a dark pill so it
            // reads on light ground too.
            const float keyPx = 13 * ui;
            Vec2 keySize = c.MeasureText(look->key, keyPx);
            Rect pill{centre.x - keySize.x / 2 - 6 * ui, centre.y + radius + 4 * ui, keySize.x + 12 * ui,
                      keySize.y + 4 * ui};
            c.FillRoundRect(pill, pill.h / 2, {0.05f, 0.05f, 0.08f, 0.7f});
            c.TextInRect(pill, look->key, keyPx, {1, 1, 1, 0.9f});
        } else {
            c.TextInRect(r, region.name, std::clamp(radius * 0.42f, 12.0f, 26.0f), kWhite);
        }
    }
}

void PaintHelp(Canvas2D& c, Vec2 screen) {
    Vec2 size = c.MeasureText(KeyHelpText(), 20);
    Rect r{screen.x / 2 - size.x / 2 - 30, screen.y / 2 - size.y / 2 - 50, size.x + 60, size.y + 80};
    c.FillRoundRect(r, 14, kPanel);
    c.Text({r.center().x, r.y + 14}, "Controls", 28, kWhite, TextAlign::Center);
    c.TextInRect({r.x + 30, r.y + 50, r.w - 60, r.h - 60}, KeyHelpText(), 20, kDim, TextAlign::Left);
}

}  // namespace

const char* KeyHelpText() {
    return "Mouse press on a control     touch it\n"
           "Drag the aim pad             aim\n"
           "Space / right mouse (hold)   aim (Zoom)\n"
           "Left mouse / F               fire\n"
           "Q                            scope\n"
           "R                            reload\n"
           "Escape                       back, close a test ad\n"
           "F1                           this help\n"
           "F3                           frame statistics";
}

namespace {

using QuillmoorMonetization::AdsManagement::AdmobAdPosition;
using QuillmoorMonetization::AdsManagement::ApplovinAdPosition;

// A view of `size` at a named place of the screen (y grows downwards here).
Rect Place(Vec2 screen, Vec2 size, bool top, bool bottom, bool left, bool right) {
    float x = left ? 0 : right ? screen.x - size.x : (screen.x - size.x) * 0.5f;
    float y = top ? 0 : bottom ? screen.y - size.y : (screen.y - size.y) * 0.5f;
    return {x, y, size.x, size.y};
}

Rect PlaceAdmob(Vec2 screen, Vec2 size, AdmobAdPosition p) {
    using P = AdmobAdPosition;
    return Place(screen, size, p == P::Top || p == P::TopLeft || p == P::TopRight,
                 p == P::Bottom || p == P::BottomLeft || p == P::BottomRight, p == P::TopLeft || p == P::BottomLeft,
                 p == P::TopRight || p == P::BottomRight);
}

Rect PlaceApplovin(Vec2 screen, Vec2 size, ApplovinAdPosition p) {
    using P = ApplovinAdPosition;
    return Place(screen, size, p == P::TopLeft || p == P::TopCenter || p == P::TopRight,
                 p == P::BottomLeft || p == P::BottomCenter || p == P::BottomRight,
                 p == P::TopLeft || p == P::CenterLeft || p == P::BottomLeft,
                 p == P::TopRight || p == P::CenterRight || p == P::BottomRight);
}

void PaintAdView(Canvas2D& c, Rect r, const std::string& label, float ui) {
    const Color tape{1, 0.85f, 0.2f, 0.95f};
    c.FillRect(r, {0.1f, 0.12f, 0.22f, 0.95f});
    c.StrokeRoundRect(r, 2 * ui, 2 * ui, tape);
    c.TextInRect({r.x, r.y, r.w, r.h * 0.6f}, "TEST ADVERTISEMENT", std::min(22 * ui, r.h * 0.35f), tape);
    c.TextInRect({r.x, r.y + r.h * 0.5f, r.w, r.h * 0.45f}, label, std::min(14 * ui, r.h * 0.25f), kDim);
}

// The banner strip and the MREC box where a phone would show them, while their networks show
// them. Sizes are the formats' own (320 x 50 and 300 x 250) in units of a 720-high screen.
void PaintAdViews(Canvas2D& c, engine::Engine& engine, Vec2 screen) {
    auto* ads = engine.Get<services::AdServices>();
    auto* manager = QuillmoorMonetization::AdsManagement::AdsManager::Instance;
    if (!ads || !manager) return;
    const float ui = std::clamp(screen.y / 720.0f, 0.6f, 2.5f);
    // The banner where the game's layout expects it (the menus keep their footers above it).
    if (auto banner = game::VisibleBanner(engine, screen))
        PaintAdView(c, {banner->x, banner->y, banner->width, banner->height},
                    std::string(banner->admob ? "AdMob" : "AppLovin") + " banner" +
                        (banner->collapsible ? " (collapsible)" : ""),
                    ui);
    for (services::AdSdk* sdk : {&ads->admob(), &ads->applovin()}) {
        const bool admob = sdk == &ads->admob();
        if (sdk->viewVisible(services::AdFormat::Mrec)) {
            // The size and place the network gave the view (its units drawn as a 720-high
            // screen's); a custom corner is a top-left position.
            const services::AdViewLayout& layout = sdk->viewLayout(services::AdFormat::Mrec);
            Vec2 size{(layout.width > 0 ? layout.width : 300) * ui, (layout.height > 0 ? layout.height : 250) * ui};
            Rect r = layout.custom ? Rect{layout.x * ui, layout.y * ui, size.x, size.y}
                     : admob      ? PlaceAdmob(screen, size, manager->AdmobMRECPos)
                                  : PlaceApplovin(screen, size, manager->ApplovinMRECPos);
            PaintAdView(c, r, std::string(admob ? "AdMob" : "AppLovin") + " MREC", ui);
        }
    }
}

}  // namespace

void PaintHud(Canvas2D& c, engine::Engine& engine, const engine::GlRenderer& renderer, Vec2 screen,
              const HudState& s) {
    const engine::Camera* camera = engine::FindActiveCamera(engine);
    if (camera) {
        PaintWorldCanvases(c, engine, *camera, screen);
    }
    PaintTouchControls(c, engine, screen);
    // Off-screen markers and hit marks belong to the view, so panels (pause, outcome) cover them.
    if (auto* device = engine.Get<engine::DeviceServices>()) {
        PaintMarkers(c, *device, camera, screen);
        PaintDamageDirection(c, *device, engine, camera, screen);
    }
    PaintInterface(c, engine, screen, s);
    PaintAdViews(c, engine, screen);
    if (auto* device = engine.Get<engine::DeviceServices>()) {
        PaintVignette(c, *device, screen);
        PaintToasts(c, *device, engine.time().realtimeSinceStartup, screen);
    }
    bool overlay = false;
    if (auto* device = engine.Get<engine::DeviceServices>()) overlay = device->fullScreenOverlay() != nullptr;
    if (!camera && !overlay) c.TextInRect({0, 0, screen.x, screen.y * 0.2f}, "(no camera in this scene)", 18, kDim);

    // Pointer feedback: where the mouse stands in for a finger.
    if (s.pointerDown) c.StrokeCircle(s.pointer, 22, 3, {1, 1, 1, 0.55f});

    if (s.showStats) {
        char line[160];
        std::snprintf(line, sizeof line, "%.0f fps  %.2f ms  %d draws  %d tris  %d particles  t=%.1f s", s.fps,
                      s.frameMs, s.render.drawCalls, s.render.triangles, s.render.particles,
                      engine.time().realtimeSinceStartup);
        Vec2 size = c.MeasureText(line, 16);
        c.FillRect({8, 8, size.x + 16, size.y + 8}, kPanel);
        c.Text({16, 12}, line, 16, kWhite);
    }
    // A full-screen overlay covers everything but the help.
    if (auto* device = engine.Get<engine::DeviceServices>(); device && device->fullScreenOverlay()) {
        const auto& o = device->fullScreenOverlay()->overlay;
        PaintTestAd(c, screen, {o.title, std::string(engine::EnumName(o.kind)), device->fullScreenOverlaySecondsLeft(),
                                o.closable});
    }
    if (s.showHelp) {
        PaintHelp(c, screen);
    } else {
        const char* hint = "F1 help";
        Vec2 size = c.MeasureText(hint, 15);
        Rect r{screen.x - size.x - 24, screen.y - size.y - 16, size.x + 16, size.y + 8};
        c.FillRoundRect(r, 6, {0.05f, 0.06f, 0.08f, 0.55f});
        c.TextInRect(r, hint, 15, kWhite);
    }
}

void PaintTitleCard(Canvas2D& c, Vec2 screen) {
    const float ui = screen.y / 720.0f;
    c.FillRect({0, 0, screen.x, screen.y}, {0.06f, 0.07f, 0.1f, 1});
    c.TextInRect({0, screen.y * 0.372f - 50 * ui, screen.x, 100 * ui}, "Quillmoor Ops", 73 * ui, {1, 0.85f, 0.35f, 1});
}

Rect TestAdCloseButton(Vec2 screen) {
    float size = std::clamp(screen.y * 0.085f, 44.0f, 120.0f);
    return {screen.x - size - 24, 24, size, size};
}

void PaintTestAd(Canvas2D& c, Vec2 screen, const TestAdView& ad) {
    const float ui = std::clamp(screen.y / 720.0f, 0.6f, 2.5f);
    c.FillRectGradient({0, 0, screen.x, screen.y}, {0.13f, 0.16f, 0.32f, 0.97f}, {0.35f, 0.1f, 0.3f, 0.97f});
    // Diagonal stripes along the top and bottom edges, like tape around a placeholder.
    const Color tape{1, 0.85f, 0.2f, 0.9f};
    for (float y : {0.0f, screen.y - 14 * ui}) {
        c.FillRect({0, y, screen.x, 14 * ui}, {0.1f, 0.1f, 0.1f, 0.9f});
        for (float x = -20 * ui; x < screen.x; x += 40 * ui)
            c.FillConvex({{x, y + 14 * ui}, {x + 14 * ui, y}, {x + 28 * ui, y}, {x + 14 * ui, y + 14 * ui}}, tape);
    }
    Rect card{screen.x * 0.15f, screen.y * 0.2f, screen.x * 0.7f, screen.y * 0.56f};
    c.FillRoundRect(card, 22 * ui, {1, 1, 1, 0.08f});
    c.StrokeRoundRect(card, 22 * ui, 3 * ui, tape);
    c.TextInRect({card.x, card.y + 24 * ui, card.w, 60 * ui}, "TEST ADVERTISEMENT", 46 * ui, {1, 0.85f, 0.2f, 1});
    std::string kind = ad.kind == "Rewarded" ? "Rewarded video" : ad.kind == "AppOpen" ? "App-open ad" : ad.kind;
    c.TextInRect({card.x, card.y + 96 * ui, card.w, 36 * ui}, kind, 28 * ui, kWhite);
    if (!ad.title.empty()) c.TextInRect({card.x, card.y + 136 * ui, card.w, 30 * ui}, ad.title, 20 * ui, kDim);
    c.TextInRect({card.x, card.y + card.h - 70 * ui, card.w, 50 * ui},
                 "No real advertisement is shown: this stands in for one.", 18 * ui, kDim);

    // The countdown ring fills up to the close button (or the reward).
    char t[32];
    std::snprintf(t, sizeof t, "%d", static_cast<int>(std::ceil(ad.secondsLeft)));
    bool rewarded = ad.kind == "Rewarded";
    std::string status = ad.secondsLeft > 0
                             ? (rewarded ? "Reward in " + std::string(t) + " s" : "Close in " + std::string(t) + " s")
                             : (rewarded ? "Reward earned" : "");
    if (!status.empty())
        c.TextInRect({card.x, card.y + card.h * 0.5f, card.w, 40 * ui}, status, 26 * ui,
                     ad.secondsLeft > 0 ? kWhite : Color{0.5f, 1, 0.5f, 1});
    Rect close = TestAdCloseButton(screen);
    float radius = close.w / 2;
    if (ad.secondsLeft > 0) {
        c.FillCircle(close.center(), radius, {0, 0, 0, 0.5f});
        c.StrokeCircle(close.center(), radius - 2 * ui, 3 * ui, {1, 1, 1, 0.25f});
        c.TextInRect(close, t, radius * 0.9f, kWhite);
    } else if (ad.closable) {
        c.FillCircle(close.center(), radius, {1, 1, 1, 0.92f});
        float k = radius * 0.4f;
        c.Line(close.center() - Vec2(k, k), close.center() + Vec2(k, k), 4 * ui, {0.1f, 0.1f, 0.1f, 1});
        c.Line(close.center() + Vec2(-k, k), close.center() + Vec2(k, -k), 4 * ui, {0.1f, 0.1f, 0.1f, 1});
        c.TextInRect({close.x - 60 * ui, close.y + close.h + 4 * ui, close.w + 60 * ui, 20 * ui}, "Esc / click to close",
                     14 * ui, kDim, TextAlign::Right);
    }
}

}  // namespace desktop
