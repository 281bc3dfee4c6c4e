/*
 * Lets the player be hurt only while exposed, which means aiming with at least damageAfterCover
 * seconds counted in inCoverTime. LateUpdate works this out anew each frame and writes it to
 * invulnerable, IsTakingDamage and IsRegisteringHits, so values set elsewhere last only until
 * then. Start keeps the player invulnerable before the first such frame, and RemoteDataFetch can
 * replace the health and the alert time.
 */
#include "game/health/PlayerHealth.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/ui/Ui.h"
#include "game/level/EnemyManager.h"
#include "kit/CharacterMotor.h"

namespace game {

namespace {
void SetShown(engine::GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}
}  // namespace

void PlayerHealth::RemoteDataFetch() {
    using QuillmoorMonetization::RemoteReader;
    float health = MaxHealth;
    if (RemoteReader::ReadFloat("PlayerHealth", health)) {
        if (isDead) {
            // A fetch that arrives after the player died does not bring them back.
            MaxHealth = health > 0 ? health : MaxHealth;
        } else if (health > 0) {
            // A living player is also refilled: at 40 of 100, a remote 150 gives 150 of 150.
            Health = MaxHealth = health;
            ReportChange();
        } else {
            engine::Log::Warning("PlayerHealth: remote \"PlayerHealth\" is " + std::to_string(health) +
                                 "; keeping " + std::to_string(MaxHealth));
        }
    }
    float alertTimer = damageAfterCover;
    if (RemoteReader::ReadFloat("AlertTimer", alertTimer)) {
        // Zero is accepted and means exposed as soon as the player aims.
        if (alertTimer >= 0) damageAfterCover = alertTimer;
        else engine::Log::Warning("PlayerHealth: remote \"AlertTimer\" is negative; keeping " +
                                  std::to_string(damageAfterCover));
    }
    RemoteReader::ReadBool("ResetAlertTimeAfterExposed", resetAlertTimeAfterExposed);
}

void PlayerHealth::Start() {
    RemoteDataFetch();
    SetShown(targetImage.get(), false);
    SetShown(lvlImage.get(), false);
    // Not yet aiming: not exposed, until the first frame's rule says otherwise.
    IsTakingDamage = IsRegisteringHits = false;
    invulnerable = true;
}

void PlayerHealth::OnEnable() { remote_.Enable(); }
void PlayerHealth::OnDisable() { remote_.Disable(); }

bool PlayerHealth::IsAiming() const {
    const kit::CharacterMotor* m = motor();
    return m && m->IsAiming;
}

void PlayerHealth::OnDamage(engine::Vec3 attackerPosition) {
    if (!isDead) kit::CharacterHealth::OnDamage(attackerPosition);
}

void PlayerHealth::LateUpdate() {
    if (!isDead)
        if (auto* image = HealthImage.get()) image->SetFillAmount(MaxHealth > 0 ? Health / MaxHealth : 0);
    const bool aiming = IsAiming();
    if (aiming) {
        if (auto* a = alert.get()) a->gameObject().SetActive(true);
        SetShown(targetImage.get(), false);
        SetShown(lvlImage.get(), false);
        // Despite its name, this counts seconds spent aiming, not in cover.
        inCoverTime += static_cast<float>(engine().time().deltaTime);
    } else {
        // With the reset off, aiming time adds up across covers: for an alert time of 3 s, aiming
        // 2 s, hiding and aiming 1 s more exposes the player. With it on, the second aim needs the
        // full 3 s.
        if (resetAlertTimeAfterExposed) inCoverTime = 0;
        if (auto* a = alert.get()) a->gameObject().SetActive(false);
        // Without a manager or a current level this counts as no boss level, so both images show.
        const EnemyManager* em = EnemyManager::Instance;
        const Level* level = em ? em->CurrentLevel() : nullptr;
        const bool boss = level && level->isBossLevel;
        SetShown(targetImage.get(), !boss);
        SetShown(lvlImage.get(), !boss);
    }
    // An alert time of 0 means exposed at once: the meter is full.
    const float fill = damageAfterCover > 0 ? inCoverTime / damageAfterCover : 1.0f;
    if (auto* f = alertFill.get()) f->SetFillAmount(fill);
    // Both conditions are needed: inCoverTime may stay full in cover, and dropping the aim must
    // end the exposure in the same frame.
    const bool exposed = inCoverTime >= damageAfterCover && aiming;
    IsTakingDamage = IsRegisteringHits = exposed;
    invulnerable = !exposed;
}

void Describe(engine::TypeBuilder<PlayerHealth>& b) {
    b.Base<kit::CharacterHealth>();
    b.Field("resetAlertTimeAfterExposed", &PlayerHealth::resetAlertTimeAfterExposed);
    b.Field("invulnerable", &PlayerHealth::invulnerable);
    b.Field("inCoverTime", &PlayerHealth::inCoverTime);
    b.Field("damageAfterCover", &PlayerHealth::damageAfterCover);
    b.Field("alertFill", &PlayerHealth::alertFill);
    b.Field("alert", &PlayerHealth::alert);
    b.Field("targetImage", &PlayerHealth::targetImage);
    b.Field("lvlImage", &PlayerHealth::lvlImage);
    b.Field("currentLevel", &PlayerHealth::currentLevel);
    b.Op("RemoteDataFetch", &PlayerHealth::RemoteDataFetch);
    b.Op("OnDamage", &PlayerHealth::OnDamage);
}

}  // namespace game
