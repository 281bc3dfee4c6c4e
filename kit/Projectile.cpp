#include "kit/Projectile.h"

namespace kit {

void Projectile::Awake() { RemoteDataFetch(); }

void Projectile::OnEnable() {
    travelled_ = 0;
    arrived_ = false;
    remote_.Enable(engine());
}

void Projectile::OnDisable() { remote_.Disable(); }

void Projectile::RemoteDataFetch() {
    ReadSloMoSwitches(engine(), ShowSloMoAfterEveryKill, ShowSloMoAfterEveryWave, ShowSloMoAfterEveryLevel);
}

void Projectile::Update() {
    if (arrived_) return;
    const float step = Speed * static_cast<float>(engine().time().deltaTime);
    transform().SetPosition(transform().position() + Direction * step);
    travelled_ += step;
    if (travelled_ >= Distance) Arrive();
}

void Projectile::Arrive() {
    arrived_ = true;
    // The bullet time ends before the hit lands: a slow motion the hit itself starts (a death,
    // the end of a wave) and controls it hides must stand, not be undone in the same frame.
    engine().SetTimeScale(1);
    ShowControls(engine(), true);
    // A target destroyed in flight is simply not hit; the time scale is restored either way.
    if (engine::GameObject* target = Target.get()) DeliverHit(*target, Hit);
    engine().Destroy(&gameObject());
}

void Describe(engine::TypeBuilder<Projectile>& b) {
    b.Field("Speed", &Projectile::Speed);
    b.Field("Distance", &Projectile::Distance);
    b.Field("Direction", &Projectile::Direction);
    b.Field("Target", &Projectile::Target);
    b.Field("Hit", &Projectile::Hit);
    b.Field("sloMo", &Projectile::sloMo);
    b.Field("ShowSloMoAfterEveryKill", &Projectile::ShowSloMoAfterEveryKill);
    b.Field("ShowSloMoAfterEveryWave", &Projectile::ShowSloMoAfterEveryWave);
    b.Field("ShowSloMoAfterEveryLevel", &Projectile::ShowSloMoAfterEveryLevel);
    b.Op("RemoteDataFetch", &Projectile::RemoteDataFetch);
}

}  // namespace kit
