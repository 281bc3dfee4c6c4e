/*
 * Turns JSON clip definitions into synthesized mono sounds. BuildClips reads each definition as a
 * single segment, as notes played in sequence, or as layers that overlap, and Reader checks the
 * values and gathers the errors. A clip with any error is left out while the others are still
 * built. For a good clip BuildClips computes the frame count and hands the clip a function that
 * runs Synthesize over its segments, so the count and the function must agree on rounding.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxDuration = 30;

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// The initial values apply to keys a definition leaves out. The -1 of `frequencyEnd` lies outside
// the range Reader accepts, so it can only mean that no sweep was given.
struct Segment {
    Wave wave = Wave::Sine;
    double frequency = 440;
    double frequencyEnd = -1;  // < 0: no sweep
    double duration = 0;
    double attack = 0.005;
    double release = 0.02;
    double gain = 0.8;
    double decay = 0;    // > 0: exponential fall with this time constant, seconds
    double lowpass = 0;  // > 0: one-pole low-pass cutoff, Hz (darkens noise)
    double at = 0;       // start within the clip, seconds (layers only)
};

// One Reader serves one clip, and `ok` stays false after the first error. ReadSegment returns that
// flag, so segments after a bad one are rejected too, yet they are still read and their own errors
// reported.
struct Reader {
    const std::string& file;
    std::vector<std::string>& errors;
    bool ok = true;
    void Error(const std::string& path, const std::string& text) {
        errors.push_back(file + ": " + path + ": " + text);
        ok = false;
    }
    // A missing key is no error and keeps the default. `out` changes only when the value is a
    // number within the inclusive range.
    void Number(const Json& j, const char* key, double& out, double lo, double hi, const std::string& path) {
        auto it = j.find(key);
        if (it == j.end()) return;
        if (!it->is_number()) return Error(path + "." + key, "expected a number, found " + JsonTypeName(*it));
        double v = it->get<double>();
        if (v < lo || v > hi)
            return Error(path + "." + key, "expected " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " +
                                               std::to_string(v));
        out = v;
    }
    bool ReadSegment(const Json& j, const std::string& path, Segment& s) {
        if (!j.is_object()) {
            Error(path, "expected an object");
            return false;
        }
        for (auto& [key, value] : j.items()) {
            static constexpr std::string_view known[] = {"wave",    "frequency", "frequencyEnd", "duration",
                                                         "attack",  "release",   "gain",         "decay",
                                                         "lowpass", "at"};
            if (std::find(std::begin(known), std::end(known), key) == std::end(known))
                Error(path + "." + key, "unknown key");
        }
        if (auto it = j.find("wave"); it != j.end()) {
            static const std::pair<const char*, Wave> waves[] = {
                {"sine", Wave::Sine}, {"square", Wave::Square}, {"triangle", Wave::Triangle},
                {"saw", Wave::Saw}, {"noise", Wave::Noise}};
            bool found = false;
            if (it->is_string())
                for (auto& [name, w] : waves)
                    if (it->get<std::string>() == name) {
                        s.wave = w;
                        found = true;
                    }
            if (!found) Error(path + ".wave", "expected one of sine, square, triangle, saw, noise");
        }
        // Duration is the one required key; Number would pass over its absence without a word.
        if (!j.contains("duration")) Error(path, "missing \"duration\"");
        Number(j, "duration", s.duration, 0.001, kMaxDuration, path);
        Number(j, "frequency", s.frequency, 1, 20000, path);
        Number(j, "frequencyEnd", s.frequencyEnd, 1, 20000, path);
        Number(j, "attack", s.attack, 0, kMaxDuration, path);
        Number(j, "release", s.release, 0, kMaxDuration, path);
        Number(j, "gain", s.gain, 0, 1, path);
        Number(j, "decay", s.decay, 0, kMaxDuration, path);
        Number(j, "lowpass", s.lowpass, 0, 20000, path);
        Number(j, "at", s.at, 0, kMaxDuration, path);
        return ok;
    }
};

// Small deterministic generator for noise: the sound of a clip must not depend on the run.
struct Lcg {
    std::uint32_t state;
    float Next() {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
        // platform.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, and scaling gives values from -1 up to just below
        // 1. A shifted state of 8388608, half of the range, gives 0.
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    }
};

// Appends the segment to `out`, or with `mixAt` >= 0 adds it into `out` from that sample on.
void Synthesize(const Segment& s, int rate, Lcg& noise, std::vector<float>& out, long mixAt = -1) {
    const auto n = static_cast<std::size_t>(std::lround(s.duration * rate));
    if (mixAt >= 0 && out.size() < static_cast<std::size_t>(mixAt) + n) out.resize(static_cast<std::size_t>(mixAt) + n, 0.0f);
    // At 22050 Hz a cutoff of 1000 Hz gives about 0.25, so each sample moves the output a quarter
    // of the way to the input. Without a cutoff the factor is 1 and the wave passes through.
    const double lpAlpha = s.lowpass > 0 ? 1 - std::exp(-2 * kPi * s.lowpass / rate) : 1;
    double lp = 0;
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double f = s.frequencyEnd > 0 ? s.frequency + (s.frequencyEnd - s.frequency) * (t / s.duration) : s.frequency;
        // Phase is summed step by step rather than computed as frequency times time, so a sweep
        // stays continuous as its frequency changes. It counts cycles: 441 Hz at 22050 Hz adds
        // 0.02 per sample, and dropping the whole part keeps it from 0 to below 1.
        phase += f / rate;
        phase -= std::floor(phase);
        double v = 0;
        switch (s.wave) {
            case Wave::Sine: v = std::sin(2 * kPi * phase); break;
            case Wave::Square: v = phase < 0.5 ? 1 : -1; break;
            case Wave::Triangle: v = 4 * std::abs(phase - 0.5) - 1; break;
            case Wave::Saw: v = 2 * phase - 1; break;
            case Wave::Noise: v = noise.Next(); break;
        }
        double env = 1;
        if (s.attack > 0 && t < s.attack) env = t / s.attack;
        double left = s.duration - t;
        // Taking the smaller of the two ramps lets attack and release overlap in a short segment.
        // With a duration of 0.1 s and a release of 0.02 s, t = 0.09 leaves 0.01 s and a level of
        // 0.5.
        if (s.release > 0 && left < s.release) env = std::min(env, left / s.release);
        if (s.decay > 0) env *= std::exp(-t / s.decay);
        // Filtering comes before the envelope; the other way round, the filter would smear the
        // attack and leave a tail where the release should reach silence.
        lp += (v - lp) * lpAlpha;
        auto sample = static_cast<float>(lp * env * s.gain);
        if (mixAt >= 0) out[static_cast<std::size_t>(mixAt) + i] += sample;
        else out.push_back(sample);
    }
}

}  // namespace

// With `errorsOut` null the messages are dropped, and a missing clip in the result is then the
// only sign of a bad definition.
std::map<std::string, std::shared_ptr<const AudioClip>> BuildClips(const Json& json, const std::string& file,
                                                                   std::vector<std::string>* errorsOut, int sampleRate) {
    std::vector<std::string> local;
    std::vector<std::string>& errors = errorsOut ? *errorsOut : local;
    std::map<std::string, std::shared_ptr<const AudioClip>> clips;
    if (!json.is_object() || !json.contains("clips") || !json["clips"].is_object()) {
        errors.push_back(file + ": (root): expected {\"clips\": {name: clip, ...}}");
        return clips;
    }
    for (auto& [name, def] : json["clips"].items()) {
        Reader reader{file, errors};
        std::string path = "clips." + name;
        std::vector<Segment> segments;
        // The form is chosen by key: "layers" first, then "notes", and otherwise the definition
        // itself is read as one segment.
        bool layered = def.is_object() && def.contains("layers");
        if (layered) {
            const Json& layers = def["layers"];
            if (def.size() != 1) reader.Error(path, "a clip with \"layers\" has no other keys");
            if (!layers.is_array() || layers.empty()) reader.Error(path + ".layers", "expected a non-empty array");
            else
                for (std::size_t i = 0; i < layers.size(); ++i) {
                    Segment s;
                    if (reader.ReadSegment(layers[i], path + ".layers[" + std::to_string(i) + "]", s)) segments.push_back(s);
                }
        } else if (def.is_object() && def.contains("notes")) {
            const Json& notes = def["notes"];
            if (def.size() != 1) reader.Error(path, "a clip with \"notes\" has no other keys");
            if (!notes.is_array() || notes.empty()) reader.Error(path + ".notes", "expected a non-empty array");
            else
                for (std::size_t i = 0; i < notes.size(); ++i) {
                    Segment s;
                    if (reader.ReadSegment(notes[i], path + ".notes[" + std::to_string(i) + "]", s)) segments.push_back(s);
                }
        } else {
            Segment s;
            if (reader.ReadSegment(def, path, s)) segments.push_back(s);
        }
        if (!reader.ok) continue;
        auto clip = std::make_shared<AudioClip>();
        clip->name = name;
        clip->sampleRate = sampleRate;
        std::uint32_t seed = 2166136261u;  // FNV-1a of the name: stable across builds
        for (unsigned char ch : name) seed = (seed ^ ch) * 16777619u;
        // The count Synthesize will make: notes one after another, layers as far as the last ends.
        std::size_t frames = 0;
        for (auto& s : segments) {
            // Rounded per segment exactly as in Synthesize; rounding the total duration could
            // differ by a sample. At 22050 Hz, notes of 0.1 s and 0.2 s give 2205 + 4410 = 6615
            // frames.
            const auto n = static_cast<std::size_t>(std::lround(s.duration * sampleRate));
            if (layered) frames = std::max(frames, static_cast<std::size_t>(std::lround(s.at * sampleRate)) + n);
            else frames += n;
        }
        clip->SetSynthesis(
            [segments, sampleRate, layered, seed](std::vector<float>& out) {
                // The generator is created inside the function and everything is captured by
                // value, so each run gives the same samples and needs none of this loop's locals.
                Lcg noise{seed};
                for (auto& s : segments)
                    Synthesize(s, sampleRate, noise, out, layered ? std::lround(s.at * sampleRate) : -1);
                // Layers add up: keep the clip itself inside full scale.
                if (layered) {
                    float peak = 0;
                    for (float v : out) peak = std::max(peak, std::abs(v));
                    // Only loud sums are scaled, so quiet clips keep their level. With a peak of
                    // 1.6, a sample of 0.8 becomes 0.5.
                    if (peak > 1.0f)
                        for (float& v : out) v /= peak;
                }
            },
            frames);
        clips[name] = std::move(clip);
    }
    return clips;
}

}  // namespace engine
