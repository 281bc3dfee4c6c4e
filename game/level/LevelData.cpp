#include "game/level/LevelData.h"

namespace game {

void Wave::Reflect(engine::RecordBuilder<Wave>& b) {
    b.Field("adTime", &Wave::adTime);
    b.Field("minCameraAngle", &Wave::minCameraAngle);
    b.Field("CameraAngle", &Wave::CameraAngle);
    b.Field("maxCameraAngle", &Wave::maxCameraAngle);
    b.Field("verticalCameraAngle", &Wave::verticalCameraAngle);
    b.Field("noOfEnemies", &Wave::noOfEnemies);
    b.Field("animationToPlay", &Wave::animationToPlay);
    b.Field("animationToPlayTwo", &Wave::animationToPlayTwo);
    b.Field("breakableLock", &Wave::breakableLock);
    b.Field("objsToDisable", &Wave::objsToDisable);
    b.Field("objsToEnable", &Wave::objsToEnable);
    b.Field("objsToEnableTwo", &Wave::objsToEnableTwo);
    b.Field("barrelToExplode", &Wave::barrelToExplode);
    b.Field("coverPoint", &Wave::coverPoint, engine::Required);
    b.Field("pathPoints", &Wave::pathPoints);
}

void Level::Reflect(engine::RecordBuilder<Level>& b) {
    b.Field("PlayerSpawnPoint", &Level::PlayerSpawnPoint);
    b.Field("levelObject", &Level::levelObject);
    b.Field("forceGoToMenu", &Level::forceGoToMenu);
    b.Field("isBossLevel", &Level::isBossLevel);
    b.Field("showSniperHolster", &Level::showSniperHolster);
    b.Field("hasKeys", &Level::hasKeys);
    b.Field("showMiniBossTarget", &Level::showMiniBossTarget);
    b.Field("specialWeaponLevel", &Level::specialWeaponLevel);
    b.Field("Waves", &Level::Waves);
    b.Field("wavesObject", &Level::wavesObject);
}

std::string DescribeLevelProblem(const Level& level, std::size_t index) {
    std::string name = "level " + std::to_string(index + 1);
    if (auto* root = level.levelObject.get()) name += " (\"" + root->name + "\")";
    if (!level.PlayerSpawnPoint) return name + " has no PlayerSpawnPoint";
    if (level.Waves.empty()) return name + " has an empty wave list";
    if (level.wavesObject.size() != level.Waves.size())
        return name + " has " + std::to_string(level.Waves.size()) + " waves but " +
               std::to_string(level.wavesObject.size()) + " wave roots in wavesObject";
    for (std::size_t w = 0; w < level.wavesObject.size(); ++w)
        if (!level.wavesObject[w]) return name + ": wavesObject[" + std::to_string(w) + "] is empty";
    return {};
}

}  // namespace game

namespace engine {

void FieldCodec<std::vector<game::Level>>::Read(const Json& j, std::vector<game::Level>& out, LoadContext& ctx,
                                                const std::string& path) {
    if (!j.is_array()) return ctx.Error(path, "expected an array, found " + JsonTypeName(j));
    out.clear();
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) ReadValue(j[i], out[i], ctx, path + "[" + std::to_string(i) + "]");
    // Runs after the references above are resolved (fixups run in order).
    auto* levels = &out;
    LoadContext* c = &ctx;
    ctx.fixups.push_back([levels, c, path, file = ctx.file] {
        std::string saved = c->file;
        c->file = file;
        for (std::size_t i = 0; i < levels->size(); ++i) {
            std::string problem = game::DescribeLevelProblem((*levels)[i], i);
            if (!problem.empty()) c->Error(path + "[" + std::to_string(i) + "]", problem);
        }
        c->file = saved;
    });
}

}  // namespace engine
