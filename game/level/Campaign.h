#pragma once
// The campaign description: levels written in a short form (content/campaign/, docs/campaign.md)
// and turned into the level scene's objects and `Level`/`Wave` records when the scene is read,
// so they load, play and are checked exactly like levels written out in the scene file.
#include <map>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/SceneFile.h"

namespace game {

// Also the level scene's build filter: every level's root is marked with its level
// (LevelPart), and only the level the stored progress picks (LevelToPlay) is built at a load.
class CampaignSource : public engine::Subsystem, public engine::SceneSourcePort, public engine::SceneBuildFilter {
public:
    /// `indexFile` is relative to the content directory; a content directory without it has no
    /// campaign levels (only the written ones).
    explicit CampaignSource(engine::Engine& engine, std::string indexFile = "campaign/campaign.json");

    void Expand(const std::string& sceneFile, engine::Json& objects, std::vector<std::string>& errors) override;
    bool BuildPart(const std::string& sceneFile, const std::string& part) override;

private:
    // What picks the played level of a level scene, read from its EnemyManager when expanded.
    struct LevelScene {
        bool isTestLevel = false;
        int testLevelNumber = 1;
        int levelCount = 0;
    };
    engine::Engine& engine_;
    std::string indexFile_;
    std::map<std::string, LevelScene> levelScenes_;  // by scene file
};

/// Adds the campaign source to `engine` and provides it as the engine's scene source.
CampaignSource& AddCampaignSource(engine::Engine& engine);

}  // namespace game
