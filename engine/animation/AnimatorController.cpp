/*
 * Turns a controller's JSON into an AnimatorControllerDef in which states and parameters are
 * referred to by index, or into a list of messages and no definition. The small readers report
 * into one shared list through Problems and return whether they stored a value, so Parse carries
 * on after a mistake and one run can show several. Sections are read in order of dependence: the
 * rig before the states, and parameters and states before the transitions that name them. Whether
 * a definition comes back is decided at the end by comparing the message count with the one at the
 * start.
 */
#include "engine/animation/AnimatorController.h"

#include <algorithm>
#include <initializer_list>

namespace engine {

namespace {

// Collects problems as "file: path: message" so a designer can go straight to the spot.
struct Problems {
    // Both members are references, so a Problems must not outlive the file name and the message
    // list it was built from.
    const std::string& file;
    std::vector<std::string>& out;
    void Add(const std::string& path, const std::string& message) { out.push_back(file + ": " + path + ": " + message); }
};

// An unknown key counts as an error, so a misspelt optional key fails the parse instead of leaving
// its default in force unnoticed. A root key "stats" is reported at "(root).stats" with the
// accepted keys listed. Callers make sure obj is an object first.
void CheckKeys(const Json& obj, std::initializer_list<const char*> known, const std::string& path, Problems& p) {
    for (auto& [key, value] : obj.items()) {
        bool ok = std::any_of(known.begin(), known.end(), [&](const char* k) { return key == k; });
        if (!ok) {
            std::string list;
            for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
            p.Add(path + "." + key, "unknown key (expected one of: " + list + ")");
        }
    }
}

// Returns true only when out was written; otherwise out keeps what it held. An empty string is
// refused like a wrong type. The required flag matters only for an absent key: a key that is
// present but wrong is reported either way.
bool ReadString(const Json& obj, const char* key, std::string& out, const std::string& path, Problems& p,
                bool required = true) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) p.Add(path, std::string("missing \"") + key + "\"");
        return false;
    }
    // The type test comes first so that get runs only on a string.
    if (!it->is_string() || it->get<std::string>().empty()) {
        p.Add(path + "." + key, "expected a non-empty string, found " + JsonTypeName(*it));
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// An absent key is silent here, unlike in ReadString, so a caller that needs the number must
// report its absence itself. False also covers a wrong type, which has been reported by then.
// Range checks joined with && to the result therefore run only on a number that came from the
// file.
bool ReadNumber(const Json& obj, const char* key, double& out, const std::string& path, Problems& p) {
    auto it = obj.find(key);
    if (it == obj.end()) return false;
    if (!it->is_number()) {
        p.Add(path + "." + key, "expected a number, found " + JsonTypeName(*it));
        return false;
    }
    out = it->get<double>();
    return true;
}

// Goes through ReadString with its default, so a missing key is reported too; for an optional key
// the caller tests for presence first, as Parse does with "pose". An unknown name leaves out
// unchanged and lists the valid ones.
template <NamedEnum E>
bool ReadEnum(const Json& obj, const char* key, E& out, const std::string& path, Problems& p) {
    std::string text;
    if (!ReadString(obj, key, text, path, p)) return false;
    if (auto v = EnumFromName<E>(text)) {
        out = *v;
        return true;
    }
    std::string known;
    // The null pointer is passed for its type, which selects the name list of E.
    for (auto* n : EnumNamesOf(static_cast<E*>(nullptr))) known += (known.empty() ? "" : ", ") + std::string(n);
    p.Add(path + "." + key, "unknown value \"" + text + "\" (one of: " + known + ")");
    return false;
}

// Null means either absent, which is silent, or not an array, which is reported; callers can skip
// the section in both cases. The pointer refers into root and holds only while root stays alive
// and unmodified.
const Json* ArrayAt(const Json& root, const char* key, Problems& p) {
    auto it = root.find(key);
    if (it == root.end()) return nullptr;
    if (!it->is_array()) {
        p.Add(key, "expected an array, found " + JsonTypeName(*it));
        return nullptr;
    }
    return &*it;
}

// Accepted as a transition's "from" and refused as a state name, so the word can't mean two things
// there.
constexpr const char* kAnyState = "AnyState";

}  // namespace

// Linear search for an exact match; gives the first hit or -1. Parse also calls it while states is
// still filling up, when it sees just the entries added so far.
int AnimatorControllerDef::FindState(const std::string& name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorControllerDef::FindParameter(const std::string& name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// With a null errorsOut the messages go to a local list and are lost, leaving the null result as
// the sole sign of failure. A caller's list is appended to, never cleared.
std::shared_ptr<const AnimatorControllerDef> AnimatorControllerDef::Parse(const Json& json, const std::string& file,
                                                                          std::vector<std::string>* errorsOut) {
    std::vector<std::string> local;
    std::vector<std::string>& errors = errorsOut ? *errorsOut : local;
    const std::size_t before = errors.size();
    Problems p{file, errors};
    auto def = std::make_shared<AnimatorControllerDef>();
    def->file = file;

    if (!json.is_object()) {
        p.Add("(root)", "expected an object, found " + JsonTypeName(json));
        return nullptr;
    }
    CheckKeys(json, {"parameters", "states", "transitions", "defaultState", "bones", "rig", "crossFade"}, "(root)", p);
    // Must come before "crossFade" and the states: the humanoid default of 0.15 is set here so
    // that a value in the file can replace it, and the states' pose check depends on the humanoid
    // flag.
    if (auto it = json.find("rig"); it != json.end()) {
        if (*it == "Humanoid") {
            def->humanoid = true;
            def->crossFade = 0.15;
        } else {
            p.Add("rig", "expected \"Humanoid\"");
        }
    }
    if (ReadNumber(json, "crossFade", def->crossFade, "(root)", p) && def->crossFade < 0)
        p.Add("crossFade", "expected seconds of 0 or more");

    if (const Json* params = ArrayAt(json, "parameters", p)) {
        for (std::size_t i = 0; i < params->size(); ++i) {
            const Json& j = (*params)[i];
            std::string path = "parameters[" + std::to_string(i) + "]";
            if (!j.is_object()) {
                p.Add(path, "expected an object");
                continue;
            }
            CheckKeys(j, {"name", "type", "default"}, path, p);
            AnimatorParameterDef param;
            ReadString(j, "name", param.name, path, p);
            ReadEnum(j, "type", param.type, path, p);
            if (auto it = j.find("default"); it != j.end()) {
                // Defaults are kept as numbers whatever the type: true becomes 1 and false 0 for
                // Bool and Trigger. The JSON type has to fit the parameter type, so 1 is refused
                // for a Bool and true for an Int. An Int default of 2.5 truncates to 2, differs
                // from the original and is reported.
                bool flag = param.type == AnimatorParameterType::Bool || param.type == AnimatorParameterType::Trigger;
                if (flag && it->is_boolean()) param.defaultValue = it->get<bool>() ? 1 : 0;
                else if (!flag && it->is_number()) {
                    param.defaultValue = it->get<double>();
                    if (param.type == AnimatorParameterType::Int && param.defaultValue != static_cast<double>(static_cast<long long>(param.defaultValue)))
                        p.Add(path + ".default", "expected a whole number for an Int parameter");
                } else
                    p.Add(path + ".default", std::string("expected a ") + (flag ? "boolean" : "number") + ", found " +
                                                 JsonTypeName(*it));
            }
            // Looked up before the push, otherwise the parameter would find itself and count as a
            // duplicate.
            if (!param.name.empty() && def->FindParameter(param.name) >= 0)
                p.Add(path + ".name", "duplicate parameter \"" + param.name + "\"");
            def->parameters.push_back(std::move(param));
        }
    }

    const Json* states = ArrayAt(json, "states", p);
    if (!states || states->empty()) p.Add("states", "a controller needs at least one state");
    if (states) {
        for (std::size_t i = 0; i < states->size(); ++i) {
            const Json& j = (*states)[i];
            std::string path = "states[" + std::to_string(i) + "]";
            if (!j.is_object()) {
                p.Add(path, "expected an object");
                continue;
            }
            CheckKeys(j, {"name", "length", "loop", "events", "pose"}, path, p);
            AnimatorStateDef state;
            ReadString(j, "name", state.name, path, p);
            // An explicit "pose" wins; failing that, a state whose name is also a pose name takes
            // that pose. Only a humanoid rig insists on one of the two, so other controllers may
            // name states freely.
            if (j.contains("pose")) {
                ReadEnum(j, "pose", state.pose, path, p);
            } else if (auto named = EnumFromName<PoseKind>(state.name)) {
                state.pose = *named;
            } else if (def->humanoid && !state.name.empty()) {
                p.Add(path, "state \"" + state.name + "\" of a humanoid rig needs a \"pose\"");
            }
            if (state.name == kAnyState) p.Add(path + ".name", "\"AnyState\" is reserved for transitions");
            // Written as !(length > 0) rather than length <= 0 so that a NaN is refused as well.
            // An absent length keeps the default and isn't checked.
            if (ReadNumber(j, "length", state.length, path, p) && !(state.length > 0))
                p.Add(path + ".length", "expected a length above 0 seconds");
            if (auto it = j.find("loop"); it != j.end()) {
                if (it->is_boolean()) state.loop = it->get<bool>();
                else p.Add(path + ".loop", "expected a boolean, found " + JsonTypeName(*it));
            }
            if (auto it = j.find("events"); it != j.end()) {
                if (!it->is_array()) p.Add(path + ".events", "expected an array, found " + JsonTypeName(*it));
                else
                    for (std::size_t e = 0; e < it->size(); ++e) {
                        const Json& ej = (*it)[e];
                        std::string epath = path + ".events[" + std::to_string(e) + "]";
                        if (!ej.is_object()) {
                            p.Add(epath, "expected an object");
                            continue;
                        }
                        CheckKeys(ej, {"time", "op", "args"}, epath, p);
                        AnimationEventDef ev;
                        // ReadNumber returns false for both an absent and a mistyped time; the
                        // contains test keeps "missing" for the absent one, as the mistyped one
                        // has its own message.
                        if (!ReadNumber(ej, "time", ev.time, epath, p) && !ej.contains("time"))
                            p.Add(epath, "missing \"time\"");
                        else if (ev.time < 0 || ev.time > 1)
                            p.Add(epath + ".time", "expected a normalized time in 0..1");
                        ReadString(ej, "op", ev.op, epath, p);
                        if (auto a = ej.find("args"); a != ej.end()) {
                            if (!a->is_array() && !a->is_null()) p.Add(epath + ".args", "expected an array");
                            else ev.args = *a;
                        }
                        state.events.push_back(std::move(ev));
                    }
                // Events end up in ascending time whatever their order in the file, and the stable
                // sort keeps file order among equal times: A at 0.8, B at 0.2, C at 0.2 becomes B,
                // C, A.
                std::stable_sort(state.events.begin(), state.events.end(),
                                 [](const AnimationEventDef& a, const AnimationEventDef& b) { return a.time < b.time; });
            }
            if (!state.name.empty() && def->FindState(state.name) >= 0)
                p.Add(path + ".name", "duplicate state \"" + state.name + "\"");
            def->states.push_back(std::move(state));
        }
    }

    // Used only after all states have been read, so a transition may name any state regardless of
    // where it stands in the file. A failed lookup reports the problem and yields -1.
    auto stateIndex = [&](const std::string& name, const std::string& path) {
        int s = def->FindState(name);
        if (s < 0) p.Add(path, "no state named \"" + name + "\" in this controller");
        return s;
    };

    if (auto it = json.find("defaultState"); it != json.end()) {
        // An unknown name gives -1, which max turns into index 0; the message already recorded
        // still makes the parse fail.
        if (!it->is_string()) p.Add("defaultState", "expected a state name");
        else def->defaultState = std::max(0, stateIndex(it->get<std::string>(), "defaultState"));
    }

    std::vector<AnimatorTransitionDef> anyFirst, fromState;
    if (const Json* transitions = ArrayAt(json, "transitions", p)) {
        for (std::size_t i = 0; i < transitions->size(); ++i) {
            const Json& j = (*transitions)[i];
            std::string path = "transitions[" + std::to_string(i) + "]";
            if (!j.is_object()) {
                p.Add(path, "expected an object");
                continue;
            }
            CheckKeys(j, {"from", "to", "conditions", "exitTime", "canTransitionToSelf", "duration"}, path, p);
            AnimatorTransitionDef t;
            double fade = 0;
            // Read through a local so that t.duration is assigned only if the key holds a number;
            // exitTime below works the same way.
            if (ReadNumber(j, "duration", fade, path, p)) {
                if (fade < 0) p.Add(path + ".duration", "expected seconds of 0 or more");
                t.duration = fade;
            }
            std::string from, to;
            // For "AnyState" the lookup is skipped and t.from keeps its default. A negative t.from
            // is what later puts a transition in the any-state group.
            if (ReadString(j, "from", from, path, p) && from != kAnyState) t.from = stateIndex(from, path + ".from");
            bool okTo = ReadString(j, "to", to, path, p);
            t.to = okTo ? stateIndex(to, path + ".to") : -1;
            double exit = 0;
            if (ReadNumber(j, "exitTime", exit, path, p)) {
                if (exit < 0) p.Add(path + ".exitTime", "expected a normalized time of 0 or more");
                t.exitTime = exit;
            }
            if (auto s = j.find("canTransitionToSelf"); s != j.end()) {
                if (s->is_boolean()) t.canTransitionToSelf = s->get<bool>();
                else p.Add(path + ".canTransitionToSelf", "expected a boolean");
            }
            if (auto c = j.find("conditions"); c != j.end()) {
                if (!c->is_array()) p.Add(path + ".conditions", "expected an array");
                else
                    for (std::size_t k = 0; k < c->size(); ++k) {
                        const Json& cj = (*c)[k];
                        std::string cpath = path + ".conditions[" + std::to_string(k) + "]";
                        if (!cj.is_object()) {
                            p.Add(cpath, "expected an object");
                            continue;
                        }
                        CheckKeys(cj, {"param", "mode", "value"}, cpath, p);
                        AnimatorConditionDef cond;
                        std::string name;
                        if (ReadString(cj, "param", name, cpath, p)) {
                            // Conditions store the parameter's index, so the order of
                            // def->parameters must not change after this point.
                            cond.parameter = def->FindParameter(name);
                            if (cond.parameter < 0) p.Add(cpath + ".param", "no parameter named \"" + name + "\"");
                        }
                        bool modeOk = ReadEnum(cj, "mode", cond.mode, cpath, p);
                        bool hasValue = ReadNumber(cj, "value", cond.value, cpath, p);
                        // Checked only when both the mode and the parameter are known, so a
                        // misspelt name doesn't also draw a misleading message about the mode.
                        if (modeOk && cond.parameter >= 0) {
                            auto type = def->parameters[static_cast<std::size_t>(cond.parameter)].type;
                            bool flag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
                            bool flagMode = cond.mode == AnimatorConditionMode::If || cond.mode == AnimatorConditionMode::IfNot;
                            bool intMode = cond.mode == AnimatorConditionMode::Equals || cond.mode == AnimatorConditionMode::NotEqual;
                            std::string modeName(EnumName(cond.mode)), typeName(EnumName(type));
                            // If and IfNot go with Bool and Trigger, the other modes with numbers,
                            // and Equals and NotEqual with Int alone. Equals on a Float passes the
                            // first test (neither side is a flag) and is caught by the second; If
                            // on an Int is caught by the first.
                            if (flag != flagMode || (intMode && type != AnimatorParameterType::Int))
                                p.Add(cpath + ".mode", "mode " + modeName + " does not apply to the " + typeName +
                                                           " parameter \"" + name + "\"");
                            else if (!flagMode && !hasValue)
                                p.Add(cpath, "missing \"value\" for mode " + modeName);
                        }
                        t.conditions.push_back(cond);
                    }
            }
            // An empty "conditions" array counts as having none, so such a transition needs an
            // exit time as well.
            if (t.conditions.empty() && !t.exitTime)
                p.Add(path, "a transition without conditions needs an \"exitTime\"");
            (t.from < 0 ? anyFirst : fromState).push_back(std::move(t));
        }
    }
    // Any-state transitions go ahead of those tied to a state, with file order kept inside each
    // group: Idle to Run, AnyState to Dead, Run to Idle is stored as AnyState to Dead, Idle to
    // Run, Run to Idle. Positions in this list can therefore differ from the "transitions[i]" in
    // messages.
    def->transitions = std::move(anyFirst);
    def->transitions.insert(def->transitions.end(), fromState.begin(), fromState.end());

    // Only the bone name is checked here; whether a child of that name exists can't be known
    // without the object, so the text is stored as given.
    if (auto it = json.find("bones"); it != json.end()) {
        if (!it->is_object()) p.Add("bones", "expected an object of bone name -> child name");
        else
            for (auto& [key, value] : it->items()) {
                auto bone = EnumFromName<HumanBone>(key);
                if (!bone) p.Add("bones." + key, "unknown humanoid bone");
                else if (!value.is_string() || value.get<std::string>().empty())
                    p.Add("bones." + key, "expected a child name or path");
                else def->bones[*bone] = value.get<std::string>();
            }
    }

    // Compared with the count on entry, not with zero, because the caller's list may already hold
    // messages from elsewhere. The placeholder indices and skipped entries left by errors above
    // never reach a caller, since any message discards the definition.
    if (errors.size() != before) return nullptr;
    return def;
}

}  // namespace engine
