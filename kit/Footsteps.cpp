/*
 * Measures how far a character moves across the floor and makes a footfall for each full stride.
 * Update compares the position with the one of the frame before, adds the distance to travelled_,
 * and on a full stride plays the clip and tells CharacterEffects. OnEnable restarts the
 * measurement.
 */
#include "kit/Footsteps.h"

#include <cmath>

#include "engine/audio/Audio.h"
#include "kit/CharacterEffects.h"
#include "kit/CharacterHealth.h"
#include "kit/CharacterMotor.h"
#include "kit/Ports.h"

namespace kit {

void Footsteps::OnEnable() {
    // The next Update only records the position, so ground covered while disabled is not counted.
    tracking_ = false;
    // The first footfall comes half a stride after setting off.
    travelled_ = StepLength * 0.5f;
}

bool Footsteps::Alive() const {
    if (auto* motor = GetComponent<CharacterMotor>(); motor && !motor->isAlive) return false;
    if (auto* health = GetComponent<CharacterHealth>(); health && (health->isDead || health->Health <= 0)) return false;
    return true;
}

void Footsteps::Update() {
    const engine::Vec3 here = transform().position();
    const engine::Vec3 last = last_;
    const bool tracked = tracking_;
    // Stored before the early returns, so a teleport is not measured again next frame.
    last_ = here;
    tracking_ = true;
    const float dt = static_cast<float>(engine().time().deltaTime);
    if (!tracked || dt <= 0 || StepLength <= 0) return;
    const float moved = glm::length(engine::Vec2(here.x - last.x, here.z - last.z));
    if (moved > kMaxStepPerFrame || moved / dt < MinSpeed || !Alive()) return;
    travelled_ += moved;
    if (travelled_ < StepLength) return;
    // Keeps the remainder: 0.9 m with a 0.8 m stride carries 0.1 m over.
    travelled_ = std::fmod(travelled_, StepLength);
    ++steps_;
    if (auto* audio = engine().Get<engine::AudioSystem>())
        audio->PlayOneShotAt(Clip, here, Volume * SfxVolume(engine()), gameObject().name);
    if (auto* effects = GetComponent<CharacterEffects>()) effects->OnFootstep();
}

void Describe(engine::TypeBuilder<Footsteps>& b) {
    b.Field("StepLength", &Footsteps::StepLength);
    b.Field("MinSpeed", &Footsteps::MinSpeed);
    b.Field("Clip", &Footsteps::Clip);
    b.Field("Volume", &Footsteps::Volume);
}

}  // namespace kit
