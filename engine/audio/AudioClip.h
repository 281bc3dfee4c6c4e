#pragma once
// Audio clips: mono sample buffers, synthesized at load from short descriptions so the content
// holds no binary sound files.
//
// `audio/clips.json` in the content directory:
//
//   {"clips": {
//      "coinsHit":  {"wave": "sine", "frequency": 1320, "duration": 0.12, "attack": 0.005,
//                    "release": 0.08, "gain": 0.6},
//      "explosion": {"wave": "noise", "duration": 0.8, "release": 0.7, "gain": 0.9},
//      "laser":     {"wave": "square", "frequency": 880, "frequencyEnd": 220, "duration": 0.3},
//      "jingle":    {"notes": [{"wave": "triangle", "frequency": 523, "duration": 0.1},
//                              {"wave": "triangle", "frequency": 784, "duration": 0.2}]}
//   }}
//
// A clip is one segment, or `notes` played one after another. Segment keys: `wave` (sine,
// square, triangle, saw, noise; default sine), `frequency` in Hz (default 440; ignored by
// noise), optional `frequencyEnd` for a linear sweep, `duration` in seconds (required, up to
// 30), `attack` and `release` in seconds (linear fade in and out; default 0.005 and 0.02), and
// `gain` 0..1 (default 0.8), optional `decay` (seconds: an exponential fall on top of the
// fades) and `lowpass` (Hz: a one-pole filter that darkens noise). A clip can instead be
// `layers`: segments summed, each starting at its own `at` seconds (a gunshot is a noise crack
// over a low thump). Noise is seeded from the clip name, so a clip sounds the same on every run.
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"

namespace engine {

struct AudioClip {
    std::string name;
    int sampleRate = 22050;
    /// Mono, -1..1. Clips made in code fill it; clips built from a clips file leave it empty
    /// until Samples() first runs: a run mixes few of its clips, and a headless run none.
    mutable std::vector<float> samples;

    AudioClip() = default;
    AudioClip(const AudioClip& other)
        : name(other.name), sampleRate(other.sampleRate), samples(other.samples), synthesize_(other.synthesize_),
          frames_(other.frames_) {}

    /// Seconds.
    float length() const {
        return sampleRate > 0 ? static_cast<float>(frames()) / static_cast<float>(sampleRate) : 0.0f;
    }
    /// Number of samples, known before they are made.
    std::size_t frames() const { return synthesize_ ? frames_ : samples.size(); }
    /// The samples, made on the first call (from any thread; later calls wait for it).
    const std::vector<float>& Samples() const {
        if (synthesize_) std::call_once(made_->flag, [this] { synthesize_(samples); });
        return samples;
    }
    /// Defers the samples to `synthesize`, which must make exactly `frames` of them.
    void SetSynthesis(std::function<void(std::vector<float>&)> synthesize, std::size_t frames) {
        synthesize_ = std::move(synthesize);
        frames_ = frames;
    }

private:
    struct Once {
        std::once_flag flag;
    };
    std::function<void(std::vector<float>&)> synthesize_;
    std::size_t frames_ = 0;
    std::unique_ptr<Once> made_ = std::make_unique<Once>();  // a copy makes its own samples
};

/// Parses every clip of a clips file; each clip synthesizes its samples on first use. Bad entries are skipped and reported in
/// `errors` as "file: clips.name.key: problem".
std::map<std::string, std::shared_ptr<const AudioClip>> BuildClips(const Json& json, const std::string& file,
                                                                   std::vector<std::string>* errors,
                                                                   int sampleRate = 22050);

}  // namespace engine
