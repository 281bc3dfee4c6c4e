#pragma once
// Device facts and the presentation services the game treats as outside the engine: haptics,
// toasts, the share sheet, the damage-direction indicator, off-screen target markers, a
// full-screen overlay (what the ads manager shows in place of an ad), the image effects switch and
// low-memory notices.
//
// Headless, each service records what it was asked to do (trace records `haptic`, `toast`,
// `share`) and keeps the state a desktop build needs to show something sensible (the toasts on
// screen, the markers to draw, the last hit direction).
//
// Host set-up: `engine.AddSubsystem<engine::DeviceServices>(engine)` before the input and
// interface subsystems (they read the screen size from it), then apply the scenario's device
// object with `DeviceInfo::FromJson`. Call `engine::RegisterDeviceTypes()` once at start-up.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {

/// Registers the device components (OffscreenTarget).
void RegisterDeviceTypes();

/// A display refresh rate as a ratio, so 59.94 Hz stays exact (60000/1001).
struct RefreshRate {
    int numerator = 60;
    int denominator = 1;
    double hz() const { return denominator > 0 ? static_cast<double>(numerator) / denominator : 0.0; }
};

/// What the game may ask of the device it runs on.
struct DeviceInfo {
    int systemMemoryMB = 4096;
    int processorCount = 8;
    int graphicsMemoryMB = 2048;
    RefreshRate refreshRate;
    int screenWidth = 1920;   ///< pixels
    int screenHeight = 1080;  ///< pixels
    float dpi = 480;
    bool isAndroid = false;
    bool isIOS = false;
    bool isEditor = false;
    bool isDesktop = true;
    /// False makes the network unreachable for every outside service.
    bool internetReachable = true;

    /// "android", "ios", "editor" or "desktop".
    std::string platformName() const;

    /// Applies a device object as the runner's scenario writes it:
    ///   {"ram_mb": 4096, "cores": 8, "gpu_mb": 2048, "refresh_hz": 60 | 59.94 | [60000, 1001],
    ///    "screen": [1920, 1080], "dpi": 480, "internet": true,
    ///    "platform": "android" | "ios" | "editor" | "desktop"}
    /// Every key is optional; absent keys keep their current values. On a bad value or an unknown
    /// key nothing changes, false is returned and `error` reads "device.<key>: <problem>".
    bool FromJson(const Json& json, std::string* error);
};

/// Named quality levels, lowest first.
inline const std::vector<std::string>& QualityLevelNames() {
    static const std::vector<std::string> names = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    return names;
}

enum class HapticPreset { Selection, Success, LightImpact, SoftImpact, RigidImpact };
QM_ENUM_NAMES(HapticPreset, "Selection", "Success", "LightImpact", "SoftImpact", "RigidImpact")

/// A toast on screen. Times are real seconds since start-up.
struct Toast {
    std::string text;
    double shownAt = 0;
    double duration = 2.0;
};

/// The last hit the player took, for the damage-direction indicator.
struct DamageIndicatorState {
    bool hasHit = false;
    Vec3 direction{0, 0, 1};  ///< world space, from the player towards the attacker, unit length
    double time = 0;          ///< game time of the hit
};

/// An object the off-screen marker points at while it is outside the view.
struct OffscreenMarker {
    Ref<GameObject> target;
    Color color;
};

/// What a full-screen overlay stands for; the desktop build words its label by it.
enum class OverlayKind { Interstitial, Rewarded, AppOpen, Notice };
QM_ENUM_NAMES(OverlayKind, "Interstitial", "Rewarded", "AppOpen", "Notice")

/// A full-screen overlay over the game (a test advertisement while no ad network is linked).
struct FullScreenOverlay {
    std::string title;  ///< e.g. the network and the ad's placement
    OverlayKind kind = OverlayKind::Interstitial;
    /// Real seconds until the close button (and, for Rewarded, the reward) arrives; 0: at once.
    double countdownSeconds = 0;
    /// False: the player cannot close it; only HideFullScreenOverlay takes it away.
    bool closable = true;
};

/// How an overlay went away.
enum class OverlayOutcome { Completed, Hidden };
QM_ENUM_NAMES(OverlayOutcome, "Completed", "Hidden")

/// The overlay on screen and when it came up (real seconds since start-up).
struct FullScreenOverlayState {
    FullScreenOverlay overlay;
    double shownAt = 0;
};

/// Vignette and chromatic aberration: one switch, with the strengths the desktop build uses.
struct ImageEffectsState {
    bool enabled = true;
    float vignetteIntensity = 0.35f;
    float chromaticAberration = 0.2f;
};

class DeviceServices : public Subsystem {
public:
    explicit DeviceServices(Engine& engine) : engine_(engine) {}

    DeviceInfo& info() { return info_; }
    const DeviceInfo& info() const { return info_; }

    // ---- quality and frame pacing ----
    int qualityLevel() const { return qualityLevel_; }
    /// Index into QualityLevelNames(). Returns false (and changes nothing) when out of range.
    bool SetQualityLevel(int level);
    const std::string& qualityLevelName() const;
    /// Frames per second the game asks for; -1 is the platform default.
    int targetFrameRate = -1;
    /// True keeps the screen from dimming while the game runs.
    bool keepScreenAwake = false;

    // ---- haptics, toasts, share ----
    /// Plays a haptic pulse (trace `haptic` with `preset`).
    void PlayHaptic(HapticPreset preset);
    /// Shows a toast for `duration` real seconds (trace `toast` with `text`).
    void ShowToast(const std::string& text, double duration = 2.0);
    /// Toasts still on screen (oldest first); expired ones leave at the start of each frame.
    const std::vector<Toast>& toasts() const { return toasts_; }
    /// Opens the share sheet with a text (trace `share` with `text`).
    void Share(const std::string& text);
    const std::string& lastSharedText() const { return lastShared_; }

    // ---- damage-direction indicator ----
    /// Records a hit coming from `worldDirection` (player towards attacker; need not be unit
    /// length; a zero vector keeps the previous direction) at the current game time.
    void ShowDamageDirection(const Vec3& worldDirection);
    /// The last hit.
    const DamageIndicatorState& damageIndicator() const { return damage_; }
    /// The last kMaxDamageHits hits, oldest first (several shooters show at once).
    const std::vector<DamageIndicatorState>& damageHits() const { return damageHits_; }
    static constexpr std::size_t kMaxDamageHits = 8;

    // ---- off-screen markers ----
    /// Adds a marker for `target` (or recolours its marker). Null targets are ignored.
    void RegisterTarget(GameObject* target, const Color& color);
    void UnregisterTarget(GameObject* target);
    /// Markers whose target is still alive, in registration order.
    const std::vector<OffscreenMarker>& markers() const { return markers_; }

    // ---- full-screen overlay ----
    using OverlayClosed = std::function<void(OverlayOutcome)>;
    /// Shows an overlay over everything (trace `overlay` with `action` "show", `format` (the kind), `title`).
    /// One at a time: an overlay already showing is hidden first (its callback gets Hidden).
    /// `onClosed` is called once when it goes away.
    void ShowFullScreenOverlay(FullScreenOverlay overlay, OverlayClosed onClosed = {});
    /// Takes the overlay away from code (the callback gets Hidden). Nothing when none shows.
    void HideFullScreenOverlay();
    /// The overlay showing, or null.
    const FullScreenOverlayState* fullScreenOverlay() const { return overlay_ ? &*overlay_ : nullptr; }
    /// Real seconds left of the overlay's countdown (0 when done or when none shows).
    double fullScreenOverlaySecondsLeft() const;
    /// The player may close it now: closable and its countdown has run out.
    bool CanCloseFullScreenOverlay() const;
    /// The player's close: when allowed, the overlay goes (callback gets Completed, trace
    /// `overlay` with `action` "close") and true is returned; otherwise nothing happens.
    bool CloseFullScreenOverlay();

    // ---- image effects ----
    ImageEffectsState imageEffects;

    // ---- low memory ----
    using LowMemoryListener = std::function<void()>;
    int AddLowMemoryListener(LowMemoryListener listener);
    void RemoveLowMemoryListener(int id);
    /// The platform reports that memory is low: every listener is called, in order of adding.
    void NotifyLowMemory();

    void BeginFrame() override;
    void EndFrame() override;

private:
    Engine& engine_;
    DeviceInfo info_;
    int qualityLevel_ = 3;
    std::vector<Toast> toasts_;
    std::string lastShared_;
    DamageIndicatorState damage_;
    std::vector<DamageIndicatorState> damageHits_;
    std::vector<OffscreenMarker> markers_;
    std::optional<FullScreenOverlayState> overlay_;
    OverlayClosed overlayClosed_;
    void EndOverlay(OverlayOutcome outcome, const char* action);
    std::vector<std::pair<int, LowMemoryListener>> lowMemoryListeners_;
    int nextListener_ = 1;
};

/// Marks its object for the off-screen marker while enabled and active.
class OffscreenTarget : public Component {
public:
    Color color{1, 0.2f, 0.2f, 1};
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
