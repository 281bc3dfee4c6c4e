/*
 * Small interface components that work independently of each other. The message fade and the share
 * action run as coroutines, each with a member that tells whether one is under way; the progress
 * bar and the touch follower advance in Update. The sound component applies the stored volume when
 * enabled, and the frame rate handler sets its target once at Start and listens for low memory
 * while enabled. RegisterInterfaceTypes at the end makes them all known to the engine by name.
 */
#include "game/ui/InterfaceUtilities.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "game/progression/StoredKeys.h"
#include "game/ui/BannerSpace.h"
#include "game/ui/Spinner.h"
#include "monetization/AdsManagement/AdsManager.h"

namespace game {

namespace SK = StoredKeys;

// ---- FadeInOutUI ----

void FadeInOutUI::Awake() {
    canvasGroup = GetComponent<engine::CanvasGroup>();
    if (!canvasGroup) {
        engine::Log::Warning("FadeInOutUI on \"" + gameObject().name + "\": no CanvasGroup, the fade is off");
        // Returns before the object is hidden, so a message without a CanvasGroup stays visible,
        // only without its fade.
        SetEnabled(false);
        return;
    }
    // The message starts hidden; showing the object plays it.
    gameObject().SetActive(false);
}

void FadeInOutUI::OnEnable() { StartFade(); }

void FadeInOutUI::StartFade() {
    if (!canvasGroup) canvasGroup = GetComponent<engine::CanvasGroup>();
    if (!canvasGroup || !gameObject().activeInHierarchy()) return;
    // A sequence still running would write the same alpha as the new one, so it is stopped first
    // and the message starts over from transparent.
    if (running_) StopCoroutine(running_);
    running_ = StartCoroutine(FadeSequence());
}

engine::Task FadeInOutUI::Fade(float from, float to, float duration) {
    double e = 0;
    // Alpha is written before the wait, so the starting value shows on the first frame. Fading 1
    // to 0 over 0.5 s gives 0.75 after 0.125 s. A duration of 0 skips the loop, and with it the
    // division.
    while (e < duration) {
        if (auto* g = canvasGroup.get()) g->alpha = from + std::clamp(static_cast<float>(e / duration), 0.0f, 1.0f) * (to - from);
        co_await engine::NextFrame();
        e += engine().time().deltaTime;
    }
    // The loop ends once the time is used up, without having written the end value, so it is set
    // exactly here.
    if (auto* g = canvasGroup.get()) g->alpha = to;
}

engine::Task FadeInOutUI::FadeSequence() {
    co_await Fade(0, 1, fadeInDuration);
    // Without autoFadeOut the message stays fully visible until something else hides it.
    if (!autoFadeOut) co_return;
    co_await engine::WaitForSeconds(displayDuration);
    co_await Fade(1, 0, fadeOutDuration);
    running_ = 0;
    gameObject().SetActive(false);
}

// ---- ProgressBar ----

void ProgressBar::OnEnable() {
    if (!fillBar) fillBar = GetComponent<engine::Image>();
    if (auto* image = fillBar.get()) image->SetFillAmount(0);
}

void ProgressBar::Update() {
    auto* image = fillBar.get();
    if (!image) return;
    if (image->fillAmount < 1) {
        // With progressTime 2, a frame of 0.02 s adds 0.01. The lower bound keeps a progressTime
        // of 0 from dividing by zero; the bar then fills almost at once.
        image->SetFillAmount(image->fillAmount + static_cast<float>(engine().time().deltaTime) / std::max(progressTime, 1e-6f));
        // Closing is left to a later Update, so the panel does not vanish in the same call that
        // fills the bar.
        return;
    }
    // Full: the bar's panel (two levels above the image) closes.
    engine::Transform* panel = image->transform().parent();
    if (panel) panel = panel->parent();
    if (panel) panel->gameObject().SetActive(false);
}

// ---- SoundSFX ----

void SoundSFX::Awake() { m_AudioSource = GetComponent<engine::AudioSource>(); }

void SoundSFX::OnEnable() {
    // Read on each enable, so a changed volume setting reaches this source the next time it is
    // enabled, not while it is active.
    if (auto* source = m_AudioSource.get()) source->volume = SK::Get(engine(), SK::sfxVolume);
}

// ---- FollowTouch ----

void FollowTouch::Update() {
    auto* input = engine().Get<engine::Input>();
    if (!input) return;
    for (const engine::Touch& touch : input->touches()) {
        // Only moving fingers count; a resting or lifted one leaves the object where it is.
        // Several moving touches are applied in list order.
        if (touch.phase != engine::TouchPhase::Moved) continue;
        auto* rect = GetComponent<engine::UIRect>();
        auto* ui = engine().Get<engine::UiSystem>();
        if (rect && ui) {
            // Interface objects move in canvas units: the offset that puts their centre under the finger.
            const engine::Vec2 screen = ui->screenSize();
            const engine::Vec2 centre = engine::ScreenRectOf(gameObject(), screen).center();
            const engine::Canvas* canvas = engine::Canvas::RootOf(gameObject());
            // Without a canvas, pixels are used as they are; the lower bound guards the division
            // below.
            const float scale = canvas ? std::max(canvas->ScaleFactor(screen), 1e-6f) : 1.0f;
            // With the finger at x = 700, the centre at 640 and scale 1.5, the object moves by 40
            // units.
            rect->anchoredPosition += (touch.position - centre) / scale;
        } else {
            engine::Vec3 p = transform().position();
            // Without a rect, the touch's pixel position is used directly as the object's x and y;
            // its depth is kept.
            transform().SetPosition(engine::Vec3(touch.position.x, touch.position.y, p.z));
        }
    }
}

// ---- DynamicFrameRateHandler ----

int DynamicFrameRateHandler::TargetFrameRate(const engine::RefreshRate& rate, float multiplier) {
    if (rate.denominator <= 0) return -1;
    // The rate is a fraction: 60000/1001 with multiplier 1 is about 59.94 and rounds to 60. An
    // exact half goes to the even side, so 61/1 with multiplier 0.5 is 30.5 and gives 30.
    const double fps = static_cast<double>(rate.numerator) * multiplier / rate.denominator;
    return static_cast<int>(std::nearbyint(fps));  // the default rounding sends halves to even
}

bool DynamicFrameRateHandler::IsWeakDevice(const engine::DeviceInfo& info) {
    // One low figure is enough: 8 processors and 4096 MB with 512 MB of graphics memory is still
    // weak. The memory limits themselves count as weak, while exactly 8 processors do not.
    return info.processorCount < 8 || info.systemMemoryMB <= 2048 || info.graphicsMemoryMB <= 512;
}

void DynamicFrameRateHandler::Start() {
    auto* device = engine().Get<engine::DeviceServices>();
    if (!device) return;
    device->targetFrameRate = TargetFrameRate(device->info().refreshRate, frameRateMultiplier);
    engine::Log::Info("DynamicFrameRateHandler: target frame rate " + std::to_string(device->targetFrameRate));
    // The frame rate applies to every device; only the ad preference below is limited to weak
    // ones.
    if (!IsWeakDevice(device->info())) return;
    using QuillmoorMonetization::AdsManagement::AdsManager;
    using QuillmoorMonetization::AdsManagement::AdSdkType;
    // Checked once, here: the preference is set only if the ads manager already exists when Start
    // runs.
    if (AdsManager::Instance) {
        AdsManager::Instance->adsSettings.OverrideAllPrioritiesTo(AdSdkType::Admob);
        engine::Log::Info("DynamicFrameRateHandler: weak device, every ad format prefers AdMob");
    }
}

void DynamicFrameRateHandler::OnEnable() {
    if (auto* device = engine().Get<engine::DeviceServices>())
        lowMemoryListener_ = device->AddLowMemoryListener([this] { engine().ReleaseUnusedAssets(); });
}

void DynamicFrameRateHandler::OnDisable() {
    // The handle must still hold the value from OnEnable at this point, so it is cleared
    // afterwards.
    if (auto* device = engine().Get<engine::DeviceServices>()) device->RemoveLowMemoryListener(lowMemoryListener_);
    lowMemoryListener_ = 0;
}

// ---- NativeShare ----

void NativeShare::shareImage() {
    gameLink = "Download at \n " + AppLinkURL;
    // A second press while a share is waiting starts no second sequence, though the link text
    // above is rebuilt on each call.
    if (!isProcessing) StartCoroutine(ShareSequence());
}

engine::Task NativeShare::ShareSequence() {
    isProcessing = true;
    co_await engine::WaitForEndOfFrame();
    auto* device = engine().Get<engine::DeviceServices>();
    // Only the phones have a share sheet; elsewhere nothing is sent.
    if (device && (device->info().isAndroid || device->info().isIOS)) {
        device->Share(ApplicationName + gameLink);
    } else {
        engine::Log::Info("NativeShare: no share sheet on this platform, nothing sent");
    }
    // Reached with or without a share sheet, so the next press is accepted again.
    isProcessing = false;
}

// ---- reflection ----

void Describe(engine::TypeBuilder<FadeInOutUI>& b) {
    // canvasGroup is not bound; Awake and StartFade look it up on the component's own object.
    b.Field("fadeInDuration", &FadeInOutUI::fadeInDuration);
    b.Field("autoFadeOut", &FadeInOutUI::autoFadeOut);
    b.Field("fadeOutDuration", &FadeInOutUI::fadeOutDuration);
    b.Field("displayDuration", &FadeInOutUI::displayDuration);
    b.Op("StartFade", &FadeInOutUI::StartFade);
}

void Describe(engine::TypeBuilder<ProgressBar>& b) {
    b.Field("progressTime", &ProgressBar::progressTime);
    b.Field("fillBar", &ProgressBar::fillBar);
}

void Describe(engine::TypeBuilder<SoundSFX>&) {}
void Describe(engine::TypeBuilder<FollowTouch>&) {}

void Describe(engine::TypeBuilder<DynamicFrameRateHandler>& b) {
    b.Field("frameRateMultiplier", &DynamicFrameRateHandler::frameRateMultiplier);
}

void Describe(engine::TypeBuilder<NativeShare>& b) {
    // gameLink is not bound, since shareImage derives it from AppLinkURL on each call.
    b.Field("ApplicationName", &NativeShare::ApplicationName);
    b.Field("AppLinkURL", &NativeShare::AppLinkURL);
    b.Op("shareImage", &NativeShare::shareImage);
}

void RegisterInterfaceTypes() {
    engine::RegisterComponent<FadeInOutUI>("FadeInOutUI");
    engine::RegisterComponent<ProgressBar>("ProgressBar");
    engine::RegisterComponent<SoundSFX>("SoundSFX");
    engine::RegisterComponent<FollowTouch>("FollowTouch");
    engine::RegisterComponent<DynamicFrameRateHandler>("DynamicFrameRateHandler");
    engine::RegisterComponent<NativeShare>("NativeShare");
    // Spinner and BannerSpace come from their own headers but are registered along with the
    // components above.
    engine::RegisterComponent<Spinner>("Spinner");
    engine::RegisterComponent<BannerSpace>("BannerSpace");
}

}  // namespace game
