#pragma once
// The gun under the kit's older name.
#include "kit/BaseGun.h"

namespace kit {
using Gun = BaseGun;
}  // namespace kit
