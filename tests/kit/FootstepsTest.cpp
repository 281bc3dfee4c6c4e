// Footfalls: one per stride of ground covered (the first half a stride after setting off), none
// for creeping, turning on the spot, a teleport or a dead character; each one traced as a sound
// at the stored effects volume and shown as the character's "FootSteps" effect.
#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "kit/CharacterEffects.h"
#include "kit/CharacterHealth.h"
#include "kit/Footsteps.h"
#include "kit/Kit.h"
#include "kit/Ports.h"

namespace {

using engine::Vec3;

constexpr double kFrame = 1.0 / 60;

struct Settings : kit::SettingsPort, kit::EffectPort {
    std::vector<std::string> effects;
    bool HapticsOn() const override { return false; }
    int UnlockedLevels() const override { return 0; }
    float SfxVolume() const override { return 0.5f; }
    void SpawnEffect(const std::string& tag, const Vec3&, float) override { effects.push_back(tag); }
};

TEST(Footsteps, OneFootfallPerStrideOfGroundCovered) {
    struct Case {
        const char* what;
        float speed;     // metres per second along +x
        double seconds;  // of walking
        bool dead = false;
        bool teleport = false;
        int steps;
    };
    // StepLength 0.8: footfalls at 0.4, 1.2, 2.0, 2.8 and 3.6 m of a 4 m walk.
    const Case cases[] = {
        {"walking 4 m", 2, 2, false, false, 5},
        {"running the same 4 m", 4, 1, false, false, 5},
        {"creeping below the least speed", 0.3f, 5, false, false, 0},
        {"turning on the spot", 0, 2, false, false, 0},
        {"dead and carried along", 2, 2, true, false, 0},
        {"teleported 10 m", 0, 0.5, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Log::SetConsole(false);
        kit::RegisterKitTypes();
        engine::Engine e{{.contentDir = QM_CONTENT_DIR}};
        e.trace().KeepInMemory(true);
        e.AddSubsystem<engine::AudioSystem>(e);
        Settings settings;
        e.Provide<kit::SettingsPort>(&settings);
        e.Provide<kit::EffectPort>(&settings);
        engine::GameObject* player = e.CreateObject("Player");
        auto* health = player->AddComponent<kit::CharacterHealth>();
        player->AddComponent<kit::CharacterEffects>();  // brings its Footsteps
        auto* steps = player->GetComponent<kit::Footsteps>();
        ASSERT_TRUE(steps);
        if (c.dead) health->isDead = true;
        e.Tick(kFrame);
        if (c.teleport) player->transform().SetLocalPosition(player->transform().localPosition() + Vec3(10, 0, 0));
        const int frames = static_cast<int>(c.seconds / kFrame + 0.5);
        for (int i = 0; i < frames; ++i) {
            player->transform().SetLocalPosition(player->transform().localPosition() + Vec3(c.speed * static_cast<float>(kFrame), 0, 0));
            player->transform().SetEulerAngles({0, static_cast<float>(i) * 3, 0});
            e.Tick(kFrame);
        }
        EXPECT_EQ(steps->steps(), c.steps);
        int sounds = 0;
        for (auto& r : e.trace().Records()) {
            if (r.value("kind", "") != "sound") continue;
            ++sounds;
            EXPECT_EQ(r["clip"], "footstep");
            EXPECT_EQ(r["source"], "Player");
            EXPECT_FLOAT_EQ(r["volume"].get<float>(), 0.45f * 0.5f);
        }
        EXPECT_EQ(sounds, c.steps);
        EXPECT_EQ(std::count(settings.effects.begin(), settings.effects.end(), "FootSteps"), c.steps);
        e.Withdraw<kit::SettingsPort>(&settings);
        e.Withdraw<kit::EffectPort>(&settings);
    }
}

}  // namespace
