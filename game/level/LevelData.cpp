/*
 * Loads the wave and level records by field name, converts between a level index and its part
 * mark, picks the level to play and checks the loaded list. Reading a list has two stages: the
 * elements are filled at once, while the check is queued as a fixup because it looks at references
 * that are still unresolved during reading. DescribeLevelProblem does the checking for one level
 * and returns text, which the fixup reports against the file the list came from.
 */
#include "game/level/LevelData.h"

#include <charconv>

#include "game/progression/StoredKeys.h"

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
    // The one wave field marked Required.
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

namespace {
constexpr std::string_view kLevelPart = "level ";
}

// The number is the zero-based index, so index 4 gives "level 4", while DescribeLevelProblem calls
// the same level "level 5".
std::string LevelPart(std::size_t index) { return std::string(kLevelPart) + std::to_string(index); }

int LevelOfPart(const std::string& part) {
    // The mark must be longer than the prefix, so "level " without a number gives -1.
    if (part.size() <= kLevelPart.size() || part.compare(0, kLevelPart.size(), kLevelPart) != 0) return -1;
    int index = -1;
    const char* first = part.data() + kLevelPart.size();
    const char* last = part.data() + part.size();
    auto [end, ec] = std::from_chars(first, last, index);
    // All of the text after the prefix must be a number that fits an int: "level 12" gives 12,
    // while "level 12b" stops early and "level -2" is negative, so both give -1.
    return ec == std::errc() && end == last && index >= 0 ? index : -1;
}

int LevelToPlay(engine::Engine& engine, bool isTestLevel, int testLevelNumber, int levelCount) {
    // The test setting counts from one: 3 gives index 2. Stored progress is not read in this case.
    if (isTestLevel) return testLevelNumber - 1;
    // With 10 levels, a stored 9 is played as it is and a stored 10 starts over at 0. With a count
    // of zero there is no range to test against, and the stored value is returned unchanged.
    const int stored = StoredKeys::Get(engine, StoredKeys::UnlockedLevels);
    // RepairStoredLevel's outcome: both repairs start at the first level.
    if (levelCount > 0 && (stored < 0 || stored >= levelCount)) return 0;
    return stored;
}

// Returns the first problem found, so a level with several shows the next one after the first is
// cured.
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
    // Creates all elements before reading the first, so none of them moves in memory while later
    // ones are read.
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) ReadValue(j[i], out[i], ctx, path + "[" + std::to_string(i) + "]");
    // Each level's root by its reference text: a level whose objects were left unbuilt on
    // purpose has nothing to check yet (EnemyManager checks it when it builds it).
    std::vector<std::string> roots(j.size());
    for (std::size_t i = 0; i < j.size(); ++i)
        if (j[i].is_object())
            if (auto root = j[i].find("levelObject"); root != j[i].end() && root->is_string()) roots[i] = root->get<std::string>();
    // Runs after the references above are resolved (fixups run in order).
    auto* levels = &out;
    LoadContext* c = &ctx;
    // The list and the context are held by pointer, so both must stay in place until the fixups
    // have run. The path, file name and root texts are copied because the locals are gone by then.
    ctx.fixups.push_back([levels, c, path, file = ctx.file, roots = std::move(roots)] {
        std::string saved = c->file;
        // By now the context may be on another file; the list's own file is set for the error
        // messages and the earlier one is put back afterwards.
        c->file = file;
        for (std::size_t i = 0; i < levels->size(); ++i) {
            // Skips a level only when its root is unresolved, the data did name one, and the
            // context confirms that this root was left unbuilt. A level with no root text is still
            // checked.
            if (!(*levels)[i].levelObject && !roots[i].empty() && c->unbuilt && c->unbuilt(roots[i])) continue;
            std::string problem = game::DescribeLevelProblem((*levels)[i], i);
            if (!problem.empty()) c->Error(path + "[" + std::to_string(i) + "]", problem);
        }
        c->file = saved;
    });
}

}  // namespace engine
