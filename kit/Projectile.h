#pragma once
// The visible bullet's flight: it moves along `Direction` at `Speed` and, once it has covered
// `Distance`, sets the time scale back to 1 and shows the control canvases again (the bullet
// camera may have changed both), then delivers its stored hit to `Target` (when that still
// exists), so whatever the hit starts (a death's slow motion) outlasts the bullet, and destroys
// itself.
#include "engine/core/Engine.h"
#include "kit/Hit.h"
#include "kit/Ports.h"

namespace kit {

class Projectile : public engine::Component {
public:
    float Speed = 10;
    float Distance = 1;
    engine::Vec3 Direction{0};
    engine::Ref<engine::GameObject> Target;
    kit::Hit Hit;
    /// The bullet camera's animator object (scene data; the flight does not drive it).
    engine::Ref<engine::GameObject> sloMo;
    bool ShowSloMoAfterEveryKill = false;
    bool ShowSloMoAfterEveryWave = false;
    bool ShowSloMoAfterEveryLevel = false;

    float distanceTravelled() const { return travelled_; }
    bool arrived() const { return arrived_; }

    void RemoteDataFetch();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Arrive();
    FetchSubscription remote_{[this] { RemoteDataFetch(); }};
    float travelled_ = 0;
    bool arrived_ = false;
};

void Describe(engine::TypeBuilder<Projectile>& b);

}  // namespace kit
