/*
 * Gives engine code a way to reach plain C++ members by text name: each type binds names to its
 * member pointers. Records do this in a static Reflect, components in a free Describe overload
 * beside the class. Wave sits in Level and Level in Everything, so describing the component leads
 * down through the nested records. RegisterTestTypes ties the component classes to their type
 * names and has to run before a test uses those names. Recorders made from a scene take their log
 * from a global, which must be set before they are created.
 */
#pragma once
// Registered component types used by the reflection and scene-file tests: one field of every
// codec kind, a nested record with a list inside, references and operations.
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "engine/core/Reflection.h"

namespace coretest {

enum class Difficulty { Easy, Normal, Hard };
// The names stand in the order of the enumerators, so a new enumerator needs its name at the same
// place.
QM_ENUM_NAMES(Difficulty, "Easy", "Normal", "Hard")

struct Wave {
    int count = 0;
    float delay = 0;
    std::vector<int> spawnPoints;
    Difficulty difficulty = Difficulty::Easy;
    static void Reflect(engine::RecordBuilder<Wave>& b) {
        b.Field("count", &Wave::count, true);
        b.Field("delay", &Wave::delay);
        b.Field("spawnPoints", &Wave::spawnPoints);
        b.Field("difficulty", &Wave::difficulty);
    }
};

// Nests one list in another: waves holds records, and each of them has its own spawnPoints.
struct Level {
    std::string title;
    std::vector<Wave> waves;
    static void Reflect(engine::RecordBuilder<Level>& b) {
        b.Field("title", &Level::title);
        b.Field("waves", &Level::waves);
    }
};

/// Health with a log of what was called on it.
class Health : public engine::Component {
public:
    int hp = 100;
    std::vector<std::string> calls;
    // Null leaves Awake silent. The operations below write to calls instead.
    CallLog* log = nullptr;

    void Awake() override {
        if (log) log->push_back(name() + ".Health.Awake");
    }
    // Adds without an upper limit and makes no entry in calls, so its effect shows in hp alone:
    // 100 healed by 25 is 125.
    void Heal(int amount) { hp += amount; }
    void Reset() { hp = 100; calls.push_back("Reset"); }
    // Takes three argument kinds in one call and joins them into one string. The cast cuts x
    // towards zero: "a", Hard and x = 2.9 give "a:Hard:2".
    void Tag(std::string text, Difficulty d, engine::Vec3 at) {
        calls.push_back(text + ":" + std::string(engine::EnumName(d)) + ":" + std::to_string(static_cast<int>(at.x)));
    }
    void Aim(engine::Ref<engine::GameObject> target) { calls.push_back(target ? "aim:" + target->name : "aim:none"); }
};
// calls and log are left out, so they stay plain test state that has no name to reach it by.
inline void Describe(engine::TypeBuilder<Health>& b) {
    b.Field("hp", &Health::hp);
    b.Op("Heal", &Health::Heal);
    b.Op("Reset", &Health::Reset);
    b.Op("Tag", &Health::Tag);
    b.Op("Aim", &Health::Aim);
}

/// Every codec kind in one component.
class Everything : public engine::Component {
public:
    bool flag = false;
    int count = 0;
    std::int64_t big = 0;
    float speed = 0;
    double precise = 0;
    std::string label;
    engine::Vec2 size{0, 0};
    engine::Vec3 offset{0, 0, 0};
    engine::Quat turn{1, 0, 0, 0};
    engine::Color tint;
    Difficulty difficulty = Difficulty::Easy;
    std::vector<std::string> names;
    Level level;
    engine::Ref<engine::GameObject> target;
    engine::Ref<Health> targetHealth;
    std::vector<engine::Ref<engine::GameObject>> waypoints;
    engine::PrefabRef spawn;
    engine::Json extra;
};
// A member added to the class stays unknown by name until it gets a line here.
inline void Describe(engine::TypeBuilder<Everything>& b) {
    b.Field("flag", &Everything::flag);
    b.Field("count", &Everything::count);
    b.Field("big", &Everything::big);
    b.Field("speed", &Everything::speed);
    b.Field("precise", &Everything::precise);
    b.Field("label", &Everything::label);
    b.Field("size", &Everything::size);
    b.Field("offset", &Everything::offset);
    b.Field("turn", &Everything::turn);
    b.Field("tint", &Everything::tint);
    b.Field("difficulty", &Everything::difficulty);
    b.Field("names", &Everything::names);
    b.Field("level", &Everything::level);
    b.Field("target", &Everything::target);
    b.Field("targetHealth", &Everything::targetHealth);
    b.Field("waypoints", &Everything::waypoints);
    b.Field("spawn", &Everything::spawn);
    b.Field("extra", &Everything::extra);
}

/// A component that cannot work without the object it follows.
class Follower : public engine::Component {
public:
    engine::Ref<engine::GameObject> leader;
    engine::Ref<Health> leaderHealth;
};
inline void Describe(engine::TypeBuilder<Follower>& b) {
    // Just this reference is marked Required; leaderHealth may be left unset.
    b.Field("leader", &Follower::leader, engine::Required);
    b.Field("leaderHealth", &Follower::leaderHealth);
}

// Read once, in the LoggedRecorder constructor, so a later change does not reach recorders that
// already exist.
inline CallLog* g_sceneLog = nullptr;  // where scene-made recorders write
class LoggedRecorder : public Recorder {
public:
    LoggedRecorder() : Recorder(g_sceneLog) {}
    std::string note;
};
inline void Describe(engine::TypeBuilder<LoggedRecorder>& b) { b.Field("note", &LoggedRecorder::note); }

// Wave and Level are missing here because they are records, reached through the level field of
// Everything.
inline void RegisterTestTypes() {
    engine::RegisterComponent<Health>("Health");
    engine::RegisterComponent<Everything>("Everything");
    engine::RegisterComponent<LoggedRecorder>("LoggedRecorder");
    engine::RegisterComponent<Follower>("Follower");
}

}  // namespace coretest
