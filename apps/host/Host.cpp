#include "apps/host/Host.h"

#include <cmath>
#include <cstdlib>

#include "apps/host/Facilities.h"
#include "engine/audio/Audio.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/AdsSetting.h"
#include "engine/storage/Storage.h"

namespace host {

namespace fs = std::filesystem;

fs::path DefaultContentDir() {
    if (const char* env = std::getenv("QM_CONTENT_DIR"); env && *env) return env;
    return QM_CONTENT_DIR;
}

namespace {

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

// The first problem, on one line, with how many more there are.
std::string OneLine(const std::vector<std::string>& problems) {
    std::string line = engine::QuoteForLog(problems.front(), 400);
    if (problems.size() > 1) line += " (and " + std::to_string(problems.size() - 1) + " more problems)";
    return line;
}

}  // namespace

void InspectContent(const engine::Component& component, std::vector<std::string>& problems) {
    if (auto* ads = dynamic_cast<const QuillmoorMonetization::AdsManagement::AdsManager*>(&component)) {
        std::vector<std::string> errors;
        if (!QuillmoorMonetization::AdsManagement::AdsSetting::Load(component.engine(), ads->adsSettingsPath, &errors))
            problems.push_back(errors.empty() ? ads->adsSettingsPath + ": unusable" : errors.front());
    }
}

std::unique_ptr<Host> Host::Create(HostOptions options, std::string* error) {
    std::unique_ptr<Host> host(new Host());
    host->options_ = std::move(options);
    if (!host->Setup(error)) return nullptr;
    return host;
}

Host::~Host() {
    if (engine_ && untilListener_) engine_->trace().RemoveListener(untilListener_);
    engine_.reset();
    if (ownsDataDir_) {
        std::error_code ec;
        fs::remove_all(dataDir_, ec);
    }
}

bool Host::Setup(std::string* error) {
    const Scenario* sc = options_.scenario ? &*options_.scenario : nullptr;
    fs::path content = options_.contentDir.empty() ? DefaultContentDir() : options_.contentDir;
    if (!fs::is_directory(content)) {
        *error = content.string() + ": content directory not found";
        return false;
    }
    std::uint64_t seed = options_.seed.value_or(sc && sc->seed ? *sc->seed : 1);
    fps_ = options_.fps.value_or(sc && sc->fps ? *sc->fps : 60);
    if (fps_ <= 0 || fps_ > 1000) {
        *error = "--fps: expected 1..1000, got " + std::to_string(fps_);
        return false;
    }
    maxSeconds_ = options_.maxSeconds.value_or(sc && sc->until.seconds ? *sc->until.seconds : 600.0);

    RegisterAllTypes();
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
    if (sc && sc->prefs.is_object()) {
        for (auto& [key, value] : sc->prefs.items()) {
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
    store.SetTrace(&e.trace());

    if (!AddFacilities(*this, sc, error)) return false;

    std::string buildError;
    if (!e.LoadBuildList(&buildError)) {
        *error = buildError;
        return false;
    }
    // Everything the build list refers to is checked now: broken content in a later scene is
    // refused at the start instead of leaving an empty world in the middle of a run.
    if (auto problems = e.ValidateBuildList(InspectContent); !problems.empty()) {
        *error = OneLine(problems);
        return false;
    }
    if (auto* audio = e.Get<engine::AudioSystem>(); audio && !audio->clipErrors().empty()) {
        *error = OneLine(audio->clipErrors());
        return false;
    }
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
    if (e.buildList().empty()) {
        *error = "scenes/build.json: the build list has no scenes to start";
        return false;
    }
    if (sc && !sc->until.traceKind.empty()) {
        std::string kind = sc->until.traceKind, name = sc->until.traceName;
        untilListener_ = e.trace().AddListener([this, kind, name](const engine::Json& r) {
            if (r.value("kind", "") != kind) return;
            if (!name.empty()) {
                // "name" matches the record's name, or for records without one its text/key/op.
                bool match = false;
                for (const char* field : {"name", "text", "key", "op", "preset", "clip"})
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
    if (options_.autoplay || (sc && sc->autoplay)) autoplay_ = std::make_unique<Autoplay>(e);
    return true;
}

void Host::ApplyStep(const ScenarioStep& step) {
    engine::Engine& e = *engine_;
    const std::string& where = step.where;
    if (step.kind == "call") {
        auto dot = step.target.find('.');
        std::string type = step.target.substr(0, dot), op = step.target.substr(dot + 1);
        engine::Component* target = FindLiveComponent(e, type);
        if (!target) {
            engine::Log::Error(where + ": no live " + type + " to call " + op + " on");
            return;
        }
        if (auto problem = engine::CallOperation(*target, op, step.args)) engine::Log::Error(where + ": " + *problem);
        return;
    }
    if (step.kind == "app") {
        e.SetApplicationPaused(step.target == "pause");
        return;
    }
    if (!ApplyInputStep(*this, step, where)) engine::Log::Error(where + ": \"" + step.kind + "\" steps are not supported by this build");
}

void Host::Frame() {
    engine::Engine& e = *engine_;
    if (options_.scenario) {
        const auto& steps = options_.scenario->steps;
        const double now = e.time().realtimeSinceStartup;
        while (nextStep_ < steps.size() && steps[nextStep_].at <= now + 1e-9) ApplyStep(steps[nextStep_++]);
    }
    if (autoplay_) autoplay_->Think();
    e.Tick(1.0 / fps_);
    if (afterFrame) afterFrame(*this);
}

RunEnd Host::Run() {
    const auto frames = static_cast<long long>(std::llround(maxSeconds_ * fps_));
    for (long long i = 0; i < frames; ++i) {
        Frame();
        if (untilReached_) return RunEnd::UntilReached;
    }
    return options_.scenario && options_.scenario->until.seconds ? RunEnd::UntilReached : RunEnd::TimeUp;
}

}  // namespace host
