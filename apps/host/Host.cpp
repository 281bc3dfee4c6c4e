/*
 * Runs the game from start to exit at a fixed frame rate, live, from a scenario or from a
 * recording. Create goes through Setup, which settles the options, builds and fills the engine,
 * checks the content and loads the first scene; Run then repeats Frame, which applies due inputs,
 * lets the bot act, ticks the engine and records or compares the state hash. Live inputs, scenario
 * steps and recorded inputs meet in Host::ApplyInput, so a recording holds the first two in the
 * order they were applied. Finish closes the recording before the engine shuts down.
 */
#include "apps/host/Host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "apps/host/CheckedContent.h"
#include "apps/host/ContentIndex.h"
#include "apps/host/Facilities.h"
#include "apps/host/StateHash.h"
#include "engine/audio/Audio.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/AdsSetting.h"
#include "engine/storage/Storage.h"

namespace host {

namespace fs = std::filesystem;

// An empty variable counts as unset. The quoted name is the environment variable; the bare one is
// a macro the build must define.
fs::path DefaultContentDir() {
    if (const char* env = std::getenv("QM_CONTENT_DIR"); env && *env) return env;
    return QM_CONTENT_DIR;
}

namespace {

// Finds CallStep's target when the call names no object. An object is tested before its children,
// and an inactive one is dropped with its whole subtree. With roots A and B the reversed stack
// pops A first, and A's children come before B. Returns null when nothing matches.
engine::Component* FindLiveComponent(engine::Engine& e, const std::string& typeName) {
    std::vector<engine::GameObject*> stack = e.RootObjects();
    // Depth-first in hierarchy order, so "the first instance" is stable.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        engine::GameObject* go = stack.back();
        stack.pop_back();
        if (!go->activeInHierarchy()) continue;
        for (auto& c : go->components())
            if (!c->IsDestroyed() && c->type() && c->type()->name == typeName) return c.get();
        auto& kids = go->transform().children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->gameObject());
    }
    return nullptr;
}

// What the data directory holds when the game starts: every stored preference (typed) and every
// save file, so that a recording replays on a fresh directory as it ran on a lived-in one.
Json CaptureInstallation(engine::Storage& store) {
    Json prefs = Json::object();
    for (const auto& [key, text] : store.prefs().Snapshot()) {
        // A stored preference reads as type, space, value. Cutting at the first space keeps later
        // ones: "string two words" gives type "string" and value "two words".
        const auto space = text.find(' ');
        prefs[key] = {{"type", text.substr(0, space)}, {"value", text.substr(space + 1)}};
    }
    Json files = Json::object();
    const fs::path root = store.files().Root();
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string name = fs::relative(it->path(), root).generic_string();
        // The prefix test also covers SQLite's side files, such as prefs.sqlite3-wal.
        if (name.rfind("prefs.sqlite3", 0) == 0) continue;  // the store itself, captured above
        if (auto text = store.files().ReadText(name)) files[name] = *text;
    }
    return {{"prefs", prefs}, {"files", files}};
}

// Writes back what CaptureInstallation returned and gives the first problem found, or nullopt.
// Entries written before a problem stay, so the caller must give up the start. std::stoi and
// std::stof throw on text that is no number or is out of range, which becomes the "not a stored"
// message.
std::optional<std::string> RestoreInstallation(engine::Storage& store, const Json& installation) {
    if (!installation.is_object()) return "expected an object {prefs, files}";
    const Json prefs = installation.value("prefs", Json::object());
    for (auto& [key, entry] : prefs.items()) {
        const std::string type = entry.value("type", ""), value = entry.value("value", "");
        try {
            if (type == "int") store.prefs().SetInt(key, std::stoi(value));
            else if (type == "float") store.prefs().SetFloat(key, std::stof(value));
            else if (type == "string") store.prefs().SetString(key, value);
            else return "prefs." + key + ": unknown type \"" + engine::QuoteForLog(type) + "\"";
        } catch (const std::exception&) {
            return "prefs." + key + ": \"" + engine::QuoteForLog(value) + "\" is not a stored " + type;
        }
    }
    const Json files = installation.value("files", Json::object());
    for (auto& [name, text] : files.items()) {
        std::string problem;
        if (!text.is_string()) return "files." + name + ": expected the file's text";
        if (!store.files().WriteText(name, text.get<std::string>(), &problem)) return "files." + name + ": " + problem;
    }
    return std::nullopt;
}

// The first problem, on one line, with how many more there are.
std::string OneLine(const std::vector<std::string>& problems) {
    std::string line = engine::QuoteForLog(problems.front(), 400);
    if (problems.size() > 1) line += " (and " + std::to_string(problems.size() - 1) + " more problems)";
    return line;
}

}  // namespace

// Handed to ValidateBuildList in Setup, so ads settings that cannot be loaded stop the start. Adds
// at most one problem per component: the loader's first error, or a general text when it gives
// none.
void InspectContent(const engine::Component& component, std::vector<std::string>& problems) {
    if (auto* ads = dynamic_cast<const QuillmoorMonetization::AdsManagement::AdsManager*>(&component)) {
        std::vector<std::string> errors;
        if (!QuillmoorMonetization::AdsManagement::AdsSetting::Load(component.engine(), ads->adsSettingsPath, &errors))
            problems.push_back(errors.empty() ? ads->adsSettingsPath + ": unusable" : errors.front());
    }
}

// Returns nullopt or the reason the call failed. With an object in the name, the receiver is
// looked for on that object; without one, the first live component of the type takes the call.
std::optional<std::string> CallStep(engine::Engine& e, const engine::CallName& name, const engine::Json& args) {
    engine::Component* target = nullptr;
    std::string problem;
    if (!name.object.empty()) {
        engine::GameObject* go = e.Find(name.object);
        if (!go) return "no active object named \"" + name.object + "\" to call " + name.type + "." + name.op + " on";
        target = engine::FindReceiver(*go, name, &problem);
        if (!target) return problem;
    } else {
        target = FindLiveComponent(e, name.type);
        if (!target) return "no live " + name.type + " to call " + name.op + " on";
    }
    return engine::CallOperation(*target, name.op, args);
}

// Runs before the engine exists and returns the first problem. The target is looked up only when a
// step names an object, since a call by type alone finds its receiver at run time.
std::optional<std::string> CheckCallSteps(const Scenario& scenario, const fs::path& contentDir) {
    std::optional<ContentObjects> objects;  // read only when a step names an object
    for (const ScenarioStep& step : scenario.steps) {
        if (step.kind != "call") continue;
        const std::string where = step.where + ".call: ";
        if (auto problem = engine::CheckCallName(step.call)) return where + *problem;
        if (auto problem = engine::CheckCallArity(step.call, step.args)) return step.where + ".args: " + *problem;
        if (step.call.object.empty()) continue;
        if (!objects) objects = IndexContentObjects(contentDir);
        const std::string& path = step.call.object;
        // The index is keyed by object name, so only the last part of a path counts:
        // "Hud/Menu/Play" is looked up as "Play". A name without a slash is used whole.
        const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        auto it = objects->find(name);
        if (it == objects->end()) return where + "no object named \"" + name + "\" in the content's scenes or prefabs";
        if (!it->second.count(step.call.type))
            return where + "object \"" + name + "\" has no " + step.call.type + " component";
    }
    return std::nullopt;
}

std::unique_ptr<Host> Host::Create(HostOptions options, std::string* error) {
    std::unique_ptr<Host> host(new Host());
    host->options_ = std::move(options);
    // On failure the half-built host is destroyed here, and its destructor's Finish removes a
    // temporary data directory if Setup had made one.
    if (!host->Setup(error)) return nullptr;
    return host;
}

Host::~Host() {
    Finish();
    engine_.reset();
}

// LeaveHost and the destructor both come here, so finished_ lets the work happen once. The engine
// is tested each time because Setup can fail before making it.
void Host::Finish() {
    if (finished_) return;
    finished_ = true;
    if (recorder_ && engine_) recorder_->Close(engine_->time().frameCount);
    // The listener captures this host, so it must go before Shutdown, which can still write trace
    // records.
    if (engine_ && untilListener_) engine_->trace().RemoveListener(untilListener_);
    untilListener_ = 0;
    if (engine_) engine_->Shutdown();
    // The directory goes last, after the engine has shut down. A failed removal is ignored, as the
    // error_code form does not throw and this may run in a destructor.
    if (ownsDataDir_) {
        std::error_code ec;
        fs::remove_all(dataDir_, ec);
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QM_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM_SANITIZED_BUILD 1
#endif

// Sanitizer builds destroy the host fully, so the whole teardown is exercised. Others run only
// Finish, which closes the recording and removes the temporary directory, and leave the memory to
// the process exit.
void LeaveHost(std::unique_ptr<Host> host) {
    if (!host) return;
#if defined(QM_SANITIZED_BUILD)
    host.reset();
#else
    host->Finish();
    (void)host.release();  // the scene definitions and the engine's tables go with the process
#endif
}

// Returns false with the reason in *error, which must not be null. Each stage rests on those
// before it: types before call checks, the trace before storage, stored state before the other
// subsystems, the build list before the start scene. The recording is opened last, so a start
// refused earlier creates none.
bool Host::Setup(std::string* error) {
    if (options_.replay) {
        // A replay runs the recorded session's own set-up; its steps are among the inputs.
        replay_ = std::move(options_.replay);
        options_.replay.reset();
        const Json& header = replay_->header;
        if (options_.scenario) {
            *error = replay_->file + ": a recorded session carries its own scenario; drop --scenario";
            return false;
        }
        if (!options_.recordPath.empty()) {
            *error = replay_->file + ": --record and --replay do not go together";
            return false;
        }
        const Json scenarioJson = header.contains("scenario") && header["scenario"].is_object() ? header["scenario"]
                                                                                               : Json::object();
        auto scenario = ParseScenario(scenarioJson.dump(), replay_->file + ": scenario", error);
        if (!scenario) return false;
        options_.scenario = std::move(*scenario);
        // Set as options, the recorded values win over the scenario's below. maxSeconds is dropped
        // because Run follows a replay to its last recorded frame.
        options_.seed = header["seed"].get<std::uint64_t>();
        options_.fps = header["fps"].get<int>();
        options_.autoplay = header.value("autoplay", false);
        options_.maxSeconds.reset();
    }
    const Scenario* sc = options_.scenario ? &*options_.scenario : nullptr;
    fs::path content = options_.contentDir.empty() ? DefaultContentDir() : options_.contentDir;
    if (!fs::is_directory(content)) {
        *error = content.string() + ": content directory not found";
        return false;
    }
    std::uint64_t seed = options_.seed.value_or(sc && sc->seed ? *sc->seed : 1);
    // An option wins over the scenario, which wins over the fallback: an option of 30 with a
    // scenario of 120 gives 30, and neither gives 60.
    fps_ = options_.fps.value_or(sc && sc->fps ? *sc->fps : 60);
    // AfterTick takes the frame number modulo fps_ and Frame divides by it, so zero must not get
    // past here.
    if (fps_ <= 0 || fps_ > 1000) {
        *error = "--fps: expected 1..1000, got " + std::to_string(fps_);
        return false;
    }
    maxSeconds_ = options_.maxSeconds.value_or(sc && sc->until.seconds ? *sc->until.seconds : 600.0);

    RegisterAllTypes();
    if (sc) {
        if (auto problem = CheckCallSteps(*sc, content)) {
            *error = *problem;
            return false;
        }
    }
    engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{content, 0.02, seed});
    engine::Engine& e = *engine_;
    // The trace opens before anything else is read, so no problem of the start goes unrecorded.
    if (!options_.tracePath.empty() && !e.trace().OpenFile(options_.tracePath)) {
        *error = options_.tracePath + ": cannot open the trace file for writing";
        return false;
    }
    e.trace().KeepInMemory(options_.keepTraceInMemory);
    if (!e.contentErrors().empty()) {
        *error = OneLine(e.contentErrors());
        return false;
    }

    if (options_.dataDir.empty()) {
        // mkdtemp writes the real name over the X's in place, so tmpl holds the created path
        // afterwards. ownsDataDir_ is what lets Finish delete it; a directory given in the options
        // is left alone.
        std::string tmpl = (fs::temp_directory_path() / "quillmoor-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            *error = "cannot create a temporary data directory under " + fs::temp_directory_path().string();
            return false;
        }
        dataDir_ = tmpl;
        ownsDataDir_ = true;
    } else {
        dataDir_ = options_.dataDir;
    }
    std::string storageError;
    auto storage = engine::Storage::Open(dataDir_, &e.trace(), &storageError);
    if (!storage) {
        *error = storageError;
        return false;
    }
    engine::Storage& store = e.AddSubsystem<engine::Storage>(std::move(*storage));

    // The scenario's installation state is in place before the game starts: its writes are not
    // the game's, so they stay out of the trace (problems opening the store above are in it).
    store.SetTrace(nullptr);
    // A recorded session starts from the installation it was recorded on.
    if (replay_ && replay_->header.contains("installation")) {
        if (auto problem = RestoreInstallation(store, replay_->header["installation"])) {
            *error = replay_->file + ": installation: " + *problem;
            return false;
        }
    }
    if (sc && sc->prefs.is_object()) {
        for (auto& [key, value] : sc->prefs.items()) {
            // Integers are tested first because is_number is true for them too: 3 is stored as an
            // int, 3.5 as a float. These writes follow the recorded installation, so for the same
            // key the scenario's value stands.
            if (value.is_number_integer()) store.prefs().SetInt(key, value.get<int>());
            else if (value.is_number()) store.prefs().SetFloat(key, value.get<float>());
            else store.prefs().SetString(key, value.get<std::string>());
        }
    }
    if (sc && sc->files.is_object()) {
        for (auto& [name, text] : sc->files.items()) {
            std::string ferr;
            if (!store.files().WriteText(name, text.get<std::string>(), &ferr)) {
                *error = sc->file + ": files." + engine::QuoteForLog(name) + ": " + ferr;
                return false;
            }
        }
    }

    // Taken after the scenario's prefs and files are in and before AddFacilities, so it holds the
    // state the other subsystems start from. Without a recording, the reading of every save file
    // is spared.
    const Json installation = options_.recordPath.empty() ? Json() : CaptureInstallation(store);
    store.SetTrace(&e.trace());

    if (!AddFacilities(*this, sc, error)) return false;

    std::string buildError;
    if (!e.LoadBuildList(&buildError)) {
        *error = buildError;
        return false;
    }
    // Everything the build list refers to is checked now: broken content in a later scene is
    // refused at the start instead of leaving an empty world in the middle of a run. The very
    // same content checked by the very same program before passes again without the work.
    const fs::path checkedDir = options_.checkedContentDir.value_or(CheckedContentDir());
    const std::string checkedKey = checkedDir.empty() ? std::string() : CheckedContentKey(content);
    if (!ContentCheckedBefore(checkedDir, checkedKey)) {
        if (auto problems = e.ValidateBuildList(InspectContent); !problems.empty()) {
            *error = OneLine(problems);
            return false;
        }
        RememberContentChecked(checkedDir, checkedKey);
    }
    if (auto* audio = e.Get<engine::AudioSystem>(); audio && !audio->clipErrors().empty()) {
        *error = OneLine(audio->clipErrors());
        return false;
    }
    // A null result with no error text does not stop the start; only a stated problem does. This
    // is tested even when the bot is off.
    if (std::string autoplayError; !Autoplay::ReadButtons(content, &autoplayError) && !autoplayError.empty()) {
        *error = autoplayError;
        return false;
    }
    int start = 0;
    if (sc && !sc->startScene.is_null()) {
        if (sc->startScene.is_string()) {
            start = e.SceneIndexOf(sc->startScene.get<std::string>());
            if (start < 0) {
                *error = sc->file + ": start_scene: no scene named \"" + sc->startScene.get<std::string>() +
                         "\" in the build list";
                return false;
            }
        } else {
            start = sc->startScene.get<int>();
            if (start >= static_cast<int>(e.buildList().size())) {
                *error = sc->file + ": start_scene: index " + std::to_string(start) + " is not in the build list (" +
                         std::to_string(e.buildList().size()) + " scenes)";
                return false;
            }
        }
    }
    // Without a start_scene nothing above has looked at the list's size, and index 0 would reach
    // past the end of an empty list.
    if (e.buildList().empty()) {
        *error = "scenes/build.json: the build list has no scenes to start";
        return false;
    }
    if (sc && !sc->until.traceKind.empty()) {
        std::string kind = sc->until.traceKind, name = sc->until.traceName;
        // Added before the first scene is loaded, so the records of that load can count too. Run
        // looks at untilReached_ after a Frame, so at least one frame is ticked even then.
        untilListener_ = e.trace().AddListener([this, kind, name](const engine::Json& r) {
            if (r.value("kind", "") != kind) return;
            if (!name.empty()) {
                // "name" matches the record's name, or for records without one its text/key/op.
                bool match = false;
                // One equal field is enough: kind "scene" with name "loaded" is met through the op
                // field.
                for (const char* field : {"name", "text", "key", "op", "preset", "clip", "object"})
                    if (r.contains(field) && r[field].is_string() && r[field].get<std::string>() == name) match = true;
                if (!match) return;
            }
            untilReached_ = true;
        });
    }
    e.trace().Write("scene", {{"op", "load"},
                              {"index", start},
                              {"name", e.buildList()[static_cast<std::size_t>(start)].name},
                              {"async", false}});
    auto problems = e.LoadSceneNow(start);
    if (!problems.empty()) {
        *error = OneLine(problems);
        return false;
    }
    e.trace().Write("scene", {{"op", "loaded"},
                              {"index", start},
                              {"name", e.buildList()[static_cast<std::size_t>(start)].name},
                              {"async", false}});
    const bool autoplay = options_.autoplay || (sc && sc->autoplay);
    if (autoplay) autoplay_ = std::make_unique<Autoplay>(e);
    if (replay_ || !options_.recordPath.empty()) {
        const std::string contentHash = HashContent(content);
        if (replay_) {
            const std::string recorded = replay_->header.value("content_hash", "");
            if (recorded != contentHash)
                engine::Log::Warning("replay: the content differs from the recorded session's (recorded " + recorded +
                                     ", now " + contentHash + "); the state checks will show where it matters");
        } else {
            // The header carries seed, fps and autoplay as settled values, and a replay ends at
            // its last frame instead of by until. The steps come back as recorded inputs; left in
            // here, they would be applied a second time.
            Json scenario = sc ? sc->source : Json::object();
            scenario.erase("steps");
            scenario.erase("until");
            scenario.erase("seed");
            scenario.erase("fps");
            scenario.erase("autoplay");
            const Json header = {{"replay", 1},         {"seed", seed},         {"fps", fps_},
                                 {"content_hash", contentHash}, {"autoplay", autoplay}, {"scenario", scenario},
                                 {"installation", installation}};
            recorder_ = Recorder::Open(options_.recordPath, header, error);
            if (!recorder_) return false;
        }
    }
    return true;
}

// Live inputs are dropped in a replay, which takes its inputs from the recording through
// ApplyInput.
void Host::Deliver(const engine::Json& input, const std::string& where) {
    if (replay_) return;
    ApplyInput(input, where);
}

void Host::ApplyInput(const engine::Json& input, const std::string& where) {
    engine::Engine& e = *engine_;
    const std::string kind = input.value("input", "");
    if (kind == "screen") {
        // The desktop reports its window every frame; only a change is an input.
        if (input == lastScreen_) return;
        lastScreen_ = input;
    }
    if (recorder_) {
        // A step's place goes with it, so the replay's messages read as the recorded run's.
        Json line = input;
        if (where != "input") line["from"] = where;
        // Recorded before it is applied, so an input that fails is kept as well. The frame count
        // is the one before the coming tick, which lets Frame replay the input ahead of the same
        // tick.
        recorder_->Input(e.time().frameCount, std::move(line));
    }
    if (kind == "call") {
        std::string problem;
        auto name = engine::ParseCallName(input.value("name", ""), true, &problem);
        if (name) {
            if (auto failed = CallStep(e, *name, input.value("args", Json::array()))) problem = *failed;
            else return;
        }
        engine::Log::Error(where + ": " + problem);
        return;
    }
    if (kind == "app") {
        e.SetApplicationPaused(input.value("state", "") == "pause");
        return;
    }
    // The qualifier picks the free function of Facilities; the bare name would find this member.
    if (!host::ApplyInput(*this, input, where))
        engine::Log::Error(where + ": \"" + kind + "\" inputs are not supported by this build");
}

// Writes a hash record when the frame number is a multiple of fps_, so at 60 fps on frames 60, 120
// and so on; a recording or replay computes the hash on every frame. In a replay the first
// mismatch is kept in divergence_, which ends the comparisons and makes Run stop.
void Host::AfterTick() {
    engine::Engine& e = *engine_;
    const std::int64_t frame = e.time().frameCount;
    const bool second = frame % fps_ == 0;
    if (!second && !recorder_ && !replay_) return;
    const StateHash hash = HashState(e);
    if (second) {
        Json parts = Json::object();
        for (std::size_t i = 0; i < hash.parts.size(); ++i) parts[StateHash::kParts[i]] = StateHash::Hex(hash.parts[i]);
        e.trace().Write("hash", {{"value", StateHash::Hex(hash.value)}, {"parts", parts}});
    }
    if (recorder_) recorder_->Hash(frame, hash);
    if (!replay_ || !divergence_.empty()) return;
    auto it = replay_->hashes.find(frame);
    if (it == replay_->hashes.end()) return;
    const Json& recorded = it->second;
    if (recorded["hash"] == StateHash::Hex(hash.value)) return;
    std::string differ;
    // Parts are matched by position, so a recording depends on the order of kParts. When no single
    // part differs, the message names the combined hash instead.
    for (std::size_t i = 0; i < hash.parts.size(); ++i)
        if (recorded["parts"][i] != StateHash::Hex(hash.parts[i]))
            differ += (differ.empty() ? "" : ", ") + std::string(StateHash::kParts[i]);
    char when[32];
    std::snprintf(when, sizeof when, "%.3f", e.time().realtimeSinceStartup);
    divergence_ = "replay: the state differs from the recording at frame " + std::to_string(frame) + " (" + when +
                  " s): " + (differ.empty() ? std::string("the combined hash") : differ);
    engine::Log::Error(divergence_);
}

// Puts a step into the same Json form as live inputs, so it is recorded and replayed like them.
// Kinds not named here pass their kind and target straight through.
void Host::ApplyStep(const ScenarioStep& step) {
    Json input;
    if (step.kind == "call") input = {{"input", "call"}, {"name", step.target}, {"args", step.args}};
    else if (step.kind == "app") input = {{"input", "app"}, {"state", step.target}};
    else if (step.kind == "touch") {
        input = step.touch;
        input["input"] = "touch";
    } else if (step.kind == "key") input = {{"input", "key"}, {"name", step.target}, {"down", step.state == "down"}};
    else input = {{"input", step.kind}, {"name", step.target}};  // press, release, tap
    ApplyInput(input, step.where);
}

void Host::Frame() {
    engine::Engine& e = *engine_;
    if (replay_) {
        const auto& inputs = replay_->inputs;
        const std::int64_t now = e.time().frameCount;
        // The index only moves forward, so each input is applied once; this counts on the inputs
        // being sorted by frame.
        while (nextInput_ < inputs.size() && inputs[nextInput_]["frame"].get<std::int64_t>() <= now)
        {
            const Json& input = inputs[nextInput_++];
            ApplyInput(input, input.value("from", "input"));
        }
    }
    if (options_.scenario) {
        // Steps must be in order of time, as the loop stops at the first one not yet due. The 1e-9
        // allows for rounding: a step at 0.1 s is due even if the clock reads 0.09999999999.
        const auto& steps = options_.scenario->steps;
        const double now = e.time().realtimeSinceStartup;
        while (nextStep_ < steps.size() && steps[nextStep_].at <= now + 1e-9) ApplyStep(steps[nextStep_++]);
    }
    if (autoplay_) autoplay_->Think();
    e.Tick(1.0 / fps_);
    AfterTick();
    if (afterFrame) afterFrame(*this);
}

RunEnd Host::Run() {
    if (replay_) {
        const std::int64_t last = replay_->lastFrame();
        while (engine_->time().frameCount < last) {
            Frame();
            if (!divergence_.empty()) return RunEnd::Diverged;
        }
        return RunEnd::UntilReached;
    }
    // Time is counted in frames, not by a wall clock: 120 s at 60 fps is 7200 frames. Rounding
    // keeps a product such as 7199.9999 from losing a frame.
    const auto frames = static_cast<long long>(std::llround(maxSeconds_ * fps_));
    for (long long i = 0; i < frames; ++i) {
        Frame();
        if (untilReached_) return RunEnd::UntilReached;
    }
    // Running out of frames is the goal itself when the scenario's until gives seconds; otherwise
    // the run has only met its time limit.
    return options_.scenario && options_.scenario->until.seconds ? RunEnd::UntilReached : RunEnd::TimeUp;
}

}  // namespace host
