/*
 * Reads a device description from JSON and provides the device-side services a game calls: quality
 * level, haptics, toasts, sharing, damage direction, off-screen markers, a full-screen overlay and
 * low-memory callbacks. The services draw nothing here: they keep state in members and write some
 * of the calls to the engine's trace. Toasts and the overlay countdown run on real time since
 * startup, while damage hits are stamped with the engine's `time`. BeginFrame drops expired toasts
 * and EndFrame drops markers whose target is gone, so both must run for those lists to stay
 * current. OffscreenTarget components feed the marker list as they are enabled and disabled.
 */
#include "engine/device/Device.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Leaves `out` untouched on failure. The cap of 1'000'000'000 keeps the final conversion to int in
// range, and an unsigned value too big for long long turns negative and fails the first test.
bool ReadPositiveInt(const Json& v, int& out) {
    if (!v.is_number_integer() || v.get<long long>() <= 0 || v.get<long long>() > 1'000'000'000) return false;
    out = v.get<int>();
    return true;
}

}  // namespace

// The order matters: FromJson sets isDesktop for the editor as well, so isEditor has to be tested
// before falling back to "desktop".
std::string DeviceInfo::platformName() const {
    if (isAndroid) return "android";
    if (isIOS) return "ios";
    if (isEditor) return "editor";
    return "desktop";
}

// Keys that are absent keep their present values, so a partial object works as an override. The
// first bad key ends the read with `*this` unchanged; `error` may be null.
bool DeviceInfo::FromJson(const Json& json, std::string* error) {
    auto fail = [error](const std::string& key, const std::string& problem) {
        if (error) *error = (key.empty() ? std::string("device") : "device." + key) + ": " + problem;
        return false;
    };
    if (!json.is_object()) return fail("", "expected an object, found " + JsonTypeName(json));
    DeviceInfo next = *this;  // applied only when every key is good
    for (auto& [key, v] : json.items()) {
        if (key == "ram_mb" || key == "cores" || key == "gpu_mb") {
            int& slot = key == "ram_mb" ? next.systemMemoryMB : key == "cores" ? next.processorCount : next.graphicsMemoryMB;
            if (!ReadPositiveInt(v, slot)) return fail(key, "expected a positive integer, found " + JsonTypeName(v));
        } else if (key == "refresh_hz") {
            if (v.is_array()) {
                RefreshRate r;
                if (v.size() != 2 || !ReadPositiveInt(v[0], r.numerator) || !ReadPositiveInt(v[1], r.denominator))
                    return fail(key, "expected [numerator, denominator] of positive integers");
                next.refreshRate = r;
            } else if (v.is_number_integer()) {
                // This may write straight into `next`, because a failure returns before `next` is
                // applied.
                if (!ReadPositiveInt(v, next.refreshRate.numerator))
                    return fail(key, "expected a positive number of hertz, found " + std::to_string(v.get<long long>()));
                next.refreshRate.denominator = 1;
            } else if (v.is_number()) {
                double hz = v.get<double>();
                // Kept to a thousandth of a hertz: 59.94 becomes 59940/1000 (and below that is no rate).
                if (!(hz >= 0.001 && hz <= 1000))
                    return fail(key, "expected a positive number of hertz from 0.001 to 1000");
                // Rounds rather than truncates, since hz * 1000 can land just under the whole
                // number. The accepted range gives numerators from 1 (0.001 Hz) to 1000000 (1000
                // Hz), so the cast to int cannot overflow.
                next.refreshRate = {static_cast<int>(std::lround(hz * 1000)), 1000};
            } else {
                return fail(key, "expected a number of hertz or [numerator, denominator], found " + JsonTypeName(v));
            }
        } else if (key == "screen") {
            int w = 0, h = 0;
            if (!v.is_array() || v.size() != 2 || !ReadPositiveInt(v[0], w) || !ReadPositiveInt(v[1], h))
                return fail(key, "expected [width, height] in positive whole pixels");
            next.screenWidth = w;
            next.screenHeight = h;
        } else if (key == "dpi") {
            // The negated comparison turns away NaN along with zero and negatives.
            if (!v.is_number() || !(v.get<double>() > 0)) return fail(key, "expected a positive number, found " + JsonTypeName(v));
            if (!NumberToFloat(v.get<double>(), next.dpi)) return fail(key, "number " + v.dump() + " is out of range for a float");
        } else if (key == "internet") {
            if (!v.is_boolean()) return fail(key, "expected true or false, found " + JsonTypeName(v));
            next.internetReachable = v.get<bool>();
        } else if (key == "platform") {
            // A value that is not a string becomes empty, which matches no platform, so both kinds
            // of mistake meet in one test and only the message differs.
            std::string p = v.is_string() ? v.get<std::string>() : std::string();
            if (p != "android" && p != "ios" && p != "editor" && p != "desktop")
                return fail(key, v.is_string() ? "unknown platform \"" + p + "\" (android, ios, editor, desktop)"
                                               : "expected a platform name, found " + JsonTypeName(v));
            next.isAndroid = p == "android";
            next.isIOS = p == "ios";
            next.isEditor = p == "editor";
            // The editor counts as a desktop too, so "editor" sets two flags.
            next.isDesktop = p == "desktop" || p == "editor";
        } else {
            return fail(key, "unknown key (ram_mb, cores, gpu_mb, refresh_hz, screen, dpi, internet, platform)");
        }
    }
    *this = next;
    return true;
}

// Out-of-range levels are refused and the current one stays, which keeps qualityLevel_ usable as
// the unchecked index in qualityLevelName.
bool DeviceServices::SetQualityLevel(int level) {
    if (level < 0 || level >= static_cast<int>(QualityLevelNames().size())) return false;
    qualityLevel_ = level;
    return true;
}

const std::string& DeviceServices::qualityLevelName() const {
    return QualityLevelNames()[static_cast<std::size_t>(qualityLevel_)];
}

void DeviceServices::PlayHaptic(HapticPreset preset) {
    engine_.trace().Write("haptic", {{"preset", std::string(EnumName(preset))}});
}

void DeviceServices::ShowToast(const std::string& text, double duration) {
    toasts_.push_back({text, engine_.time().realtimeSinceStartup, duration});
    engine_.trace().Write("toast", {{"text", text}});
}

void DeviceServices::Share(const std::string& text) {
    lastShared_ = text;
    engine_.trace().Write("share", {{"text", text}});
}

void DeviceServices::ShowDamageDirection(const Vec3& worldDirection) {
    float length = glm::length(worldDirection);
    // A vector too short to normalise keeps the previous direction, avoiding a division by zero;
    // the hit is still recorded with a new time.
    if (length > 1e-6f) damage_.direction = worldDirection / length;
    damage_.hasHit = true;
    damage_.time = engine_.time().time;
    // Drops the oldest hit once the list is full, so it never grows past kMaxDamageHits and stays
    // in order of arrival.
    if (damageHits_.size() == kMaxDamageHits) damageHits_.erase(damageHits_.begin());
    damageHits_.push_back(damage_);
}

// Holds one marker per target: registering the same object again only changes its color.
void DeviceServices::RegisterTarget(GameObject* target, const Color& color) {
    if (!target) return;
    for (auto& m : markers_) {
        if (m.target.get() == target) {
            m.color = color;
            return;
        }
    }
    markers_.push_back({Ref<GameObject>(target), color});
}

// Also sweeps out markers whose target no longer exists.
void DeviceServices::UnregisterTarget(GameObject* target) {
    std::erase_if(markers_, [target](const OffscreenMarker& m) { return !m.target || m.target.get() == target; });
}

void DeviceServices::ShowFullScreenOverlay(FullScreenOverlay overlay, OverlayClosed onClosed) {
    if (overlay_) EndOverlay(OverlayOutcome::Hidden, "hide");
    overlay.countdownSeconds = std::max(0.0, overlay.countdownSeconds);
    // Traced before the next statement moves `overlay` away, as the title is read from it.
    engine_.trace().Write("overlay", {{"action", "show"},
                                      {"format", std::string(EnumName(overlay.kind))},
                                      {"title", overlay.title}});
    overlay_ = FullScreenOverlayState{std::move(overlay), engine_.time().realtimeSinceStartup};
    overlayClosed_ = std::move(onClosed);
}

void DeviceServices::HideFullScreenOverlay() {
    if (overlay_) EndOverlay(OverlayOutcome::Hidden, "hide");
}

// With a countdown of 5 shown at 10, the result is 3 at time 12 and 0 from 15 on.
double DeviceServices::fullScreenOverlaySecondsLeft() const {
    if (!overlay_) return 0;
    double elapsed = engine_.time().realtimeSinceStartup - overlay_->shownAt;
    return std::max(0.0, overlay_->overlay.countdownSeconds - elapsed);
}

// An overlay that is not closable never passes, even after its countdown; HideFullScreenOverlay
// ignores both conditions.
bool DeviceServices::CanCloseFullScreenOverlay() const {
    return overlay_ && overlay_->overlay.closable && fullScreenOverlaySecondsLeft() <= 0;
}

bool DeviceServices::CloseFullScreenOverlay() {
    if (!CanCloseFullScreenOverlay()) return false;
    EndOverlay(OverlayOutcome::Completed, "close");
    return true;
}

// Needs an overlay to be showing, since it dereferences overlay_ at once; each caller checks
// first. The kind is copied out because the reset destroys it before the trace line is written.
void DeviceServices::EndOverlay(OverlayOutcome outcome, const char* action) {
    // Cleared before the callback runs, so the callback may show the next overlay.
    std::string kind(EnumName(overlay_->overlay.kind));
    overlay_.reset();
    OverlayClosed closed = std::move(overlayClosed_);
    // A moved-from callback is not guaranteed to be empty, so it is cleared explicitly.
    overlayClosed_ = nullptr;
    engine_.trace().Write("overlay", {{"action", action}, {"format", kind}});
    if (closed) closed(outcome);
}

int DeviceServices::AddLowMemoryListener(LowMemoryListener listener) {
    lowMemoryListeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void DeviceServices::RemoveLowMemoryListener(int id) {
    std::erase_if(lowMemoryListeners_, [id](const auto& l) { return l.first == id; });
}

void DeviceServices::NotifyLowMemory() {
    // A copy: a listener may remove itself (or add another) while being called.
    auto listeners = lowMemoryListeners_;
    // Because of the copy, a listener removed during this round is still called in it, and one
    // added waits for the next notification.
    for (auto& [id, fn] : listeners)
        if (fn) fn();
}

void DeviceServices::BeginFrame() {
    double now = engine_.time().realtimeSinceStartup;
    // A toast shown at 10 for 2 seconds goes in the first frame that begins at 12 or later.
    std::erase_if(toasts_, [now](const Toast& t) { return now >= t.shownAt + t.duration; });
}

void DeviceServices::EndFrame() {
    std::erase_if(markers_, [](const OffscreenMarker& m) { return !m.target; });
}

// Does nothing when the engine has no DeviceServices; OnDisable makes the same check.
void OffscreenTarget::OnEnable() {
    if (auto* d = engine().Get<DeviceServices>()) d->RegisterTarget(&gameObject(), color);
}

void OffscreenTarget::OnDisable() {
    if (auto* d = engine().Get<DeviceServices>()) d->UnregisterTarget(&gameObject());
}

void Describe(TypeBuilder<OffscreenTarget>& b) { b.Field("color", &OffscreenTarget::color); }

void RegisterDeviceTypes() { RegisterComponent<OffscreenTarget>("OffscreenTarget"); }

}  // namespace engine
