#pragma once
// The splash shown on the first scene of a process and the loading screen shown on later scene
// loads. Both run the same progress bar: it fills in a fixed rhythm over the game's scaled
// time (quick to `slowDownAtFill`, then slower), can be hurried with FillImmediately, and ends
// the screen when full. The loading screen shows an MREC at `LoadingScreen` while it is up.
// Each screen object lives for one scene load and destroys itself at the end; the static
// `_instance` and `isLoading` describe the screen currently up. Main thread only.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace QuillmoorMonetization::AdsManagement {

/// The bar's rhythm, shared by both screens. Returns the new fill from `fill` after `dt`
/// seconds of game time.
float AdvanceLoadingFill(float fill, float dt, float splashTime, float slowDownAtFill, bool fillImmediately);

class SplashScreenManager : public engine::Component {
public:
    /// The bar's fill rectangle (its UIRect slides from its start position to 0).
    engine::Ref<engine::GameObject> loadingFillRT;
    float splashTime = 7;
    float editorSplashTime = 1.5f;
    float slowDownAtFill = 0.7f;
    bool invokeSplashScreenEndedOnSceneLoad = false;
    float _startingFillXPos = 0;
    float _lastFill = 0;
    bool _fillImmediately = false;
    bool _firstTimeLoad = false;
    static SplashScreenManager* _instance;
    static bool isLoading;
    /// Calls made when the splash ends (scene data).
    std::vector<engine::UiCall> onSplashScreenEnded;

    /// If a splash is up, it fills fast up to 0.925, then at its normal rate.
    static void FillImmediately();
    /// FillImmediately as an operation of the object (for interface calls and scenarios).
    void FillThisImmediately() { FillImmediately(); }
    /// An empty handler offered for binding.
    void SplashScreenEndedExample() {}

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void End();
    bool ended_ = false;
};

class MrecLoadingScreen : public engine::Component {
public:
    engine::Ref<engine::GameObject> loadingFillRT;
    float splashTime = 7;
    float editorSplashTime = 1.5f;
    float slowDownAtFill = 0.7f;
    bool showMrec = true;
    bool invokeScreenEndFirstTime = false;
    float _startingFillXPos = 0;
    float _lastFill = 0;
    bool _fillImmediately = false;
    bool _firstTimeLoad = false;
    bool _mrecShown = false;
    static MrecLoadingScreen* _instance;
    static bool isLoading;
    std::vector<engine::UiCall> onLoadingScreenEnded;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void End();
    bool ended_ = false;
};

void Describe(engine::TypeBuilder<SplashScreenManager>& b);
void Describe(engine::TypeBuilder<MrecLoadingScreen>& b);

}  // namespace QuillmoorMonetization::AdsManagement
