#include "kit/ThirdPersonInput.h"

#include "kit/CharacterMotor.h"

namespace kit {

void ThirdPersonInput::Awake() { motor_ = GetComponent<CharacterMotor>(); }

CharacterMotor* ThirdPersonInput::motor() const { return motor_.get(); }

void ThirdPersonInput::ResetPlayerToCover() {
    if (auto* m = motor_.get()) {
        m->SetAiming(false);
        m->TakeCover();
    }
}

// Control handed away mid-aim must not leave the character standing.
void ThirdPersonInput::OnDisable() {
    if (auto* m = motor_.get()) m->SetAiming(false);
}

void Describe(engine::TypeBuilder<ThirdPersonInput>& b) {
    b.Op("ResetPlayerToCover", &ThirdPersonInput::ResetPlayerToCover);
}

}  // namespace kit
