#pragma once
// Small components that scenes attach to interface objects: a self-hiding fade message, a timed
// fill bar that closes its panel, an audio source that follows the stored effects volume, an
// object that follows a dragging finger, the device-dependent frame rate and ad-network setup,
// and a share button. Fades and bars run in game time.
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/device/Device.h"
#include "engine/ui/Ui.h"

namespace game {

class FadeInOutUI : public engine::Component {
public:
    float fadeInDuration = 1;
    bool autoFadeOut = true;
    float fadeOutDuration = 1;
    float displayDuration = 2;
    /// The object's own group, taken at creation.
    engine::Ref<engine::CanvasGroup> canvasGroup;

    /// Runs the fade sequence again from fully transparent.
    void StartFade();

    void Awake() override;
    void OnEnable() override;

private:
    engine::Task FadeSequence();
    engine::Task Fade(float from, float to, float duration);
    int running_ = 0;
};

class ProgressBar : public engine::Component {
public:
    /// Game seconds for the bar to fill.
    float progressTime = 3;
    engine::Ref<engine::Image> fillBar;

    void OnEnable() override;
    void Update() override;
};

class SoundSFX : public engine::Component {
public:
    engine::Ref<engine::AudioSource> m_AudioSource;

    void Awake() override;
    void OnEnable() override;
};

/// Places its object under a moving finger (screen x and y; its own z is kept).
class FollowTouch : public engine::Component {
public:
    void Update() override;
};

class DynamicFrameRateHandler : public engine::Component {
public:
    /// Target frame rate as a share of the display's refresh rate.
    float frameRateMultiplier = 1;

    /// The refresh rate × multiplier, rounded to the nearest whole number (halves to even).
    static int TargetFrameRate(const engine::RefreshRate& rate, float multiplier);
    /// Fewer than 8 cores, at most 2048 MB of memory or at most 512 MB of graphics memory.
    static bool IsWeakDevice(const engine::DeviceInfo& info);

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    int lowMemoryListener_ = 0;
};

class NativeShare : public engine::Component {
public:
    std::string ApplicationName = "Quillmoor Ops";
    std::string AppLinkURL;
    bool isProcessing = false;
    std::string gameLink;

    /// The share button: sends the title and the link through the share sheet, once at a time.
    void shareImage();

private:
    engine::Task ShareSequence();
};

void Describe(engine::TypeBuilder<FadeInOutUI>& b);
void Describe(engine::TypeBuilder<ProgressBar>& b);
void Describe(engine::TypeBuilder<SoundSFX>& b);
void Describe(engine::TypeBuilder<FollowTouch>& b);
void Describe(engine::TypeBuilder<DynamicFrameRateHandler>& b);
void Describe(engine::TypeBuilder<NativeShare>& b);

/// Registers the interface utilities and the spinner.
void RegisterInterfaceTypes();

}  // namespace game
