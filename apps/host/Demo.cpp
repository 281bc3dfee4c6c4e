/*
 * Plays the game with the autoplay bot and no window, turning trace records into lines of text.
 * RunDemo builds a Host, attaches a trace listener that prints progress and counts hits, runs the
 * host to its end, then detaches the listener, prints the totals and gives the host up.
 */
#include "apps/host/Demo.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace host {

namespace {

// Matches only the end of the name, so "Level:2:Fail" passes while "Fail" alone, lacking the
// colon, does not.
bool IsProgressEvent(std::string_view name) {
    for (std::string_view word : {":Begin", ":Complete", ":Fail", ":Failed", ":Retry"})
        if (name.ends_with(word)) return true;
    return false;
}

}  // namespace

int RunDemo(HostOptions options, std::ostream& out) {
    options.autoplay = true;
    if (!options.maxSeconds) options.maxSeconds = 120;
    std::string error;
    auto host = Host::Create(std::move(options), &error);
    if (!host) {
        out << error << "\n";
        return 2;
    }
    int hits = 0;
    auto& trace = host->engine().trace();
    auto stamp = [](double t) {
        char buf[32];
        // The number is padded to seven characters so the columns line up: 7.5 becomes three
        // spaces and 7.50.
        std::snprintf(buf, sizeof buf, "[%7.2fs] ", t);
        return std::string(buf);
    };
    // The listener holds this frame's locals: it goes before they do, ahead of the engine's
    // teardown, which still writes records.
    const int listener = trace.AddListener([&](const engine::Json& r) {
        const std::string kind = r.value("kind", "");
        const double t = r.value("t", 0.0);
        if (kind == "design") {
            std::string name = r.value("name", "");
            if (IsProgressEvent(name)) out << stamp(t) << name << "\n" << std::flush;
        } else if (kind == "scene" && r.value("op", "") == "loaded") {
            out << stamp(t) << "scene " << r.value("name", "") << " loaded\n" << std::flush;
        } else if (kind == "hit") {
            ++hits;
        }
    });
    host->Run();
    trace.RemoveListener(listener);
    out << "headless demo finished: " << host->autoplay()->shotsFired() << " shots, " << hits << " hits, "
        << host->autoplay()->buttonsTapped() << " screens passed\n";
    LeaveHost(std::move(host));
    return 0;
}

}  // namespace host
