#pragma once
// Footfalls of a character moving over the ground (the player walking between covers, an enemy
// running): every `StepLength` metres of horizontal travel it plays `Clip` once at the stored
// effects volume × `Volume` and tells the character's CharacterEffects (its "FootSteps"
// effect). Movement slower than `MinSpeed`, a jump of more than kMaxStepPerFrame in one frame
// (a teleport) and a dead character make no footfalls. Distances are metres, speeds metres per
// second of game time.
#include <string>

#include "engine/core/Engine.h"

namespace kit {

class Footsteps : public engine::Component {
public:
    /// Metres of ground covered between two footfalls.
    float StepLength = 0.8f;
    /// Slower horizontal movement (turning on the spot, rising to aim) makes no footfalls.
    float MinSpeed = 0.6f;
    /// Clip name from the clips file.
    std::string Clip = "footstep";
    /// Volume scale over the stored effects volume.
    float Volume = 0.45f;
    static constexpr float kMaxStepPerFrame = 2.0f;

    /// Footfalls so far.
    int steps() const { return steps_; }

    void OnEnable() override;
    void Update() override;

private:
    bool Alive() const;
    engine::Vec3 last_{0};
    bool tracking_ = false;
    float travelled_ = 0;
    int steps_ = 0;
};

void Describe(engine::TypeBuilder<Footsteps>& b);

}  // namespace kit
