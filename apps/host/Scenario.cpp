/*
 * Reads a scenario's JSON text into a Scenario, checking types, ranges and key names on the way.
 * The helpers report a problem by throwing Failure with the place and the problem; ParseScenario
 * catches it and turns it into its error text and an empty result, so a half-filled Scenario never
 * gets out. Sections such as prefs and ads are checked but kept as JSON, while steps become
 * ScenarioStep values. LoadScenario only adds reading the file.
 */
#include "apps/host/Scenario.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "engine/core/JsonReader.h"
#include "engine/core/Reflection.h"

namespace host {

namespace {

// Thrown by Fail and caught in ParseScenario. It is not a std::exception, so a handler for that
// type would not see it.
struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Failure{where + ": " + what}; }

// Integers and fractions are both "a number", so a value of the right type but out of range reads
// a little oddly: fps 2000 gives "expected an integer 1..1000, found a number".
std::string Kind(const Json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a boolean";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "an array";
    return "an object";
}

// get<int> wraps a wider integer silently (4294967356 would read as 60): check the range first.
bool FitsInt(const Json& j) {
    constexpr auto kMin = std::numeric_limits<int>::min();
    constexpr auto kMax = std::numeric_limits<int>::max();
    // Large unsigned values must be compared as unsigned: 18446744073709551615 read as int64 would
    // be -1 and pass the range check below. Floating-point values such as 60.0 fail both tests and
    // are refused.
    if (j.is_number_unsigned()) return j.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMax);
    return j.is_number_integer() && j.get<std::int64_t>() >= kMin && j.get<std::int64_t>() <= kMax;
}

// `got` is evaluated by the caller even when `ok` is true, so a key that may be absent has to be
// passed through value() or a contains() test. A missing key then shows up as "found null".
void Expect(bool ok, const std::string& where, const std::string& expected, const Json& got) {
    if (!ok) Fail(where, "expected " + expected + ", found " + Kind(got));
}

// Looks at one level only; nested objects need a call of their own. `obj` must already be known to
// be an object, or the items would be something other than its named keys.
void OnlyKeys(const Json& obj, const std::string& where, std::initializer_list<const char*> keys) {
    for (auto& [key, value] : obj.items()) {
        bool known = false;
        for (auto* k : keys) known = known || key == k;
        if (!known) Fail(where, "unknown key \"" + engine::QuoteForLog(key) + "\"");
    }
}

// Builds one step from its JSON object. The one key besides at, args and state names the kind, and
// its value is the target, or the touch object for a touch. For example {"at": 2, "key": "Escape",
// "state": "down"} gives kind "key", target "Escape" and state "down".
ScenarioStep ParseStep(const Json& s, const std::string& where) {
    Expect(s.is_object(), where, "an object", s);
    ScenarioStep step;
    step.where = where;
    Expect(s.contains("at") && s["at"].is_number(), where + ".at", "a number of seconds",
           s.contains("at") ? s["at"] : Json());
    step.at = s["at"].get<double>();
    if (step.at < 0) Fail(where + ".at", "must not be negative");
    static const std::set<std::string> kinds = {"call", "press", "release", "touch", "tap", "key", "app"};
    for (auto& [key, value] : s.items()) {
        // These three go with a kind instead of being one. Whether args and state suit the kind
        // can be judged only once the kind is known, so that is checked further down.
        if (key == "at" || key == "args" || key == "state") continue;
        if (!kinds.count(key)) Fail(where, "unknown step key \"" + engine::QuoteForLog(key) + "\"");
        // An earlier key has already set the kind, so a step with both call and press is refused
        // instead of one of them being dropped.
        if (!step.kind.empty()) Fail(where, "a step does one thing, found both \"" + step.kind + "\" and \"" + engine::QuoteForLog(key) + "\"");
        step.kind = key;
    }
    if (step.kind.empty()) Fail(where, "a step needs one of call, press, release, touch, tap, key, app");
    // The kind was taken from the keys of `s`, so this lookup always finds a value; operator[] on
    // a const object must not be used for a missing key.
    const Json& v = s[step.kind];
    if (step.kind == "touch") {
        Expect(v.is_object(), where + ".touch", "an object {id, phase, x, y}", v);
        OnlyKeys(v, where + ".touch", {"id", "phase", "x", "y"});
        static const std::set<std::string> phases = {"began", "moved", "stationary", "ended", "canceled"};
        Expect(v.contains("phase") && v["phase"].is_string(), where + ".touch.phase", "a phase name",
               v.value("phase", Json()));
        if (!phases.count(v["phase"].get<std::string>()))
            Fail(where + ".touch.phase", "unknown phase \"" + engine::QuoteForLog(v["phase"].get<std::string>()) +
                                             "\" (began, moved, stationary, ended, canceled)");
        for (const char* k : {"x", "y"})
            Expect(v.contains(k) && v[k].is_number(), where + ".touch." + k, "a number", v.value(k, Json()));
        // The id may be left out; when present it must fit an int, since a wider value would wrap
        // to another finger's id on conversion.
        if (v.contains("id")) Expect(FitsInt(v["id"]), where + ".touch.id", "an integer", v["id"]);
        step.touch = v;
    } else {
        // Names of buttons, objects and keys are accepted as any string here. Only call and app
        // targets are examined further below.
        Expect(v.is_string(), where + "." + step.kind, "a string", v);
        step.target = v.get<std::string>();
    }
    if (step.kind == "call") {
        std::string problem;
        auto name = engine::ParseCallName(step.target, true, &problem);
        if (!name) Fail(where + ".call", problem);
        // The parsed name is kept beside the raw text in `target`. Without "args" the step keeps
        // its default, an empty array.
        step.call = std::move(*name);
        if (s.contains("args")) {
            Expect(s["args"].is_array(), where + ".args", "an array", s["args"]);
            step.args = s["args"];
        }
    } else if (s.contains("args")) {
        // Refused rather than ignored, so that arguments put on the wrong kind of step are
        // noticed.
        Fail(where + ".args", "only call steps take args");
    }
    if (step.kind == "key") {
        // A key step has no default state: leaving it out is an error that says "found null".
        Expect(s.contains("state") && s["state"].is_string(), where + ".state", "\"down\" or \"up\"",
               s.value("state", Json()));
        step.state = s["state"].get<std::string>();
        if (step.state != "down" && step.state != "up") Fail(where + ".state", "expected \"down\" or \"up\"");
    } else if (s.contains("state")) {
        Fail(where + ".state", "only key steps take a state");
    }
    if (step.kind == "app" && step.target != "pause" && step.target != "resume")
        Fail(where + ".app", "expected \"pause\" or \"resume\", found \"" + engine::QuoteForLog(step.target) + "\"");
    return step;
}

}  // namespace

// Only Failure is caught below, and the JSON library throws exceptions of its own when get() meets
// the wrong type. A new field therefore needs its type checked before its value is read.
std::optional<Scenario> ParseScenario(const std::string& text, const std::string& file, std::string* error) {
    auto parsed = engine::ParseJson(text, file, error);
    if (!parsed) return std::nullopt;
    const Json& j = *parsed;
    try {
        Scenario sc;
        sc.file = file;
        sc.source = j;
        Expect(j.is_object(), file, "a JSON object", j);
        static const std::set<std::string> keys = {"seed",  "fps",   "start_scene", "device",   "prefs", "files",
                                                   "remote", "ads",  "autoplay",    "steps",    "until"};
        for (auto& [key, value] : j.items())
            if (!keys.count(key)) Fail(file, "unknown key \"" + engine::QuoteForLog(key) + "\"");
        if (j.contains("seed")) {
            // The whole unsigned 64-bit range is accepted, unlike the int fields; -3 and 7.0 are
            // refused.
            Expect(j["seed"].is_number_unsigned() || (j["seed"].is_number_integer() && j["seed"].get<long long>() >= 0),
                   file + ": seed", "a non-negative integer", j["seed"]);
            sc.seed = j["seed"].get<std::uint64_t>();
        }
        if (j.contains("fps")) {
            // FitsInt has to come first in the condition, because get<int> on a wider value could
            // wrap into the range 1..1000.
            Expect(FitsInt(j["fps"]) && j["fps"].get<int>() > 0 && j["fps"].get<int>() <= 1000,
                   file + ": fps", "an integer 1..1000", j["fps"]);
            sc.fps = j["fps"].get<int>();
        }
        if (j.contains("start_scene")) {
            const Json& s = j["start_scene"];
            // Kept as JSON so that an index and a name stay distinguishable: 2 is an index, "2" a
            // name. Whether such a scene exists is not checked here.
            Expect(s.is_string() || (FitsInt(s) && s.get<int>() >= 0), file + ": start_scene",
                   "a scene index or name", s);
            sc.startScene = s;
        }
        // A section left out stays null in the Scenario, but one written as null is refused,
        // because only an object passes. This check also has to precede the code below that walks
        // the sections' items.
        for (const char* k : {"device", "prefs", "files", "remote", "ads"}) {
            if (!j.contains(k)) continue;
            Expect(j[k].is_object(), file + ": " + k, "an object", j[k]);
        }
        if (j.contains("device")) sc.device = j["device"];
        if (j.contains("prefs")) {
            for (auto& [key, value] : j["prefs"].items()) {
                // Booleans, nulls, arrays and objects have no place among the prefs. The way a
                // number is written decides its check: 3000000000 is refused as too wide for an
                // int, while 3000000000.0 goes to the float check.
                Expect(value.is_number() || value.is_string(), file + ": prefs." + engine::QuoteForLog(key), "a number or a string", value);
                if (value.is_number_integer() && !FitsInt(value))
                    Fail(file + ": prefs." + engine::QuoteForLog(key), "integer " + value.dump() + " does not fit a stored int");
                // `f` only receives the converted value and is then dropped; the prefs keep the
                // number as written.
                if (float f = 0; value.is_number_float() && !engine::NumberToFloat(value.get<double>(), f))
                    Fail(file + ": prefs." + engine::QuoteForLog(key), "number " + value.dump() + " does not fit a stored float");
            }
            sc.prefs = j["prefs"];
        }
        if (j.contains("files")) {
            for (auto& [key, value] : j["files"].items()) {
                Expect(value.is_string(), file + ": files." + engine::QuoteForLog(key), "the file's text as a string", value);
                // The test is on the text of the name, so ".." is refused wherever it stands, even
                // in "notes..txt". Names with subdirectories, such as "saves/a.json", pass.
                if (key.empty() || key[0] == '/' || key.find("..") != std::string::npos)
                    Fail(file + ": files." + engine::QuoteForLog(key), "file names must stay inside the data directory");
            }
            sc.files = j["files"];
        }
        if (j.contains("remote")) {
            const Json& r = j["remote"];
            OnlyKeys(r, file + ": remote", {"fetch", "ready_after", "values", "url"});
            if (r.contains("fetch")) {
                Expect(r["fetch"].is_string(), file + ": remote.fetch", "\"success\", \"fail\" or \"never\"", r["fetch"]);
                auto f = r["fetch"].get<std::string>();
                if (f != "success" && f != "fail" && f != "never")
                    Fail(file + ": remote.fetch", "expected \"success\", \"fail\" or \"never\", found \"" + engine::QuoteForLog(f) + "\"");
            }
            if (r.contains("ready_after"))
                Expect(r["ready_after"].is_number() && r["ready_after"].get<double>() >= 0, file + ": remote.ready_after",
                       "a non-negative number of seconds", r["ready_after"]);
            if (r.contains("values")) Expect(r["values"].is_object(), file + ": remote.values", "an object", r["values"]);
            sc.remote = r;
        }
        if (j.contains("ads")) {
            const Json& a = j["ads"];
            OnlyKeys(a, file + ": ads", {"admob", "applovin", "consent", "rewarded"});
            // Both networks take the same optional keys. A key left out stays absent in the
            // Scenario, as no default is filled in here.
            for (const char* net : {"admob", "applovin"}) {
                if (!a.contains(net)) continue;
                Expect(a[net].is_object(), file + ": ads." + net, "an object {init, fill, latency}", a[net]);
                OnlyKeys(a[net], file + ": ads." + std::string(net), {"init", "fill", "latency"});
                if (a[net].contains("latency"))
                    Expect(a[net]["latency"].is_number() && a[net]["latency"].get<double>() >= 0,
                           file + ": ads." + std::string(net) + ".latency", "a non-negative number of seconds",
                           a[net]["latency"]);
                if (a[net].contains("init"))
                    Expect(a[net]["init"].is_boolean(), file + ": ads." + std::string(net) + ".init", "a boolean",
                           a[net]["init"]);
                if (a[net].contains("fill")) {
                    const Json& f = a[net]["fill"];
                    // Either one boolean for the network or one per format, as in {"Banner": true,
                    // "Rewarded": false}. Formats may be left out, but a misspelt one is refused.
                    Expect(f.is_boolean() || f.is_object(), file + ": ads." + std::string(net) + ".fill",
                           "a boolean or an object per format", f);
                    if (f.is_object()) {
                        OnlyKeys(f, file + ": ads." + std::string(net) + ".fill",
                                 {"Banner", "Mrec", "Interstitial", "Rewarded", "AppOpen"});
                        for (auto& [fmt, v] : f.items())
                            Expect(v.is_boolean(), file + ": ads." + std::string(net) + ".fill." + fmt, "a boolean", v);
                    }
                }
            }
            if (a.contains("consent")) {
                Expect(a["consent"].is_string(), file + ": ads.consent", "a string", a["consent"]);
                auto c = a["consent"].get<std::string>();
                if (c != "not_required" && c != "required" && c != "error")
                    Fail(file + ": ads.consent", "expected \"not_required\", \"required\" or \"error\", found \"" + engine::QuoteForLog(c) + "\"");
            }
            if (a.contains("rewarded")) {
                Expect(a["rewarded"].is_string(), file + ": ads.rewarded", "a string", a["rewarded"]);
                auto r = a["rewarded"].get<std::string>();
                if (r != "earn" && r != "skip")
                    Fail(file + ": ads.rewarded", "expected \"earn\" or \"skip\", found \"" + engine::QuoteForLog(r) + "\"");
            }
            sc.ads = a;
        }
        if (j.contains("autoplay")) {
            Expect(j["autoplay"].is_boolean(), file + ": autoplay", "a boolean", j["autoplay"]);
            sc.autoplay = j["autoplay"].get<bool>();
        }
        if (j.contains("steps")) {
            Expect(j["steps"].is_array(), file + ": steps", "an array", j["steps"]);
            double last = 0;
            for (std::size_t i = 0; i < j["steps"].size(); ++i) {
                auto step = ParseStep(j["steps"][i], file + ": steps[" + std::to_string(i) + "]");
                // Equal times are allowed and such steps keep their file order: 1, 1, 2 passes,
                // while 2, 1 fails at steps[1].at. `last` starts at 0, which the first step always
                // meets because ParseStep refuses negative times.
                if (step.at < last) Fail(file + ": steps[" + std::to_string(i) + "].at", "steps must be in time order");
                last = step.at;
                sc.steps.push_back(std::move(step));
            }
        }
        // Both conditions are optional and may be given together; an empty object passes and sets
        // neither.
        if (j.contains("until")) {
            const Json& u = j["until"];
            Expect(u.is_object(), file + ": until", "an object", u);
            OnlyKeys(u, file + ": until", {"seconds", "trace"});
            if (u.contains("seconds")) {
                Expect(u["seconds"].is_number() && u["seconds"].get<double>() >= 0, file + ": until.seconds",
                       "a non-negative number", u["seconds"]);
                // The limit itself is allowed. The cast keeps the message at "1000000", since
                // std::to_string of a double would add six decimals.
                if (u["seconds"].get<double>() > kMaxRunSeconds)
                    Fail(file + ": until.seconds", "at most " + std::to_string(static_cast<long long>(kMaxRunSeconds)) +
                                                       " seconds, found " + u["seconds"].dump());
                sc.until.seconds = u["seconds"].get<double>();
            }
            if (u.contains("trace")) {
                const Json& t = u["trace"];
                Expect(t.is_object(), file + ": until.trace", "an object {kind, name}", t);
                OnlyKeys(t, file + ": until.trace", {"kind", "name"});
                // A trace condition needs its kind, while the name may be left out and then stays
                // empty. Without a trace condition traceKind stays empty too.
                Expect(t.contains("kind") && t["kind"].is_string(), file + ": until.trace.kind", "a string",
                       t.value("kind", Json()));
                sc.until.traceKind = t["kind"].get<std::string>();
                if (t.contains("name")) {
                    Expect(t["name"].is_string(), file + ": until.trace.name", "a string", t["name"]);
                    sc.until.traceName = t["name"].get<std::string>();
                }
            }
        }
        return sc;
    } catch (const Failure& f) {
        // Every Fail above ends here, so only the first problem found is reported.
        if (error) *error = f.message;
        return std::nullopt;
    }
}

// The path also serves as the file name in ParseScenario's messages.
std::optional<Scenario> LoadScenario(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot be read (missing or not accessible)";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseScenario(ss.str(), path, error);
}

}  // namespace host
