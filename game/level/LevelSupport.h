#pragma once
// Small shared steps of the level classes: showing and hiding scene references of any kind,
// label text, one-shot sounds at the stored effects volume, haptic pulses that respect the
// player's switch.
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/device/Device.h"
#include "engine/ui/Ui.h"

namespace game::level {

using engine::GameObject;
using engine::Ref;

inline GameObject* ObjectOf(const Ref<GameObject>& o) { return o.get(); }
template <class C>
GameObject* ObjectOf(const Ref<C>& c) {
    C* p = c.get();
    return p ? &p->gameObject() : nullptr;
}

/// Sets the active flag of a reference's object; nothing for an empty reference.
template <class R>
void Show(const R& ref, bool shown) {
    if (GameObject* go = ObjectOf(ref)) go->SetActive(shown);
}

/// True when the reference's object is active in the hierarchy.
template <class R>
bool Shown(const R& ref) {
    GameObject* go = ObjectOf(ref);
    return go && go->activeInHierarchy();
}

inline void SetText(const Ref<engine::Text>& label, const std::string& text) {
    if (auto* t = label.get()) t->text = text;
}

inline void SetSprite(const Ref<engine::Image>& image, const std::string& sprite) {
    if (auto* i = image.get()) i->sprite = sprite;
}

/// Plays `clip` once on `source` at the stored "sfxVolume". Nothing without a source or clip.
void PlayOneShot(const Ref<engine::AudioSource>& source, const engine::AudioClipRef& clip);

/// A haptic pulse, only while the stored "HapticsStatus" is 1.
void Haptic(engine::Engine& engine, engine::HapticPreset preset);

/// An AppMetrica game-data event built from path elements (zero-based level and wave numbers).
void ReportGameData(const std::vector<std::string>& path);

}  // namespace game::level
