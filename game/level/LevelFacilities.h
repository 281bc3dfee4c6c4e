#pragma once
// What the level flow asks of the engine's presentation facilities and of the device, gathered
// in one place: interface widgets (labels, sliders, images), one-shot sounds, haptics, tweens,
// animators, the back key and device facts. Every call here either reaches the facility or
// leaves a trace record, so a headless run shows what the level asked for.
#include <functional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/tween/Ease.h"

namespace game::facilities {

using engine::GameObject;
using engine::Ref;
using engine::Vec3;

// ---- preference store (the one store of the installation) ----
int GetInt(const std::string& key, int defaultValue = 0);
float GetFloat(const std::string& key, float defaultValue = 0);
void SetInt(const std::string& key, int value);
void SetFloat(const std::string& key, float value);

// ---- interface widgets ----
void SetActive(const Ref<GameObject>& object, bool active);
bool IsActive(const Ref<GameObject>& object);
/// The text of a label; empty for a missing object.
void SetText(const Ref<GameObject>& label, const std::string& text);
std::string GetText(const Ref<GameObject>& label);
void SetSliderValue(const Ref<GameObject>& slider, float value);
float GetSliderValue(const Ref<GameObject>& slider);
/// Shows the named sprite in an image widget.
void SetSprite(const Ref<GameObject>& image, const std::string& sprite);
std::string GetSprite(const Ref<GameObject>& image);

// ---- sound and haptics ----
/// Plays a one-shot clip (traced as a `sound` record). Nothing for an empty clip name.
void PlayOneShot(const std::string& clip, float volume);
/// One haptic pulse (traced as a `haptic` record); callers check "HapticsStatus" first.
void Haptic(const std::string& preset);
void SetAudioVolume(const Ref<GameObject>& source, float volume);
void SetAudioEnabled(const Ref<GameObject>& source, bool enabled);

// ---- animators ----
void PlayAnimation(const Ref<GameObject>& object, const std::string& state);
void SetAnimatorTrigger(const Ref<GameObject>& object, const std::string& trigger);
void SetAnimatorBool(const Ref<GameObject>& object, const std::string& name, bool value);
bool HasAnimator(const Ref<GameObject>& object);
bool HasAudioSource(const Ref<GameObject>& object);
void PlayAudioSource(const Ref<GameObject>& object);

// ---- tweens (game time) ----
enum class TweenKind { Scale, Move, Rotate };
/// Tweens `target`'s local scale, world position or local rotation (Euler degrees) to `to` over
/// `duration` seconds after `delay`; `onComplete` runs at the end. A tween dies with its object.
void Tween(const Ref<GameObject>& target, TweenKind kind, const Vec3& to, float duration, float delay,
           engine::Ease ease, std::function<void()> onComplete = {});

// ---- input and device ----
/// True while the device back key (Escape on the desktop) is held.
bool BackKeyHeld();
/// Device memory in gigabytes.
double RamSizeGb();
bool InternetAvailable();
void SetQualityLevel(int quality);

}  // namespace game::facilities
