#include "monetization/AdsManagement/LoadingScreens.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/QM_Extensions.h"

namespace QuillmoorMonetization::AdsManagement {

SplashScreenManager* SplashScreenManager::_instance = nullptr;
bool SplashScreenManager::isLoading = false;
MrecLoadingScreen* MrecLoadingScreen::_instance = nullptr;
bool MrecLoadingScreen::isLoading = false;

namespace {

// A load within this much game time of the start is the process's first: the splash covers it.
constexpr double kFirstLoadSeconds = 3;
constexpr float kFastFillUntil = 0.925f;
constexpr float kFastFillFactor = 15;

engine::UIRect* FillRect(const engine::Ref<engine::GameObject>& fill) {
    return fill ? fill->GetComponent<engine::UIRect>() : nullptr;
}

// The fill slides from its start position to 0 as the bar fills.
void PlaceFill(const engine::Ref<engine::GameObject>& fill, float start, float amount) {
    if (auto* rect = FillRect(fill)) rect->anchoredPosition = {start * (1 - std::clamp(amount, 0.0f, 1.0f)), 0};
}

// The two screens run one bar through fields of the same names.

// Awake: the screen is the one up, and whether it covers the process's first load.
template <typename Screen>
void ShowScreen(Screen& screen) {
    if (auto* rect = FillRect(screen.loadingFillRT)) screen._startingFillXPos = rect->anchoredPosition.x;
    Screen::_instance = &screen;
    Screen::isLoading = true;
    screen._firstTimeLoad = screen.engine().time().time < kFirstLoadSeconds;
}

// One frame of the bar; true once it is full.
template <typename Screen>
bool FillBar(Screen& screen) {
    const float time = QM_Extensions::EditorPlatform(screen.engine()) ? screen.editorSplashTime : screen.splashTime;
    screen._lastFill = AdvanceLoadingFill(screen._lastFill, static_cast<float>(screen.engine().time().deltaTime),
                                          time, screen.slowDownAtFill, screen._fillImmediately);
    PlaceFill(screen.loadingFillRT, screen._startingFillXPos, screen._lastFill);
    return screen._lastFill >= 1;
}

// Gone with its scene before the bar was full: it no longer describes the screen up.
template <typename Screen>
void ForgetScreen(Screen& screen) {
    if (Screen::_instance == &screen) {
        Screen::_instance = nullptr;
        Screen::isLoading = false;
    }
}

void Raise(const std::vector<engine::UiCall>& calls, const char* what) {
    for (const auto& call : calls)
        if (auto error = engine::InvokeUiCall(call, nullptr)) engine::Log::Error(std::string(what) + ": " + *error);
}

}  // namespace

float AdvanceLoadingFill(float fill, float dt, float splashTime, float slowDownAtFill, bool fillImmediately) {
    if (!(splashTime > 0)) return 1;  // no time to fill in: full at once
    float step = dt / splashTime * (fill > slowDownAtFill ? 0.5f : 2.0f);
    if (fillImmediately && fill < kFastFillUntil) step *= kFastFillFactor;
    return fill + step;
}

// ---- splash ----

void SplashScreenManager::Awake() { ShowScreen(*this); }

void SplashScreenManager::Start() {
    if (!_firstTimeLoad) {
        End();
        return;
    }
    transform().SetAsLastSibling();
}

void SplashScreenManager::Update() {
    if (!isLoading || _instance != this || ended_) return;
    if (FillBar(*this)) End();
}

void SplashScreenManager::FillImmediately() {
    if (_instance) _instance->_fillImmediately = true;
}

void SplashScreenManager::End() {
    if (ended_) return;
    ended_ = true;
    isLoading = false;
    _instance = nullptr;
    if (_firstTimeLoad || invokeSplashScreenEndedOnSceneLoad) Raise(onSplashScreenEnded, "Splash screen ended");
    engine().Destroy(&gameObject());
}

void SplashScreenManager::OnDestroy() { ForgetScreen(*this); }

// ---- loading screen ----

void MrecLoadingScreen::Awake() { ShowScreen(*this); }

void MrecLoadingScreen::Start() {
    _mrecShown = false;
    if (_firstTimeLoad) {
        End();  // the splash covers the first load
        return;
    }
    transform().SetAsLastSibling();
    if (showMrec) {
        _mrecShown = true;
        if (AdsManager::Instance) AdsManager::Instance->ShowMrec(EventsTracking::AdCallLocation::LoadingScreen);
    }
}

void MrecLoadingScreen::Update() {
    if (!isLoading || _instance != this || ended_) return;
    if (FillBar(*this)) End();
}

void MrecLoadingScreen::End() {
    if (ended_) return;
    ended_ = true;
    isLoading = false;
    _instance = nullptr;
    if (!_firstTimeLoad || invokeScreenEndFirstTime) Raise(onLoadingScreenEnded, "Loading screen ended");
    if (_mrecShown && AdsManager::Instance) AdsManager::Instance->HideMrec();
    _mrecShown = false;
    engine().Destroy(&gameObject());
}

void MrecLoadingScreen::OnDestroy() {
    ForgetScreen(*this);
    // An MREC asked for by a screen that goes early must not stay over the next scene.
    if (_mrecShown && AdsManager::Instance) AdsManager::Instance->HideMrec();
}

void Describe(engine::TypeBuilder<SplashScreenManager>& b) {
    b.Field("loadingFillRT", &SplashScreenManager::loadingFillRT)
        .Field("splashTime", &SplashScreenManager::splashTime)
        .Field("editorSplashTime", &SplashScreenManager::editorSplashTime)
        .Field("slowDownAtFill", &SplashScreenManager::slowDownAtFill)
        .Field("invokeSplashScreenEndedOnSceneLoad", &SplashScreenManager::invokeSplashScreenEndedOnSceneLoad)
        .Field("onSplashScreenEnded", &SplashScreenManager::onSplashScreenEnded);
    b.Op("FillImmediately", &SplashScreenManager::FillThisImmediately);
    b.Op("SplashScreenEndedExample", &SplashScreenManager::SplashScreenEndedExample);
}

void Describe(engine::TypeBuilder<MrecLoadingScreen>& b) {
    b.Field("loadingFillRT", &MrecLoadingScreen::loadingFillRT)
        .Field("splashTime", &MrecLoadingScreen::splashTime)
        .Field("editorSplashTime", &MrecLoadingScreen::editorSplashTime)
        .Field("slowDownAtFill", &MrecLoadingScreen::slowDownAtFill)
        .Field("showMrec", &MrecLoadingScreen::showMrec)
        .Field("invokeScreenEndFirstTime", &MrecLoadingScreen::invokeScreenEndFirstTime)
        .Field("onLoadingScreenEnded", &MrecLoadingScreen::onLoadingScreenEnded);
}

}  // namespace QuillmoorMonetization::AdsManagement
