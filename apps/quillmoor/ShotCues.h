#pragma once
// What makes the player's shots readable on the desktop: a hit marker on the crosshair when a
// shot of the player lands on an enemy, a "HEADSHOT" banner on a killing headshot, a short
// view kick (recoil) on every shot, and the player's health bar and ammunition (or "RELOADING") while the level's interface
// shows. The cues follow the game through its trace (the hit records and the headshot sound),
// the player's gun and that interface; they change nothing in the game.
#include <string>

#include "engine/core/Engine.h"
#include "engine/render/gl/Canvas2D.h"

namespace desktop {

class ShotCues {
public:
    ShotCues() = default;
    ShotCues(const ShotCues&) = delete;
    ShotCues& operator=(const ShotCues&) = delete;
    ~ShotCues() { Detach(); }

    /// Starts listening to the engine's trace; Detach (or destruction) stops before the engine goes.
    void Attach(engine::Engine& engine);
    void Detach();

    /// Reads the player's gun once per drawn frame; `now` is real seconds.
    void Update(engine::Engine& engine, double now);
    /// Degrees the view is pitched up by the recoil now.
    float viewKick(double now) const;
    void Paint(engine::Canvas2D& canvas, engine::Vec2 screen, double now) const;

    /// The player's name as hits carry it (the object tagged "Player").
    static constexpr const char* kPlayerName = "Player";

private:
    engine::Engine* engine_ = nullptr;
    int listener_ = 0;
    double hitAt_ = -1e9, headshotAt_ = -1e9, kickAt_ = -1e9;
    double now_ = 0;
    int lastShots_ = -1;
    const void* lastGun_ = nullptr;
    // The player's state for the status block, read in Update.
    bool hasPlayer_ = false;
    bool hudShown_ = true;
    float health_ = 0, maxHealth_ = 0;
    int loaded_ = 0, magazine_ = 0;
    bool reloading_ = false;
};

}  // namespace desktop
