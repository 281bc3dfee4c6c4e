#pragma once
// Easing curves: f(0) = 0 and f(1) = 1 for every curve; Back, Elastic and Flash leave 0..1 on
// the way.
#include "engine/core/Reflection.h"

namespace engine {

enum class Ease {
    Linear,
    QuadIn, QuadOut, QuadInOut,
    CubicIn, CubicOut, CubicInOut,
    SineIn, SineOut, SineInOut,
    ExpoIn, ExpoOut, ExpoInOut,
    BackIn, BackOut, BackInOut,
    ElasticIn, ElasticOut,
    BounceIn, BounceOut,
    /// A blink: the value flickers across the straight line with shrinking swings.
    Flash,
};
QM_ENUM_NAMES(Ease, "Linear", "QuadIn", "QuadOut", "QuadInOut", "CubicIn", "CubicOut", "CubicInOut", "SineIn",
              "SineOut", "SineInOut", "ExpoIn", "ExpoOut", "ExpoInOut", "BackIn", "BackOut", "BackInOut",
              "ElasticIn", "ElasticOut", "BounceIn", "BounceOut", "Flash")

/// The eased value of progress `t`, clamped to 0..1 first.
float Evaluate(Ease ease, float t);

}  // namespace engine
