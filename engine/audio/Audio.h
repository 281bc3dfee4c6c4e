#pragma once
// Audio: sources on objects, clips from content, a global pause and master volume, and a mixing
// hook for a real device.
//
// Set-up by the host, once:
//     engine::RegisterAudioTypes();                  // before scenes load
//     engine.AddSubsystem<engine::AudioSystem>(engine);
//
// Headless (the default) the system is its own null device: voices advance by real frame time
// in the subsystem Update phase (sound does not follow the game time scale), and clips end when
// their length has played. A desktop build opens a device, calls SetDeviceDriven(true) and
// calls Mix from the device's callback; playback positions then follow what was mixed. Mix may
// run on another thread.
//
// Every one-shot writes a trace record `sound` {clip, volume, source}: `volume` is the volume
// scale the game asked for; the source's own volume and the master volume apply on top.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Engine.h"

namespace engine {

/// Registers AudioSource with the component registry.
void RegisterAudioTypes();

/// A clip field: a clip name from `audio/clips.json`, resolved when a scene reads it.
struct AudioClipRef {
    std::string name;
    std::shared_ptr<const AudioClip> clip;
    explicit operator bool() const { return clip != nullptr; }
};

class AudioSystem;

class AudioSource : public Component {
public:
    // ---- serialized ----
    AudioClipRef clip;
    float volume = 1;  // 0..1
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;

    /// Starts `clip` from its beginning (a playing or paused one restarts).
    void Play();
    /// Stops the clip and this source's one-shots.
    void Stop();
    /// Holds the clip and one-shots where they are; UnPause goes on.
    void Pause();
    void UnPause();
    /// The clip or a one-shot is sounding (or held by the global pause). False while Paused.
    bool isPlaying() const;
    /// Plays a clip once over whatever else plays, at `volumeScale` × volume. Traced.
    void PlayOneShot(const AudioClipRef& oneShot, float volumeScale = 1);
    void PlayOneShot(const std::string& clipName, float volumeScale = 1);
    /// Seconds of `clip`; 0 without one.
    float clipLength() const;
    /// Playback position of `clip` in seconds.
    float time() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    AudioSystem* System() const;
    bool Resolve(AudioClipRef& ref) const;
    bool warned_ = false;
};

void Describe(TypeBuilder<AudioSource>& b);

struct AudioOptions {
    std::string clipsFile = "audio/clips.json";  // relative to the content directory
    int sampleRate = 22050;                       // of synthesized clips
};

class AudioSystem : public Subsystem {
public:
    explicit AudioSystem(Engine& engine, AudioOptions options = {});

    /// A clip by name, from the clips file (loaded on first need) or AddClip; null when unknown.
    std::shared_ptr<const AudioClip> FindClip(const std::string& name);
    void AddClip(std::shared_ptr<const AudioClip> clip);
    /// Problems of the clips file (each naming file and place); empty when it loaded cleanly.
    const std::vector<std::string>& clipErrors();

    /// Plays the clip `clipName` once where no audio source stands (a footfall, a ricochet off a
    /// wall), at `volume` × the master volume; `who` names the object it belongs to in the trace
    /// record `sound` {clip, volume, source}. The mix is not positional: `position` is where it
    /// happened, for the record. False (and an error logged once per name) for an unknown clip.
    bool PlayOneShotAt(const std::string& clipName, const Vec3& position, float volume, const std::string& who);

    /// Pauses every sound (the listener stops listening); sources keep their state.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    void SetMasterVolume(float volume);
    float masterVolume() const { return master_; }

    /// Mixes `frames` frames of interleaved audio of `channels` channels at `sampleRate` into
    /// `out` (overwritten). With a device driving, this advances playback. The sum passes a
    /// limiter: no output sample exceeds kLimiterCeiling in magnitude, however many voices
    /// overlap; quiet mixes pass unchanged.
    void Mix(float* out, int frames, int channels, int sampleRate);
    static constexpr float kLimiterCeiling = 0.89f;  // about -1 dBFS

    /// What the mixer has produced so far: the loudest sum before the limiter, the loudest
    /// output sample, and output samples at full scale (|s| >= 1; the limiter keeps this 0).
    struct MixStats {
        float peakIn = 0;
        float peakOut = 0;
        std::uint64_t fullScaleSamples = 0;
        std::uint64_t samples = 0;
    };
    MixStats mixStats() const;
    void SetDeviceDriven(bool driven);

    /// Voices sounding now (clips and one-shots), for tools and tests.
    std::size_t voiceCount() const;

    void Update() override;
    void ComponentDestroyed(Component& component) override;

    // Used by AudioSource.
    void StartVoice(AudioSource& source, std::shared_ptr<const AudioClip> clip, float volumeScale, bool oneShot);
    void StopVoices(const AudioSource& source);
    void PauseVoices(const AudioSource& source, bool paused);
    bool IsSounding(const AudioSource& source) const;
    float MainPosition(const AudioSource& source) const;

private:
    struct Voice {
        const AudioSource* source = nullptr;
        std::shared_ptr<const AudioClip> clip;
        float volumeScale = 1;
        float sourceVolume = 1;  // refreshed from the source each frame
        bool oneShot = false;
        bool loop = false;
        bool held = false;  // AudioSource::Pause
        double position = 0;  // seconds
        bool finished = false;
    };
    void EnsureClips();
    std::set<std::string> unknownWarned_;
    void AdvanceLocked(Voice& v, double seconds);

    Engine& engine_;
    AudioOptions options_;
    bool clipsLoaded_ = false;
    std::map<std::string, std::shared_ptr<const AudioClip>> clips_;
    std::vector<std::string> clipErrors_;

    mutable std::mutex mutex_;  // voices and the fields Mix reads
    std::vector<Voice> voices_;
    bool paused_ = false;
    float master_ = 1;
    bool deviceDriven_ = false;
    float limiterGain_ = 1;  // carried across Mix calls so the release is smooth
    MixStats stats_;
};

template <>
struct FieldCodec<AudioClipRef> {
    static std::string Name() { return "audio clip"; }
    static void Read(const Json& j, AudioClipRef& out, LoadContext& ctx, const std::string& path);
    static Json Write(const AudioClipRef& r) { return r.name.empty() ? Json(nullptr) : Json(r.name); }
};

}  // namespace engine
