#pragma once
// Small scene helpers: a loader that opens a scene once its own scene has started (the minimal
// scene 0), and a cut-scene timeline that ends the opening cut scene after its length.
#include <string>

#include "engine/core/Engine.h"

namespace game {

class LevelSceneLoader : public engine::Component {
public:
    std::string sceneName = "Level";
    /// Real seconds to wait before loading.
    float delay = 0;

    void Start() override;

private:
    engine::Task LoadLater();
};

class CutSceneTimeline : public engine::Component {
public:
    /// Length of the cut scene, game seconds; at its end GameManager.StartGame is called.
    float duration = 3;

    void OnEnable() override;

private:
    engine::Task Play();
};

/// Calls a registered operation of a component on `target` a while after being enabled: stands
/// in for screens whose own behaviour is not built yet (a panel that continues by itself).
class TimedCall : public engine::Component {
public:
    /// The object holding the component; empty: the first such component in the scene (for
    /// panels created as copies at run time, whose scene references do not carry over).
    engine::Ref<engine::GameObject> target;
    /// "Type.Operation", for example "EnemyManager.LevelComplete".
    std::string call;
    engine::Json args = engine::Json::array();
    /// Game seconds after enabling.
    float delay = 1;

    void OnEnable() override;

private:
    engine::Task Run();
};

void Describe(engine::TypeBuilder<LevelSceneLoader>& b);
void Describe(engine::TypeBuilder<CutSceneTimeline>& b);
void Describe(engine::TypeBuilder<TimedCall>& b);

}  // namespace game
