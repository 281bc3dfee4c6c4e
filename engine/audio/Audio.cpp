/*
 * Clips are looked up by name, and each playing sound is one entry in the shared voice list.
 * AudioSource methods hold no playback state; they find the AudioSystem and ask it to start, stop,
 * hold or query the voices tagged with their address. Positions advance in exactly one place,
 * Update without a device or Mix with one, and both only mark a voice finished; Update later
 * erases it. One mutex guards the voice list, because Mix may run on another thread. Mix sums the
 * voices into the buffer and then runs a limiter over the sum.
 */
#include "engine/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"

namespace engine {

void RegisterAudioTypes() { RegisterComponent<AudioSource>("AudioSource"); }

void Describe(TypeBuilder<AudioSource>& b) {
    b.Field("clip", &AudioSource::clip);
    b.Field("volume", &AudioSource::volume);
    b.Field("loop", &AudioSource::loop);
    b.Field("playOnAwake", &AudioSource::playOnAwake);
    b.Field("mute", &AudioSource::mute);
    b.Op("Play", &AudioSource::Play);
    b.Op("Stop", &AudioSource::Stop);
    b.Op("Pause", &AudioSource::Pause);
    b.Op("UnPause", &AudioSource::UnPause);
}

// Null clears the reference, and a value that is not a string leaves `out` untouched and reports
// an error. An unknown name is reported too, but the name stays in `out` with a null clip.
void FieldCodec<AudioClipRef>::Read(const Json& j, AudioClipRef& out, LoadContext& ctx, const std::string& path) {
    if (j.is_null()) {
        out = {};
        return;
    }
    if (!j.is_string()) return ctx.Error(path, "expected an audio clip name, found " + JsonTypeName(j));
    out.name = j.get<std::string>();
    out.clip = nullptr;
    AudioSystem* system = ctx.engine ? ctx.engine->Get<AudioSystem>() : nullptr;
    if (!system) return;  // resolved on first play once a system exists
    out.clip = system->FindClip(out.name);
    if (!out.clip) ctx.Error(path, "unknown audio clip \"" + out.name + "\" (clips are defined in audio/clips.json)");
}

// ---- AudioSource ----

AudioSystem* AudioSource::System() const { return engine().Get<AudioSystem>(); }

// A reference that already has its clip is taken as it is, without a look at its name. Otherwise a
// found clip is stored in `ref`, so the lookup runs once per reference. An empty name fails
// silently, since it means no clip was chosen, while an unknown one logs an error at each attempt.
bool AudioSource::Resolve(AudioClipRef& ref) const {
    if (ref.clip) return true;
    if (ref.name.empty()) return false;
    AudioSystem* system = System();
    if (system) ref.clip = system->FindClip(ref.name);
    if (!ref.clip) Log::Error("AudioSource on \"" + gameObject().name + "\": unknown audio clip \"" + ref.name + "\"");
    return ref.clip != nullptr;
}

void AudioSource::Awake() {}

void AudioSource::OnEnable() {
    if (playOnAwake && (clip.clip || !clip.name.empty())) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Play() {
    AudioSystem* system = System();
    if (!system || !isActiveAndEnabled()) return;
    // Stopping comes before Resolve, so a source whose clip cannot be found falls silent rather
    // than playing on. It also removes this source's one-shots, and it keeps at most one main
    // voice per source, which MainPosition relies on.
    system->StopVoices(*this);
    if (Resolve(clip)) system->StartVoice(*this, clip.clip, 1, false);
}

void AudioSource::Stop() {
    if (AudioSystem* system = System()) system->StopVoices(*this);
}
void AudioSource::Pause() {
    if (AudioSystem* system = System()) system->PauseVoices(*this, true);
}
void AudioSource::UnPause() {
    if (AudioSystem* system = System()) system->PauseVoices(*this, false);
}

bool AudioSource::isPlaying() const {
    AudioSystem* system = System();
    return system && system->IsSounding(*this);
}

void AudioSource::PlayOneShot(const AudioClipRef& oneShot, float volumeScale) {
    AudioSystem* system = System();
    if (!system) return;
    if (!isActiveAndEnabled()) {
        // `warned_` is not reset, so a source that is triggered every frame while disabled logs
        // one warning in its lifetime.
        if (!warned_) Log::Warning("AudioSource on \"" + gameObject().name + "\": cannot play a disabled audio source");
        warned_ = true;
        return;
    }
    // Resolve writes the clip it finds into its argument, so it works on a copy of the caller's
    // const reference.
    AudioClipRef ref = oneShot;
    if (!Resolve(ref)) return;
    engine().trace().Write("sound", {{"clip", ref.clip->name}, {"volume", volumeScale}, {"source", gameObject().name}});
    system->StartVoice(*this, ref.clip, volumeScale, true);
}

void AudioSource::PlayOneShot(const std::string& clipName, float volumeScale) {
    PlayOneShot(AudioClipRef{clipName, nullptr}, volumeScale);
}

float AudioSource::clipLength() const { return clip.clip ? clip.clip->length() : 0.0f; }

float AudioSource::time() const {
    AudioSystem* system = System();
    return system ? system->MainPosition(*this) : 0.0f;
}

// ---- AudioSystem ----

AudioSystem::AudioSystem(Engine& engine, AudioOptions options) : engine_(engine), options_(std::move(options)) {}

void AudioSystem::EnsureClips() {
    if (clipsLoaded_) return;
    // Set before the file is opened, so a missing or broken file is tried once and its errors are
    // logged once, however many lookups follow.
    clipsLoaded_ = true;
    std::filesystem::path full = engine_.contentDir() / options_.clipsFile;
    std::ifstream in(full, std::ios::binary);
    if (!in) return;  // a content set without sounds
    std::stringstream text;
    text << in.rdbuf();
    std::string parseError;
    auto json = ParseJson(text.str(), options_.clipsFile, &parseError);
    if (!json) {
        clipErrors_.push_back(parseError);
    } else {
        auto built = BuildClips(*json, options_.clipsFile, &clipErrors_, options_.sampleRate);
        // `emplace` leaves an existing entry alone, whereas AddClip assigns and so replaces one of
        // the same name, whichever of the two comes first.
        for (auto& [name, clip] : built) clips_.emplace(name, clip);  // AddClip ones win
    }
    for (auto& e : clipErrors_) Log::Error(e);
}

std::shared_ptr<const AudioClip> AudioSystem::FindClip(const std::string& name) {
    EnsureClips();
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : it->second;
}

void AudioSystem::AddClip(std::shared_ptr<const AudioClip> clip) {
    if (clip) clips_[clip->name] = std::move(clip);
}

const std::vector<std::string>& AudioSystem::clipErrors() {
    EnsureClips();
    return clipErrors_;
}

// The voice made here has no source, so no AudioSource can stop or pause it and its source volume
// stays 1. Only the global pause and the master volume act on it once it has started.
bool AudioSystem::PlayOneShotAt(const std::string& clipName, const Vec3& position, float volume,
                                const std::string& who) {
    auto clip = FindClip(clipName);
    if (!clip) {
        // `insert` reports true only for a name not yet in the set, which limits the log to one
        // error per name; the call still returns false each time.
        if (unknownWarned_.insert(clipName).second)
            Log::Error("audio: unknown audio clip \"" + clipName + "\" played for \"" + who +
                       "\" (clips are defined in audio/clips.json)");
        return false;
    }
    engine_.trace().Write("sound", {{"clip", clip->name},
                                    {"volume", volume},
                                    {"source", who},
                                    {"at", Json::array({position.x, position.y, position.z})}});
    if (deviceDriven_) clip->Samples();
    std::lock_guard lock(mutex_);
    Voice v;
    v.clip = std::move(clip);
    v.volumeScale = volume;
    v.oneShot = true;
    voices_.push_back(std::move(v));
    return true;
}

void AudioSystem::SetPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

void AudioSystem::SetMasterVolume(float volume) {
    std::lock_guard lock(mutex_);
    master_ = std::clamp(volume, 0.0f, 1.0f);
}

void AudioSystem::SetDeviceDriven(bool driven) {
    std::lock_guard lock(mutex_);
    deviceDriven_ = driven;
}

std::size_t AudioSystem::voiceCount() const {
    std::lock_guard lock(mutex_);
    // Finished voices wait in the list until the next Update, so they are left out of the count.
    return static_cast<std::size_t>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.finished; }));
}

void AudioSystem::StartVoice(AudioSource& source, std::shared_ptr<const AudioClip> clip, float volumeScale, bool oneShot) {
    // A device mixes it soon: make the samples here rather than in the device's callback.
    if (deviceDriven_ && clip) clip->Samples();
    // Taken only after the samples are made, so that a device callback waiting in Mix is not held
    // up by synthesis.
    std::lock_guard lock(mutex_);
    Voice v;
    v.source = &source;
    v.clip = std::move(clip);
    v.volumeScale = volumeScale;
    // Set here as well as in Update, because a device may mix this voice before the next Update
    // runs.
    v.sourceVolume = source.mute ? 0.0f : source.volume;
    v.oneShot = oneShot;
    v.loop = !oneShot && source.loop;
    voices_.push_back(std::move(v));
}

void AudioSystem::StopVoices(const AudioSource& source) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& v) { return v.source == &source; });
}

void AudioSystem::PauseVoices(const AudioSource& source, bool paused) {
    std::lock_guard lock(mutex_);
    // Only voices that exist now are marked; one started later begins unheld.
    for (auto& v : voices_)
        if (v.source == &source) v.held = paused;
}

bool AudioSystem::IsSounding(const AudioSource& source) const {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& v) { return v.source == &source && !v.finished && !v.held; });
}

float AudioSystem::MainPosition(const AudioSource& source) const {
    std::lock_guard lock(mutex_);
    for (auto& v : voices_)
        if (v.source == &source && !v.oneShot) return static_cast<float>(v.position);
    return 0.0f;
}

// The caller must hold the mutex. A loop keeps the overshoot instead of restarting at 0: with a 2
// s clip, 1.9 s plus a step of 0.3 s gives 2.2 s and wraps to 0.2 s. A voice with no clip, or one
// of zero length, finishes on its first step even if it loops.
void AudioSystem::AdvanceLocked(Voice& v, double seconds) {
    if (v.finished || v.held) return;
    double length = v.clip ? v.clip->length() : 0.0;
    v.position += seconds;
    if (v.position < length) return;
    if (v.loop && length > 0) v.position = std::fmod(v.position, length);
    else v.finished = true;
}

void AudioSystem::Update() {
    std::lock_guard lock(mutex_);
    for (auto& v : voices_) {
        // Volume and loop may change while a clip plays (settings sliders).
        if (v.source && !v.source->IsDestroyed()) {
            v.sourceVolume = v.source->mute ? 0.0f : v.source->volume;
            if (!v.oneShot) v.loop = v.source->loop;
        }
        // With a device driving, Mix advances the voices; doing it here as well would play them at
        // double pace.
        if (!deviceDriven_ && !paused_) AdvanceLocked(v, engine_.time().unscaledDeltaTime);
    }
    std::erase_if(voices_, [](const Voice& v) { return v.finished; });
}

void AudioSystem::ComponentDestroyed(Component& component) {
    // Voices keep a plain pointer to their source, and Update reads through it, so they have to go
    // when the source does.
    if (auto* source = dynamic_cast<AudioSource*>(&component)) StopVoices(*source);
}

void AudioSystem::Mix(float* out, int frames, int channels, int sampleRate) {
    if (!out || frames <= 0 || channels <= 0 || sampleRate <= 0) return;
    // Cleared before the pause check, so a paused mix yields silence instead of whatever the
    // buffer held. The factors are widened first so that the product cannot overflow an int.
    std::fill(out, out + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels), 0.0f);
    std::lock_guard lock(mutex_);
    if (paused_) return;
    const double step = 1.0 / sampleRate;
    for (auto& v : voices_) {
        if (v.finished || v.held || !v.clip || v.clip->frames() == 0) continue;
        const auto& samples = v.clip->Samples();
        const double rate = v.clip->sampleRate;
        const float gain = v.volumeScale * v.sourceVolume * master_;
        double pos = v.position;
        for (int f = 0; f < frames; ++f) {
            // The position is kept in seconds and turned into a fractional sample index, which
            // resamples a clip to the device's rate. A 22050 Hz clip mixed at 44100 Hz gives
            // indices 0, 0.5, 1, and the middle one blends two neighbouring samples equally.
            double at = pos * rate;
            auto i = static_cast<std::size_t>(at);
            if (i >= samples.size()) {
                if (!v.loop) break;
                // Wrapped in samples: the clip's length in seconds is rounded and can leave
                // the position on the sample just past the end.
                at = std::fmod(at, static_cast<double>(samples.size()));
                pos = at / rate;
                i = static_cast<std::size_t>(at);
            }
            float a = samples[i];
            // After the last sample a loop blends towards its first one, which avoids a step at
            // the seam; other clips blend towards silence.
            float b = i + 1 < samples.size() ? samples[i + 1] : (v.loop ? samples[0] : 0.0f);
            float s = (a + (b - a) * static_cast<float>(at - static_cast<double>(i))) * gain;
            for (int c = 0; c < channels; ++c) out[static_cast<std::size_t>(f) * channels + c] += s;
            pos += step;
        }
        // `pos` was only a local cursor. The stored position moves once per call by the whole
        // buffer's duration, which also handles looping and the end of the clip.
        if (deviceDriven_) AdvanceLocked(v, frames * step);
    }
    // Instant attack (the gain drops on the very frame that would exceed the ceiling) and an
    // exponential release of about 80 ms, so a burst of gunshots ducks the mix instead of clipping.
    const float release = 1.0f - std::exp(-1.0f / (0.08f * static_cast<float>(sampleRate)));
    for (int f = 0; f < frames; ++f) {
        float* frame = out + static_cast<std::size_t>(f) * channels;
        float peak = 0;
        // The loudest channel sets one gain for the whole frame, so limiting does not shift the
        // balance between channels.
        for (int c = 0; c < channels; ++c) peak = std::max(peak, std::abs(frame[c]));
        stats_.peakIn = std::max(stats_.peakIn, peak);
        // The release step comes before the ceiling test, so the gain applied to this frame is
        // already checked. With a gain of 1 and a peak of 1.78, the gain drops to 0.89 / 1.78 =
        // 0.5 and then creeps back towards 1 over later frames.
        limiterGain_ += (1.0f - limiterGain_) * release;
        if (peak * limiterGain_ > kLimiterCeiling) limiterGain_ = kLimiterCeiling / peak;
        for (int c = 0; c < channels; ++c) {
            // The clamp catches float rounding, which could leave the product a hair above the
            // ceiling.
            float s = std::clamp(frame[c] * limiterGain_, -kLimiterCeiling, kLimiterCeiling);
            frame[c] = s;
            stats_.peakOut = std::max(stats_.peakOut, std::abs(s));
            if (std::abs(s) >= 1.0f) ++stats_.fullScaleSamples;
        }
        stats_.samples += static_cast<std::uint64_t>(channels);
    }
}

AudioSystem::MixStats AudioSystem::mixStats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

}  // namespace engine
