/*
 * Connects the host to the engine's subsystems, the game's component types and the simulated
 * outside services. RegisterAllTypes fills the type tables and takes no engine; AddFacilities then
 * adds subsystems to the host's engine, letting a scenario set the device, remote and ads data;
 * ApplyInput later looks those subsystems up and feeds them one input at a time. A set-up problem
 * stops AddFacilities at once with the reason in *error, whereas ApplyInput logs a wrong name and
 * carries on.
 */
#include "apps/host/Facilities.h"

#include <filesystem>

#include "apps/host/Host.h"
#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Ui.h"
#include "game/aiming/Aiming.h"
#include "game/bullettime/BulletTime.h"
#include "game/enemies/Enemies.h"
#include "game/health/HealthTypes.h"
#include "game/keys/KeyDestroy.h"
#include "game/level/Campaign.h"
#include "game/level/Level.h"
#include "game/menus/Menus.h"
#include "game/pool/PoolManager.h"
#include "game/props/Props.h"
#include "game/progression/ProgressionManager.h"
#include "game/tutorial/TutorialManager.h"
#include "game/ui/InterfaceUtilities.h"
#include "monetization/EventsTracking/EventsTracker.h"
#include "monetization/RemoteData.h"
#include "services/AdServices.h"
#include "services/GameAnalytics.h"
#include "services/OutsideServices.h"
#include "kit/Kit.h"

namespace host {

// Host::Setup calls this before it checks the scenario's calls or loads a scene, as both go by
// component type name.
void RegisterAllTypes() {
    engine::RegisterPhysicsTypes();
    engine::RegisterNavigationTypes();
    engine::RegisterAnimationTypes();
    engine::RegisterTweenTypes();
    engine::RegisterAudioTypes();
    engine::RegisterDeviceTypes();
    engine::RegisterInputTypes();
    engine::RegisterUiTypes();
    engine::RegisterRenderTypes();
    RegisterRemoteDataTypes();
    game::RegisterPoolTypes();
    kit::RegisterKitTypes();
    game::RegisterLevelTypes();
    game::RegisterAimingTypes();
    game::RegisterTutorialTypes();
    game::RegisterHealthTypes();
    game::RegisterEnemyTypes();
    game::RegisterBulletTimeTypes();
    game::RegisterPropTypes();
    game::RegisterProgressionTypes();
    game::RegisterKeyTypes();
    game::RegisterInterfaceTypes();
    game::RegisterMenuTypes();
}

// The error pointer must not be null, but the scenario may be: settings then come from an empty
// Json or the subsystem's defaults. Subsystems added before a failure stay in the engine, which is
// discarded with the host.
bool AddFacilities(Host& host, const Scenario* scenario, std::string* error) {
    engine::Engine& e = host.engine();
    auto& services = e.AddSubsystem<engine::DeviceServices>(e);
    if (scenario && scenario->device.is_object()) {
        std::string problem;
        if (!services.info().FromJson(scenario->device, &problem)) {
            *error = scenario->file + ": " + problem;
            return false;
        }
    }
    std::string serviceProblem;
    auto outside = services::ServiceScenario::FromJson(scenario ? scenario->remote : engine::Json(),
                                                       scenario ? scenario->device : engine::Json(), &serviceProblem);
    if (!outside) {
        *error = (scenario ? scenario->file + ": " : std::string()) + serviceProblem;
        return false;
    }
    e.AddSubsystem<services::OutsideServices>(e, std::move(*outside));
    e.AddSubsystem<services::GameAnalytics>(e);
    std::string adProblem;
    auto ads = services::AdScenario::FromJson(scenario ? scenario->ads : engine::Json(), &adProblem);
    if (!ads) {
        *error = (scenario ? scenario->file + ": " : std::string()) + adProblem;
        return false;
    }
    e.AddSubsystem<services::AdServices>(e, std::move(*ads));
    e.AddSubsystem<QuillmoorMonetization::EventsTracking::SceneLoadClock>(e);
    e.AddSubsystem<engine::Input>(e);
    e.AddSubsystem<engine::UiSystem>(e);
    e.AddSubsystem<engine::PhysicsSystem>(e);
    engine::NavigationOptions nav;
    // Built meshes are a cache, not saved progress: they live outside the data directory.
    nav.cache.directory = (std::filesystem::temp_directory_path() / "quillmoor-navcache").string();
    auto& navigation = e.AddSubsystem<engine::NavigationSystem>(e, nav);
    // Static solid boxes (floors, walls, covers) shape the walkable mesh, so scenes need no
    // separate navigation geometry. Boxes with a body move and are left out.
    navigation.AddGeometrySource([&e](engine::NavGeometry& out) {
        // The boxes are looked up afresh at each call, so the geometry follows the objects that
        // exist at that moment.
        for (auto* box : e.FindObjectsOfType<engine::BoxCollider>()) {
            if (box->isTrigger || !box->enabled() || box->attachedRigidbody()) continue;
            const engine::Transform& t = box->transform();
            // Half extents in world units, before rotation: size (2, 1, 4) under scale (3, 1, -1)
            // gives (3, 0.5, -2). A mirrored scale makes a component negative, so glm::abs turns
            // this into (3, 0.5, 2) before the box is added.
            const engine::Vec3 half = 0.5f * box->size * t.lossyScale();
            out.AddBox(t.TransformPoint(box->center), glm::abs(half), t.rotation());
        }
    });
    e.AddSubsystem<engine::AnimationSystem>(e);
    e.AddSubsystem<engine::TweenSystem>(e);
    engine::AddRenderSubsystems(e);
    e.AddSubsystem<engine::AudioSystem>(e);
    // Levels written in the short campaign form become scene objects as the level scene is read.
    game::AddCampaignSource(e);
    // A wave's barrel is set off through the level's prop port.
    e.Provide<game::PropPort>(&e.AddSubsystem<game::PropDetonator>());
    return true;
}

// A true result means the kind was handled, not that it had an effect: a tap that Click refuses is
// logged and still gives true. On false, Host::ApplyInput logs the input as unsupported. Only
// "input" and "id" have defaults, so the other fields a kind reads must be present and of the
// right type.
bool ApplyInput(Host& host, const nlohmann::json& in, const std::string& where) {
    engine::Engine& e = host.engine();
    auto* input = e.Get<engine::Input>();
    const std::string kind = in.value("input", "");
    if (kind == "tap") {
        auto* ui = e.Get<engine::UiSystem>();
        if (!ui) return false;
        if (auto problem = ui->Click(in["name"].get<std::string>())) engine::Log::Error(where + ": " + *problem);
        return true;
    }
    if (kind == "screen") {
        const engine::Vec2 size(in["w"].get<float>(), in["h"].get<float>());
        if (auto* device = e.Get<engine::DeviceServices>()) {
            // Device info, UI and input get the same size here, so the three stay in agreement.
            // The device takes whole numbers: 1080.6 is cut to 1080, while the other two get the
            // float.
            device->info().screenWidth = static_cast<int>(size.x);
            device->info().screenHeight = static_cast<int>(size.y);
        }
        if (auto* ui = e.Get<engine::UiSystem>()) ui->SetScreenSize(size);
        if (input) input->SetScreenSize(size);
        return true;
    }
    if (kind == "overlay_close") {
        if (auto* device = e.Get<engine::DeviceServices>()) device->CloseFullScreenOverlay();
        return true;
    }
    // The kinds above work without the Input subsystem; those below need it, so this test stands
    // between them.
    if (!input) return false;
    if (kind == "press" || kind == "release") {
        const std::string name = in["name"].get<std::string>();
        bool known = kind == "press" ? input->Press(name) : input->Release(name);
        if (!known) engine::Log::Warning(where + ": \"" + name + "\" is not a button of the touch controls");
        return true;
    }
    if (kind == "touch") {
        auto phase = engine::ParseTouchPhase(in["phase"].get<std::string>());
        // An unknown phase name is passed on as Canceled, and a touch with no id counts as id 0.
        input->InjectTouch(in.value("id", 0), phase.value_or(engine::TouchPhase::Canceled), in["x"].get<float>(),
                           in["y"].get<float>());
        return true;
    }
    if (kind == "key") {
        input->InjectKey(in["name"].get<std::string>(), in["down"].get<bool>());
        return true;
    }
    if (kind == "mouse_move") {
        input->InjectMouseMove(in["x"].get<float>(), in["y"].get<float>());
        return true;
    }
    if (kind == "mouse_button") {
        input->InjectMouseButton(in["button"].get<int>(), in["down"].get<bool>());
        return true;
    }
    return false;
}

}  // namespace host
