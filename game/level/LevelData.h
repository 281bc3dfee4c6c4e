#pragma once
// The level records of the level scene: every level of the game, in play order, with its waves
// and scene objects. Read by the wave flow, the guns, the camera, the enemies and the props.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace game {

using engine::GameObject;
using engine::Ref;

struct Wave {
    /// Seconds after the wave starts at which the ad-coming panel appears; negative: no ad.
    int adTime = -1;
    float minCameraAngle = 0;
    int CameraAngle = 0;
    float maxCameraAngle = 0;
    float verticalCameraAngle = 0;
    /// Kills needed to clear the wave; counted down in place during play.
    int noOfEnemies = 0;
    std::string animationToPlay;
    std::string animationToPlayTwo;
    Ref<GameObject> breakableLock;
    Ref<GameObject> objsToDisable;
    Ref<GameObject> objsToEnable;
    Ref<GameObject> objsToEnableTwo;
    /// An explosive prop detonated at wave start.
    Ref<GameObject> barrelToExplode;
    /// Where the player takes cover for this wave, and the points walked on the way there.
    Ref<GameObject> coverPoint;  // required: where the player walks to and takes cover
    std::vector<Ref<GameObject>> pathPoints;

    static void Reflect(engine::RecordBuilder<Wave>& b);
};

struct Level {
    Ref<GameObject> PlayerSpawnPoint;
    Ref<GameObject> levelObject;
    bool forceGoToMenu = false;
    bool isBossLevel = false;
    bool showSniperHolster = false;
    bool hasKeys = false;
    bool showMiniBossTarget = false;
    bool specialWeaponLevel = false;
    std::vector<Wave> Waves;
    std::vector<Ref<GameObject>> wavesObject;

    static void Reflect(engine::RecordBuilder<Level>& b);
};

/// The ad-coming panel.
struct AdMsgPanel {
    Ref<engine::Image> AdPanel;
    Ref<engine::Image> Fillbar;

    static void Reflect(engine::RecordBuilder<AdMsgPanel>& b) {
        b.Field("AdPanel", &AdMsgPanel::AdPanel);
        b.Field("Fillbar", &AdMsgPanel::Fillbar);
    }
};

/// The mark the level scene's objects of level `index` (zero-based) carry: only the level
/// being played is built when the scene loads (the others on request, see Engine::BuildPart).
std::string LevelPart(std::size_t index);
/// The level index a mark of LevelPart names, or -1 for any other mark.
int LevelOfPart(const std::string& part);

/// The level a level scene plays (zero-based), from the same facts EnemyManager::Awake acts on:
/// a test level is played as set; otherwise the stored "UnlockedLevels", where a value outside
/// the list of `levelCount` levels starts over at the first level (a finished playthrough's
/// wrap-around, or a damaged value). Reads only; Awake stores the repaired value.
int LevelToPlay(engine::Engine& engine, bool isTestLevel, int testLevelNumber, int levelCount);

/// What is wrong with level `index` of a list ("" when nothing): a missing spawn point, no
/// waves, or a wave root count that differs from the waves.
std::string DescribeLevelProblem(const Level& level, std::size_t index);

}  // namespace game

namespace engine {

/// The level list validates itself once its references are resolved, so a broken level stops
/// the scene from loading with an error naming the level.
template <>
struct FieldCodec<std::vector<game::Level>> {
    static std::string Name() { return "array of level"; }
    static void Read(const Json& j, std::vector<game::Level>& out, LoadContext& ctx, const std::string& path);
    static Json Write(const std::vector<game::Level>& v) {
        Json a = Json::array();
        for (auto& e : v) a.push_back(WriteValue(e));
        return a;
    }
};

}  // namespace engine
