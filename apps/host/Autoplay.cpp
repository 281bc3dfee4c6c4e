#include "apps/host/Autoplay.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneFile.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/ui/Ui.h"
#include "game/enemies/BaseCustomAI.h"

namespace host {

namespace {

constexpr int kFinger = 9;             // a finger id no player script uses
constexpr double kAimHold = 0.25;      // the game accepts fire 0.15 s after the aim button
constexpr double kShotInterval = 0.45;
constexpr double kTapInterval = 0.6;
constexpr float kOnTargetDegrees = 0.8f;
constexpr float kFineDegrees = 0.1f;
constexpr float kMaxDragPixels = 120;
constexpr double kDuckTime = 0.2;
constexpr double kGiveUpAim = 3.0;

const std::vector<std::string> kDefaultButtons = {
    "NextButton", "ContinueButton", "ClaimButton", "NoThanksButton", "SkipButton",
    "RetryButton", "OkButton", "CloseButton", "PlayButton"};

}  // namespace

std::optional<std::vector<Autoplay::ButtonRule>> Autoplay::ReadButtons(const std::filesystem::path& contentDir,
                                                                        std::string* error) {
    error->clear();
    auto file = contentDir / "settings" / "autoplay.json";
    if (!std::filesystem::exists(file)) return std::nullopt;
    auto json = engine::ReadJsonFile(file.string(), "settings/autoplay.json", error);
    if (!json) return std::nullopt;
    if (!json->is_object() || !json->contains("buttons") || !(*json)["buttons"].is_array()) {
        *error = "settings/autoplay.json: expected {\"buttons\": [names in priority order]}";
        return std::nullopt;
    }
    std::vector<ButtonRule> buttons;
    auto& list = (*json)["buttons"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& b = list[i];
        if (b.is_string()) {
            buttons.push_back({b.get<std::string>(), {}});
        } else if (b.is_object() && b.contains("button") && b["button"].is_string() &&
                   (!b.contains("when") || b["when"].is_string()) &&
                   (!b.contains("perScene") || (b["perScene"].is_number_integer() && b["perScene"].get<int>() >= 1))) {
            buttons.push_back({b["button"].get<std::string>(), b.value("when", ""), b.value("perScene", 0)});
        } else {
            *error = "settings/autoplay.json: buttons[" + std::to_string(i) + "]: " +
                     (b.is_object() ? std::string("expected {\"button\": name, \"when\": object name, "
                                                  "\"perScene\": taps, a whole number from 1}")
                                    : "expected a button name, found " + engine::JsonTypeName(b));
            return std::nullopt;
        }
    }
    return buttons;
}

Autoplay::Autoplay(engine::Engine& engine) : engine_(engine) {
    for (const std::string& name : kDefaultButtons) buttons_.push_back({name, {}});
    std::string error;
    if (auto buttons = ReadButtons(engine.contentDir(), &error)) buttons_ = std::move(*buttons);
    else if (!error.empty()) engine::Log::Error(error);
    for (const ButtonRule& rule : buttons_)
        lookups_.push_back({engine::NameLookup(rule.button), engine::NameLookup(rule.when)});
}

bool Autoplay::TapScreenButton() {
    auto* ui = engine_.Get<engine::UiSystem>();
    if (!ui) return false;
    const double now = engine_.time().realtimeSinceStartup;
    if (now < nextTapAt_) return false;
    if (engine_.activeSceneIndex() != tapScene_) {
        tapScene_ = engine_.activeSceneIndex();
        tapsInScene_.clear();
    }
    // The first listed button that is showing and takes a click.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const ButtonRule& rule = buttons_[i];
        if (rule.perScene > 0 && tapsInScene_[rule.button] >= rule.perScene) continue;
        engine::GameObject* go = engine_.Find(lookups_[i].button);
        if (!go || !go->activeInHierarchy()) continue;
        if (!rule.when.empty()) {
            engine::GameObject* condition = engine_.Find(lookups_[i].when);
            if (!condition || !condition->activeInHierarchy()) continue;
        }
        // A button under something else (a splash, a loading screen) is not there for a finger.
        auto* control = go->GetComponent<engine::Selectable>();
        if (control && ui->ControlAt(engine::ScreenRectOf(*go, ui->screenSize()).center()) != control) continue;
        if (!ui->Click(rule.button)) {  // no error: clicked
            ++taps_;
            ++tapsInScene_[rule.button];
            nextTapAt_ = now + kTapInterval;
            return true;
        }
    }
    return false;
}

engine::Vec3 Autoplay::AimPointOf(const engine::GameObject& part) const {
    // The middle of what can be hit, not the object's origin (often at its feet).
    if (auto* collider = part.GetComponent<engine::Collider>()) return collider->WorldPose().position;
    return part.transform().position();
}

bool Autoplay::Visible(const engine::Vec3& from, const engine::Vec3& to) const {
    const float distance = glm::length(to - from);
    if (distance < 1e-3f) return false;
    auto hit = engine::Physics::Raycast(engine_, from, (to - from) / distance, distance + 0.5f,
                                        engine::kAllLayers, false);
    return hit && hit->gameObject() && hit->gameObject()->CompareTag("Enemy");
}

engine::GameObject* Autoplay::IncomingProjectile(const View& view) const {
    engine::GameObject* player = engine_.FindWithTag("Player");
    if (!player) return nullptr;
    const engine::Vec3 at = player->transform().position();
    engine::GameObject* best = nullptr;
    float bestDistance = 30;  // farther off it is no threat yet
    for (engine::GameObject* go : engine_.FindGameObjectsWithTag("Destructable")) {
        auto* body = go->GetComponent<engine::Rigidbody>();
        auto* collider = go->GetComponent<engine::Collider>();
        if (!body || body->isKinematic || !collider || !collider->isActiveAndEnabled()) continue;
        const engine::Vec3 to = at - go->transform().position();
        const float d = glm::length(to);
        if (d < 3 || d >= bestDistance || glm::dot(body->velocity(), to) <= 0) continue;
        if (!ErrorFrom(view, AimPointOf(*go))) continue;
        best = go;
        bestDistance = d;
    }
    return best;
}

engine::GameObject* Autoplay::PickTarget(const engine::Camera& cam) const {
    // A rocket on its way in is shot first; if it cannot be hit in time the bot takes the hit.
    const View view = ViewOf(cam);
    if (engine::GameObject* incoming = IncomingProjectile(view)) return incoming;
    const engine::Vec3 from = view.at;
    // Body parts of live enemies carry the "Enemy" tag; heads are named so.
    struct Candidate {
        float score;
        engine::GameObject* part;
        engine::Vec3 point;
    };
    std::vector<Candidate> candidates;
    for (engine::GameObject* go : engine_.FindGameObjectsWithTag("Enemy")) {
        // A part that can be hit: character roots have no collider, the dead have theirs off.
        auto* collider = go->GetComponent<engine::Collider>();
        if (!collider || !collider->isActiveAndEnabled() || collider->isTrigger) continue;
        // Some kinds keep their body colliders after death (the rocket and the heavy shotgun enemy).
        if (auto* ai = go->GetComponentInParent<game::BaseCustomAI>(); ai && ai->isDead) continue;
        const engine::Vec3 point = collider->WorldPose().position;  // AimPointOf, its collider found
        float d = glm::length(point - from);
        if (d < 2.5f) continue;
        auto err = ErrorFrom(view, point);
        if (!err) continue;
        bool head = go->name.find("Head") != std::string::npos || go->name.find("head") != std::string::npos;
        // What the view nearly rests on, then heads, then distance.
        candidates.push_back({std::abs(err->yaw) + std::abs(err->pitch) + d * 0.05f - (head ? 3.0f : 0.0f), go, point});
    }
    if (candidates.empty()) return nullptr;
    // What can be seen comes first, but a ray per part per frame is most of a wave's cost: only
    // the best few are ray-tested, in order; if none of them is in sight the best one is aimed at.
    constexpr std::size_t kRayTested = 4;
    const std::size_t tested = std::min(kRayTested, candidates.size());
    auto better = [](const Candidate& a, const Candidate& b) { return a.score < b.score; };
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<long>(tested), candidates.end(), better);
    for (std::size_t i = 0; i < tested; ++i)
        if (Visible(from, candidates[i].point)) return candidates[i].part;
    return candidates.front().part;
}

bool Autoplay::CrosshairOnEnemy(const engine::Camera& cam, const engine::GameObject* target) const {
    // What the player sees through the crosshair: the first thing along the view beyond arm's reach.
    const engine::Transform& t = cam.transform();
    auto hit = engine::Physics::Raycast(engine_, t.position(), t.forward(), 500.0f, engine::kAllLayers, false);
    if (!hit || hit->distance <= 2.0f || !hit->gameObject()) return false;
    return hit->gameObject()->CompareTag("Enemy") || (target && hit->gameObject() == target);
}

Autoplay::View Autoplay::ViewOf(const engine::Camera& cam) {
    const engine::Transform& t = cam.transform();
    return {t.position(), glm::inverse(t.rotation())};
}

std::optional<Autoplay::AimError> Autoplay::ErrorTo(const engine::Camera& cam, const engine::Vec3& point) const {
    return ErrorFrom(ViewOf(cam), point);
}

std::optional<Autoplay::AimError> Autoplay::ErrorFrom(const View& view, const engine::Vec3& point) {
    engine::Vec3 local = view.inverse * (point - view.at);
    if (local.z <= 0.01f) return std::nullopt;  // behind the view
    AimError e;
    e.yaw = glm::degrees(std::atan2(local.x, local.z));
    e.pitch = glm::degrees(std::atan2(local.y, std::sqrt(local.x * local.x + local.z * local.z)));
    return e;
}

void Autoplay::Drag(float dx, float dy) {
    auto* input = engine_.Get<engine::Input>();
    if (!input) return;
    if (!dragging_) {
        engine::Vec2 screen = input->screenSize();
        finger_ = {screen.x * 0.5f, screen.y * 0.5f};
        for (const auto& region : input->touchControls().layout()) {
            if (region.kind != engine::ControlKind::AimPad) continue;
            finger_ = engine::TouchControls::ToPixels(region.rect, screen).center();
            break;
        }
        input->InjectTouch(kFinger, engine::TouchPhase::Began, finger_.x, finger_.y);
        dragging_ = true;
        lastDrag_ = {0, 0};
        return;
    }
    finger_ += engine::Vec2(dx, dy);
    input->InjectTouch(kFinger, engine::TouchPhase::Moved, finger_.x, finger_.y);
    lastDrag_ = {dx, dy};
    // Keep the finger away from the screen edges, where the view keeps turning by itself.
    engine::Vec2 screen = input->screenSize();
    if (finger_.x < screen.x * 0.3f || finger_.x > screen.x * 0.7f || finger_.y < screen.y * 0.2f ||
        finger_.y > screen.y * 0.8f)
        EndDrag();
}

void Autoplay::EndDrag() {
    if (!dragging_) return;
    if (auto* input = engine_.Get<engine::Input>())
        input->InjectTouch(kFinger, engine::TouchPhase::Ended, finger_.x, finger_.y);
    dragging_ = false;
    lastError_.reset();
}

void Autoplay::ReleaseAim() {
    auto* input = engine_.Get<engine::Input>();
    if (!input) return;
    if (fireHeld_) input->Release("Fire");
    fireHeld_ = false;
    if (zoomSince_ >= 0) input->Release("Zoom");
    zoomSince_ = -1;
    EndDrag();
}

void Autoplay::Think() {
    auto* input = engine_.Get<engine::Input>();
    if (!input) return;
    const double now = engine_.time().realtimeSinceStartup;
    // A full-screen ad covers the game: a player can only wait until it is closed, and looks
    // at the screen for a moment before tapping again.
    if (auto* device = engine_.Get<engine::DeviceServices>(); device && device->fullScreenOverlay()) {
        if (fireHeld_) input->Release("Fire");
        fireHeld_ = false;
        ReleaseAim();
        nextTapAt_ = now + kTapInterval;
        return;
    }
    if (fireHeld_) {
        // A shot is a tap; then duck back into cover, as a player does between shots.
        input->Release("Fire");
        fireHeld_ = false;
        ReleaseAim();
        nextAimAt_ = now + kDuckTime;
        return;
    }
    if (TapScreenButton()) {
        ReleaseAim();
        return;
    }
    engine::Camera* cam = engine::FindActiveCamera(engine_);
    engine::GameObject* target = cam ? PickTarget(*cam) : nullptr;
    if (!target || engine_.timeScale() < 0.05f) {
        ReleaseAim();
        return;
    }
    if (zoomSince_ < 0) {
        if (now < nextAimAt_) return;
        input->Press("Zoom");
        zoomSince_ = now;
        return;
    }
    // An aim held this long without a shot may have gone down while the controls were off
    // (during a walk): let go and press again.
    if (now - zoomSince_ > kGiveUpAim) {
        ReleaseAim();
        return;
    }
    auto err = ErrorTo(*cam, AimPointOf(*target));
    if (!err) return;
    // Learn how far the view turns per pixel from the last drag's effect.
    if (lastError_ && dragging_) {
        auto learn = [](float& gain, float moved, float pixels) {
            if (std::abs(pixels) < 3) return;
            float g = moved / pixels;
            // The view always turns the way the finger drags; a negative reading is the camera
            // easing by itself (during a walk), not the drag.
            if (g > 0.005f && g < 5.0f) gain = 0.7f * gain + 0.3f * g;
        };
        learn(yawPerPixel_, lastError_->yaw - err->yaw, lastDrag_.x);
        learn(pitchPerPixel_, lastError_->pitch - err->pitch, lastDrag_.y);
    }
    lastError_ = err;
    const bool onEnemy = CrosshairOnEnemy(*cam, target);
    // Near enough is enough while the crosshair rests on an enemy; a far head can be smaller than
    // that, so with the crosshair beside it the aim keeps closing in.
    const float tolerance = onEnemy ? kOnTargetDegrees : kFineDegrees;
    const bool onTarget = std::abs(err->yaw) < tolerance && std::abs(err->pitch) < tolerance;
    // Fire as a player does: when the crosshair rests on an enemy, not merely near one.
    if (onEnemy && now - zoomSince_ >= kAimHold && now >= nextShotAt_) {
        input->Press("Fire");
        fireHeld_ = true;
        ++shots_;
        nextShotAt_ = now + kShotInterval;
        return;
    }
    if (!onTarget) {
        float dx = std::clamp(0.6f * err->yaw / yawPerPixel_, -kMaxDragPixels, kMaxDragPixels);
        float dy = std::clamp(0.6f * err->pitch / pitchPerPixel_, -kMaxDragPixels, kMaxDragPixels);
        Drag(dx, dy);
    }
}

}  // namespace host
