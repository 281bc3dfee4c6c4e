#pragma once
// The body part under the kit's older name.
#include "kit/BodyPartHealth.h"

namespace kit {
using BodyPart = BodyPartHealth;
}  // namespace kit
