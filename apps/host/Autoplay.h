#pragma once
// The autoplay bot: plays the game through the same controls a player uses. It holds the aim
// button, drags the aim pad until the crosshair rests on the nearest enemy (head first, then
// body), fires, and taps its way through the interface screens (level complete, progression,
// keys, fail, retry, and Play in the main menu). It reads where things are in the scene, as a
// player's eyes would, but never calls game code.
//
// Which buttons it taps, in priority order, comes from `settings/autoplay.json` in the content:
// a button's object name, or {"button": name, "when": object} for a button taken only while
// that other object is showing (the shop's upgrade while the pointing hand is up).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"

namespace engine {
class Engine;
class Camera;
class GameObject;
}

namespace host {

class Autoplay {
public:
    /// One entry of the list: the button, and the object that must be showing (empty: none).
    struct ButtonRule {
        std::string button;
        std::string when;
        /// Taps allowed while one scene stays active (0: no limit). A dialog the bot cannot get
        /// past with this button (an upgrade it cannot pay for) then falls to the next rule.
        int perScene = 0;
    };

    explicit Autoplay(engine::Engine& engine);
    /// The buttons `settings/autoplay.json` lists (nullopt when the content has no such file),
    /// or an error naming the file and the place.
    static std::optional<std::vector<ButtonRule>> ReadButtons(const std::filesystem::path& contentDir,
                                                              std::string* error);

    /// Decides this frame's inputs; called before each frame runs.
    void Think();

    /// What the bot did so far (for the demo's progress lines and for tests).
    int shotsFired() const { return shots_; }
    int buttonsTapped() const { return taps_; }

private:
    struct AimError {
        float yaw = 0;    // degrees, positive: target to the right
        float pitch = 0;  // degrees, positive: target above
    };
    bool TapScreenButton();
    engine::GameObject* PickTarget(const engine::Camera& cam) const;
    /// A shootable projectile (tagged "Destructable", flying) closing on the player within reach,
    /// nearest first; null when none threatens.
    // The camera's world pose, worked out once for a frame's many aim errors.
    struct View {
        engine::Vec3 at;
        engine::Quat inverse;
    };
    engine::GameObject* IncomingProjectile(const View& view) const;
    engine::Vec3 AimPointOf(const engine::GameObject& part) const;
    bool Visible(const engine::Vec3& from, const engine::Vec3& to) const;
    bool CrosshairOnEnemy(const engine::Camera& cam, const engine::GameObject* target = nullptr) const;
    std::optional<AimError> ErrorTo(const engine::Camera& cam, const engine::Vec3& point) const;
    static View ViewOf(const engine::Camera& cam);
    static std::optional<AimError> ErrorFrom(const View& view, const engine::Vec3& point);
    void Drag(float dx, float dy);
    void EndDrag();
    void ReleaseAim();

    engine::Engine& engine_;
    std::vector<ButtonRule> buttons_;
    // Each rule's button and condition names, looked up every frame.
    struct RuleLookups {
        engine::NameLookup button, when;
    };
    std::vector<RuleLookups> lookups_;
    std::map<std::string, int> tapsInScene_;
    int tapScene_ = -2;
    double nextTapAt_ = 0;
    double zoomSince_ = -1;  // real time the aim button went down, -1 when up
    double nextShotAt_ = 0;
    double nextAimAt_ = 0;
    bool fireHeld_ = false;
    bool dragging_ = false;
    engine::Vec2 finger_{0, 0};
    // Degrees of view turned per pixel dragged, learnt from how the view answers.
    float yawPerPixel_ = 0.2f;
    float pitchPerPixel_ = 0.1f;
    std::optional<AimError> lastError_;
    engine::Vec2 lastDrag_{0, 0};
    int shots_ = 0;
    int taps_ = 0;
};

}  // namespace host
