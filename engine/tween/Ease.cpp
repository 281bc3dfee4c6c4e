/*
 * Maps a tween's linear progress to eased progress by handing the clamped value to GLM's easing
 * functions, with one curve, Flash, computed in place. It holds no state, so the same curve and
 * input give the same result.
 */
#include "engine/tween/Ease.h"

#include <algorithm>
#include <cmath>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/easing.hpp>

namespace engine {

float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Endpoints are pinned: some library curves (expo, elastic) only approach them.
    if (t == 0.0f) return 0.0f;
    if (t == 1.0f) return 1.0f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::QuadIn: return glm::quadraticEaseIn(t);
        case Ease::QuadOut: return glm::quadraticEaseOut(t);
        case Ease::QuadInOut: return glm::quadraticEaseInOut(t);
        case Ease::CubicIn: return glm::cubicEaseIn(t);
        case Ease::CubicOut: return glm::cubicEaseOut(t);
        case Ease::CubicInOut: return glm::cubicEaseInOut(t);
        case Ease::SineIn: return glm::sineEaseIn(t);
        case Ease::SineOut: return glm::sineEaseOut(t);
        case Ease::SineInOut: return glm::sineEaseInOut(t);
        case Ease::ExpoIn: return glm::exponentialEaseIn(t);
        case Ease::ExpoOut: return glm::exponentialEaseOut(t);
        case Ease::ExpoInOut: return glm::exponentialEaseInOut(t);
        case Ease::BackIn: return glm::backEaseIn(t);
        case Ease::BackOut: return glm::backEaseOut(t);
        case Ease::BackInOut: return glm::backEaseInOut(t);
        case Ease::ElasticIn: return glm::elasticEaseIn(t);
        case Ease::ElasticOut: return glm::elasticEaseOut(t);
        case Ease::BounceIn: return glm::bounceEaseIn(t);
        case Ease::BounceOut: return glm::bounceEaseOut(t);
        case Ease::Flash: {
            // Four half-swings around the straight line, shrinking to nothing at the end.
            constexpr float kPi = 3.14159265358979f;
            // The sine makes two full periods over 0..1 and the factor 0.5 * (1 - t) shrinks it.
            // At t = 0.125 the sine is 1 and the result 0.5625; at t = 0.375 it is -1 and the
            // result 0.0625.
            return t + 0.5f * (1.0f - t) * std::sin(4.0f * kPi * t);
        }
    }
    // Reached only when `ease` holds a number that no enumerator has; progress then stays linear.
    return t;
}

}  // namespace engine
