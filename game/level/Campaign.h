#pragma once
// The campaign description: levels written in a short form (content/campaign/, docs/campaign.md)
// and turned into the level scene's objects and `Level`/`Wave` records when the scene is read,
// so they load, play and are checked exactly like levels written out in the scene file.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/SceneFile.h"

namespace game {

class CampaignSource : public engine::Subsystem, public engine::SceneSourcePort {
public:
    /// `indexFile` is relative to the content directory; a content directory without it has no
    /// campaign levels (only the written ones).
    explicit CampaignSource(engine::Engine& engine, std::string indexFile = "campaign/campaign.json");

    void Expand(const std::string& sceneFile, engine::Json& objects, std::vector<std::string>& errors) override;

private:
    engine::Engine& engine_;
    std::string indexFile_;
};

/// Adds the campaign source to `engine` and provides it as the engine's scene source.
CampaignSource& AddCampaignSource(engine::Engine& engine);

}  // namespace game
