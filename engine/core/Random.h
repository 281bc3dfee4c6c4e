#pragma once
// The run's one random generator. Seeded once per run so a scenario with a seed always plays
// the same; every uniform draw of the game goes through it.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) : rng_(seed) {}
    void Seed(std::uint64_t seed) { rng_.seed(seed); }

    /// Uniform float in [min, max] (both ends included, like a typical engine's float range).
    float Range(float min, float max) {
        if (max < min) std::swap(min, max);
        return min + (max - min) * Value();
    }
    /// Uniform int in [min, max) (max excluded); min when the range is empty.
    int Range(int min, int max) {
        if (max <= min) return min;
        return std::uniform_int_distribution<int>(min, max - 1)(rng_);
    }
    /// Uniform in [0, 1].
    float Value() {
        return static_cast<float>(static_cast<double>(rng_() >> 11) * (1.0 / 9007199254740991.0));
    }

private:
    std::mt19937_64 rng_;
};

}  // namespace engine
