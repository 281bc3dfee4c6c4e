#include "apps/host/Facilities.h"

#include <filesystem>

#include "apps/host/Host.h"
#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"
#include "game/level/DeviceFacts.h"
#include "game/level/Level.h"
#include "game/pool/PoolManager.h"
#include "kit/Kit.h"

namespace host {

void RegisterAllTypes() {
    engine::RegisterPhysicsTypes();
    engine::RegisterNavigationTypes();
    engine::RegisterAnimationTypes();
    engine::RegisterTweenTypes();
    engine::RegisterAudioTypes();
    game::RegisterPoolTypes();
    kit::RegisterKitTypes();
    game::RegisterLevelTypes();
}

bool AddFacilities(Host& host, const Scenario* scenario, std::string* error) {
    engine::Engine& e = host.engine();
    e.AddSubsystem<engine::PhysicsSystem>(e);
    engine::NavigationOptions nav;
    // Built meshes are a cache, not saved progress: they live outside the data directory.
    nav.cache.directory = (std::filesystem::temp_directory_path() / "quillmoor-navcache").string();
    auto& navigation = e.AddSubsystem<engine::NavigationSystem>(e, nav);
    // Static solid boxes (floors, walls, covers) shape the walkable mesh, so scenes need no
    // separate navigation geometry. Boxes with a body move and are left out.
    navigation.AddGeometrySource([&e](engine::NavGeometry& out) {
        for (auto* box : e.FindObjectsOfType<engine::BoxCollider>()) {
            if (box->isTrigger || !box->enabled() || box->attachedRigidbody()) continue;
            const engine::Transform& t = box->transform();
            const engine::Vec3 half = 0.5f * box->size * t.lossyScale();
            out.AddBox(t.TransformPoint(box->center), glm::abs(half), t.rotation());
        }
    });
    e.AddSubsystem<engine::AnimationSystem>(e);
    e.AddSubsystem<engine::TweenSystem>(e);
    e.AddSubsystem<engine::AudioSystem>(e);
    // Device memory and connectivity as the level reads them.
    auto& device = e.AddSubsystem<game::DeviceFacts>();
    if (scenario) device.Apply(scenario->device);
    return true;
}

bool ApplyInputStep(Host& host, const ScenarioStep& step, const std::string& where) { return false; }

}  // namespace host
