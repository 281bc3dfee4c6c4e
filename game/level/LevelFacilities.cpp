/*
 * Applies device facts from JSON and gives the level flow plain functions for preferences,
 * widgets, sounds, tweens and device queries. The functions look up the current engine on each
 * call and fall back to a default or do nothing when it, or the service they need, is absent.
 * Widget values live in a WidgetState component on the widget's own object, so what a setter
 * stores is what the matching getter returns. A tween is a coroutine on a TweenRunner component
 * that removes itself at the end.
 */
#include "game/level/LevelFacilities.h"

#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "game/level/DeviceFacts.h"

namespace game {

void DeviceFacts::Apply(const engine::Json& device) {
    if (!device.is_object()) return;
    // Converts megabytes to gigabytes, so 3072 gives 3.0. A key that is absent or of the wrong
    // type leaves the earlier value in place.
    if (device.contains("ram_mb") && device["ram_mb"].is_number()) ramGb = device["ram_mb"].get<double>() / 1024.0;
    if (device.contains("internet") && device["internet"].is_boolean()) internet = device["internet"].get<bool>();
}

}  // namespace game

namespace game::facilities {

namespace {

engine::Engine* E() { return engine::Engine::Current(); }

// Null without an engine or a Storage service. The getters below then return the caller's default,
// and the setters drop the value.
engine::Prefs* P() {
    auto* e = E();
    auto* s = e ? e->Get<engine::Storage>() : nullptr;
    return s ? &s->prefs() : nullptr;
}

// What a widget shows, held on the widget's object until the interface model carries it.
class WidgetState : public engine::Component {
public:
    std::string text;
    std::string sprite;
    float value = 0;
    float volume = 1;
    bool sourceEnabled = true;
};

// Setters come through here and create the state on first use. Getters look it up themselves, so
// reading a widget never adds a component to it.
WidgetState* State(const Ref<GameObject>& object) {
    GameObject* go = object.get();
    if (!go) return nullptr;
    if (auto* s = go->GetComponent<WidgetState>()) return s;
    return go->AddComponent<WidgetState>();
}

// One running tween on an object.
class TweenRunner : public engine::Component {
public:
    // The arguments are taken by value because the coroutine outlives the call that starts it;
    // references to the caller's temporaries would dangle after the first wait.
    engine::Task Run(TweenKind kind, Vec3 to, float duration, float delay, engine::Ease ease,
                     std::function<void()> onComplete) {
        if (delay > 0) co_await engine::WaitForSeconds(delay);
        auto& t = transform();
        // The starting value is read after the delay, so changes made to the object during the
        // wait are taken into account and it does not jump back.
        Vec3 from = kind == TweenKind::Scale ? t.localScale
                    : kind == TweenKind::Move ? t.position()
                                              : t.localEulerAngles();
        double start = engine().time().time;
        for (;;) {
            // The elapsed share of the duration: 0.5 seconds into a 2 second tween gives 0.25. A
            // duration of zero or less gives 1, so the target is reached in the first pass.
            float p = duration > 0 ? static_cast<float>((engine().time().time - start) / duration) : 1.0f;
            if (p > 1) p = 1;
            float k = engine::Evaluate(ease, p);
            // Blends each component; from 0 to 10 with k at 0.25 gives 2.5.
            Vec3 v = from + (to - from) * k;
            if (kind == TweenKind::Scale) t.localScale = v;
            else if (kind == TweenKind::Move) t.SetPosition(v);
            else t.SetLocalEulerAngles(v);
            // Tested after the write, so the value for p = 1 is applied before the loop ends.
            if (p >= 1) break;
            co_await engine::NextFrame();
        }
        // Runs while this component still exists. The callback may start another tween on the same
        // object, as that one gets its own runner.
        if (onComplete) onComplete();
        engine().Destroy(this);
    }
};

}  // namespace

int GetInt(const std::string& key, int d) { auto* p = P(); return p ? p->GetInt(key, d) : d; }
float GetFloat(const std::string& key, float d) { auto* p = P(); return p ? p->GetFloat(key, d) : d; }
void SetInt(const std::string& key, int v) { if (auto* p = P()) p->SetInt(key, v); }
void SetFloat(const std::string& key, float v) { if (auto* p = P()) p->SetFloat(key, v); }

void SetActive(const Ref<GameObject>& o, bool active) { if (auto* go = o.get()) go->SetActive(active); }
bool IsActive(const Ref<GameObject>& o) { auto* go = o.get(); return go && go->activeInHierarchy(); }

void SetText(const Ref<GameObject>& label, const std::string& text) { if (auto* s = State(label)) s->text = text; }
std::string GetText(const Ref<GameObject>& label) { auto* go = label.get(); auto* s = go ? go->GetComponent<WidgetState>() : nullptr; return s ? s->text : std::string(); }
void SetSliderValue(const Ref<GameObject>& slider, float v) { if (auto* s = State(slider)) s->value = v; }
float GetSliderValue(const Ref<GameObject>& slider) { auto* go = slider.get(); auto* s = go ? go->GetComponent<WidgetState>() : nullptr; return s ? s->value : 0.0f; }
void SetSprite(const Ref<GameObject>& image, const std::string& sprite) { if (auto* s = State(image)) s->sprite = sprite; }
std::string GetSprite(const Ref<GameObject>& image) { auto* go = image.get(); auto* s = go ? go->GetComponent<WidgetState>() : nullptr; return s ? s->sprite : std::string(); }

void PlayOneShot(const std::string& clip, float volume) {
    if (clip.empty()) return;
    // The trace record is the whole effect here; the clip and volume are written as given.
    if (auto* e = E()) e->trace().Write("sound", {{"clip", clip}, {"volume", volume}});
}

void Haptic(const std::string& preset) {
    if (auto* e = E()) e->trace().Write("haptic", {{"preset", preset}});
}

void SetAudioVolume(const Ref<GameObject>& source, float volume) { if (auto* s = State(source)) s->volume = volume; }
void SetAudioEnabled(const Ref<GameObject>& source, bool enabled) { if (auto* s = State(source)) s->sourceEnabled = enabled; }

void PlayAnimation(const Ref<GameObject>& o, const std::string& state) {
    if (o) engine::Log::Info("Animator \"" + o->name + "\": play " + state);
}
void SetAnimatorTrigger(const Ref<GameObject>& o, const std::string& trigger) {
    if (o) engine::Log::Info("Animator \"" + o->name + "\": trigger " + trigger);
}
void SetAnimatorBool(const Ref<GameObject>& o, const std::string& name, bool value) {
    (void)o; (void)name; (void)value;
}
bool HasAnimator(const Ref<GameObject>& o) { return static_cast<bool>(o); }
bool HasAudioSource(const Ref<GameObject>& o) { return false && o; }
void PlayAudioSource(const Ref<GameObject>& o) { (void)o; }

void Tween(const Ref<GameObject>& target, TweenKind kind, const Vec3& to, float duration, float delay,
           engine::Ease ease, std::function<void()> onComplete) {
    GameObject* go = target.get();
    if (!go) return;
    // A new runner for each call, so tweens on one object run side by side. Two of the same kind
    // write the same property every frame, and the later write wins.
    auto* runner = go->AddComponent<TweenRunner>();
    runner->StartCoroutine(runner->Run(kind, to, duration, delay, ease, std::move(onComplete)));
}

bool BackKeyHeld() {
    auto* e = E();
    auto* d = e ? e->Get<DeviceFacts>() : nullptr;
    return d && (d->keysHeld.count("Escape") > 0);
}

double RamSizeGb() {
    auto* e = E();
    auto* d = e ? e->Get<DeviceFacts>() : nullptr;
    // Assumes 4 GB when no DeviceFacts service is present.
    return d ? d->ramGb : 4.0;
}

bool InternetAvailable() {
    auto* e = E();
    auto* d = e ? e->Get<DeviceFacts>() : nullptr;
    // Without device facts the device counts as online.
    return d ? d->internet : true;
}

void SetQualityLevel(int quality) {
    auto* e = E();
    // The level is stored only if DeviceFacts is present, but the log line is written either way.
    if (auto* d = e ? e->Get<DeviceFacts>() : nullptr) d->qualityLevel = quality;
    engine::Log::Info("Quality level set to " + std::to_string(quality));
}

}  // namespace game::facilities
