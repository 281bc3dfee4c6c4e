#include "apps/host/Autoplay.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneFile.h"
#include "engine/input/Input.h"
#include "engine/render/Render.h"
#include "engine/ui/Ui.h"

namespace host {

namespace {

constexpr int kFinger = 9;             // a finger id no player script uses
constexpr double kAimHold = 0.25;      // the game accepts fire 0.15 s after the aim button
constexpr double kShotInterval = 0.45;
constexpr double kTapInterval = 0.6;
constexpr float kOnTargetDegrees = 0.8f;
constexpr float kMaxDragPixels = 120;

const std::vector<std::string> kDefaultButtons = {
    "NextButton", "ContinueButton", "ClaimButton", "NoThanksButton", "SkipButton",
    "RetryButton", "OkButton", "CloseButton", "PlayButton"};

}  // namespace

Autoplay::Autoplay(engine::Engine& engine) : engine_(engine), buttons_(kDefaultButtons) {
    auto file = engine.contentDir() / "settings" / "autoplay.json";
    if (!std::filesystem::exists(file)) return;
    std::string error;
    auto json = engine::ReadJsonFile(file.string(), "settings/autoplay.json", &error);
    if (!json || !json->is_object() || !(*json)["buttons"].is_array()) {
        engine::Log::Error(json ? "settings/autoplay.json: expected {\"buttons\": [names in priority order]}" : error);
        return;
    }
    buttons_.clear();
    for (auto& b : (*json)["buttons"])
        if (b.is_string()) buttons_.push_back(b.get<std::string>());
}

bool Autoplay::TapScreenButton() {
    auto* ui = engine_.Get<engine::UiSystem>();
    if (!ui) return false;
    const double now = engine_.time().realtimeSinceStartup;
    if (now < nextTapAt_) return false;
    // The first listed button that is showing and takes a click.
    for (const std::string& name : buttons_) {
        engine::GameObject* go = engine_.Find(name);
        if (!go || !go->activeInHierarchy()) continue;
        if (!ui->Click(name)) {  // no error: clicked
            ++taps_;
            nextTapAt_ = now + kTapInterval;
            return true;
        }
    }
    return false;
}

engine::GameObject* Autoplay::PickTarget(engine::Vec3 from) const {
    // Body parts of live enemies carry the "Enemy" tag; heads are named so.
    engine::GameObject* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (engine::GameObject* go : engine_.FindGameObjectsWithTag("Enemy")) {
        float d = glm::length(go->transform().position() - from);
        if (d < 2.5f) continue;
        auto err = ErrorTo(go->transform().position());
        if (!err) continue;
        bool head = go->name.find("Head") != std::string::npos || go->name.find("head") != std::string::npos;
        // Prefer what the view already nearly rests on, then heads, then distance.
        float score = std::abs(err->yaw) + std::abs(err->pitch) + d * 0.05f - (head ? 3.0f : 0.0f);
        if (score < bestScore) {
            bestScore = score;
            best = go;
        }
    }
    return best;
}

std::optional<Autoplay::AimError> Autoplay::ErrorTo(const engine::Vec3& point) const {
    engine::Camera* cam = engine::FindActiveCamera(engine_);
    if (!cam) return std::nullopt;
    const engine::Transform& t = cam->transform();
    engine::Vec3 local = glm::inverse(t.rotation()) * (point - t.position());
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
    if (fireHeld_) {  // a tap: down one frame, up the next
        input->Release("Fire");
        fireHeld_ = false;
    }
    if (TapScreenButton()) {
        ReleaseAim();
        return;
    }
    engine::Camera* cam = engine::FindActiveCamera(engine_);
    engine::GameObject* target = cam ? PickTarget(cam->transform().position()) : nullptr;
    if (!target || engine_.timeScale() < 0.05f) {
        ReleaseAim();
        return;
    }
    if (zoomSince_ < 0) {
        input->Press("Zoom");
        zoomSince_ = now;
        return;
    }
    auto err = ErrorTo(target->transform().position());
    if (!err) return;
    // Learn how far the view turns per pixel from the last drag's effect.
    if (lastError_ && dragging_) {
        auto learn = [](float& gain, float moved, float pixels) {
            if (std::abs(pixels) < 3) return;
            float g = moved / pixels;
            if (std::abs(g) > 0.005f && std::abs(g) < 5.0f) gain = 0.7f * gain + 0.3f * g;
        };
        learn(yawPerPixel_, lastError_->yaw - err->yaw, lastDrag_.x);
        learn(pitchPerPixel_, lastError_->pitch - err->pitch, lastDrag_.y);
    }
    lastError_ = err;
    const bool onTarget = std::abs(err->yaw) < kOnTargetDegrees && std::abs(err->pitch) < kOnTargetDegrees;
    if (onTarget && now - zoomSince_ >= kAimHold && now >= nextShotAt_) {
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
