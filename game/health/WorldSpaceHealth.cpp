/*
 * Eases up to two bars toward Health / MaxHealth every frame until the character is dead.
 * LateUpdate reads each fill back from its image, moves it by a clamped step and writes it again.
 * The second bar's fill sets isDead, after which the first bar and the text are held at zero.
 */
#include "game/health/WorldSpaceHealth.h"

#include <algorithm>
#include <cstdio>

#include "engine/ui/Ui.h"

namespace game {

namespace {
constexpr float kBarRate = 5;
constexpr float kFastBarRate = 50;

void SetText(engine::GameObject* object, const std::string& text) {
    if (!object) return;
    if (auto* t = object->GetComponent<engine::Text>()) t->text = text;
}

std::string Decimal(float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
    return buf;
}
}  // namespace

void WorldSpaceHealth::LateUpdate() {
    engine::Image* bar = HealthImage.get();
    if (isDead) {
        if (bar) bar->SetFillAmount(0);
        SetText(healthText.get(), "0");
        return;
    }
    const float unscaled = static_cast<float>(engine().time().unscaledDeltaTime);
    const float ratio = MaxHealth > 0 ? Health / MaxHealth : 0;
    if (bar) {
        newFillAmount = std::max(ratio, 0.0f);
        SetText(healthText.get(), Decimal(Health));
        currentFillAmount = bar->fillAmount;
        // The factor is capped at 1 so a long frame cannot overshoot: 0.1 s covers half the gap,
        // 0.2 s or more lands exactly on the target.
        currentFillAmount += (newFillAmount - currentFillAmount) * std::min(1.0f, std::max(0.0f, unscaled * kBarRate));
        bar->SetFillAmount(currentFillAmount);
    }
    if (engine::Image* fast = healthImageTwo.get()) {
        float fill = fast->fillAmount;
        fill += (ratio - fill) * std::min(1.0f, std::max(0.0f, unscaled * kFastBarRate));
        fast->SetFillAmount(fill);
        if (fast->fillAmount <= 0) isDead = true;
    }
}

void Describe(engine::TypeBuilder<WorldSpaceHealth>& b) {
    b.Base<kit::CharacterHealth>();
    b.Field("healthImageTwo", &WorldSpaceHealth::healthImageTwo);
}

}  // namespace game
