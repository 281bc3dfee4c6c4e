#pragma once
// The kit's AI pieces, used on the player character to walk it between covers:
//   AIMovement   walks the character over the navigation mesh to a point it is given;
//   AIWaypoints  follows a list of points with AIMovement and raises onPathEnd at the last one;
//   AIAim, FighterBrain, Actor  the aiming, fighting brain and identity pieces the game enables
//                and disables together with the movement (they hold no behaviour of their own
//                on the player).
#include <vector>

#include "engine/core/Engine.h"
#include "kit/Event.h"

namespace engine {
class NavMeshAgent;
}

namespace kit {

class CharacterMotor;

class AIMovement : public engine::Component {
public:
    /// Metres per second when no navigation agent is present (straight-line fallback).
    float speed = 3.5f;
    /// Within this distance of the target the movement counts as arrived, metres.
    float arriveDistance = 0.1f;

    /// Starts walking to `point` (world space). Over the navigation mesh when the object has an
    /// agent on a mesh; otherwise in a straight line (logged once).
    void MoveTo(const engine::Vec3& point);
    /// Stops and forgets the target.
    void Stop();
    bool HasTarget() const { return hasTarget_; }
    bool HasArrived() const;
    /// Standing still within the agent's radius beyond arrival distance of the target, held off
    /// it by another character the crowd keeps apart: as near as this walk will get.
    bool HeldOffTarget() const;
    const engine::Vec3& target() const { return target_; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    engine::NavMeshAgent* Agent() const;
    engine::Ref<CharacterMotor> motor_;
    engine::Vec3 target_{0};
    bool hasTarget_ = false;
    bool straightLine_ = false;
    bool warned_ = false;
};

class AIWaypoints : public engine::Component {
public:
    /// The default path (scene nodes); SetPath replaces it for one walk.
    std::vector<engine::Ref<engine::GameObject>> waypoints;

    /// Raised when the last point of the path is reached (once per walk).
    Event<> onPathEnd;
    /// Raised at every point reached, with its index.
    Event<int> onWaypointReached;

    /// Walks these world points in order from the next enabled frame on.
    void SetPath(std::vector<engine::Vec3> points);
    /// Starts the default `waypoints` path.
    void UseDefaultPath();
    bool walking() const { return walking_; }
    int currentIndex() const { return index_; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    engine::Ref<AIMovement> movement_;
    std::vector<engine::Vec3> path_;
    int index_ = 0;
    bool walking_ = false;
    bool ordered_ = false;
};

class AIAim : public engine::Component {};
class FighterBrain : public engine::Component {};

/// Identity of a character for the AI: which side it is on and whether it is alive.
class Actor : public engine::Component {
public:
    int side = 0;
    bool isAlive = true;
};

}  // namespace kit
