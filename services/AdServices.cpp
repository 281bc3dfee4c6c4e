/*
 * Answers ad and consent calls from a scenario read out of JSON, without any network. Load, Show
 * and the consent calls post their answers with a delay in real seconds to one queue in the hub,
 * which Update drains on the main thread. The posted job does the bookkeeping there, and then an
 * AdSdk hands the caller's callback either straight on or to the worker thread, waiting until it
 * returns. Both SDKs share the hub's record of the full-screen ad now showing, so an ad of one
 * blocks an ad of the other. Nothing is answered unless Update keeps running, and a load made
 * before initialisation has been answered fails.
 */
#include "services/AdServices.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/device/Device.h"
#include "engine/storage/Storage.h"

namespace services {

namespace {

// Writes the message and returns nullopt, so the scenario reader can return the result directly;
// ReadNetwork turns it into false with has_value().
std::optional<AdScenario> Fail(std::string* error, const std::string& where, const std::string& what) {
    if (error) *error = where + ": " + what;
    return std::nullopt;
}

// Keys that are absent keep the defaults already in `out`. Reading stops at the first bad key,
// when `out` may be partly written; the caller then drops the whole scenario.
bool ReadNetwork(const engine::Json& j, const std::string& where, AdScenario::Network& out, std::string* error) {
    if (!j.is_object()) return Fail(error, where, "expected an object {init, fill, latency}").has_value();
    for (auto& [key, value] : j.items()) {
        if (key == "init") {
            if (!value.is_boolean()) return Fail(error, where + ".init", "expected a boolean").has_value();
            out.init = value.get<bool>();
        } else if (key == "fill") {
            if (value.is_boolean()) {
                // A single boolean sets every format. An object changes only the formats it names:
                // {"Banner": true} leaves the other four at false.
                out.fill.fill(value.get<bool>());
            } else if (value.is_object()) {
                for (auto& [fmt, v] : value.items()) {
                    auto f = engine::EnumFromName<AdFormat>(fmt);
                    if (!f) return Fail(error, where + ".fill." + fmt, "unknown format").has_value();
                    if (!v.is_boolean()) return Fail(error, where + ".fill." + fmt, "expected a boolean").has_value();
                    out.fill[static_cast<int>(*f)] = v.get<bool>();
                }
            } else {
                return Fail(error, where + ".fill", "expected a boolean or an object per format").has_value();
            }
        } else if (key == "latency") {
            // The type test must come first, because get<double>() throws on a value that is not a
            // number.
            if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
                return Fail(error, where + ".latency", "expected a non-negative number of seconds").has_value();
            out.latency = value.get<double>();
        } else {
            return Fail(error, where + "." + key, "unknown key").has_value();
        }
    }
    return true;
}

engine::OverlayKind KindOf(AdFormat f) {
    switch (f) {
        case AdFormat::Rewarded: return engine::OverlayKind::Rewarded;
        case AdFormat::AppOpen: return engine::OverlayKind::AppOpen;
        default: return engine::OverlayKind::Interstitial;
    }
}

bool FullScreen(AdFormat f) { return f == AdFormat::Interstitial || f == AdFormat::Rewarded || f == AdFormat::AppOpen; }

// A viewer who skips a rewarded ad closes it after this many seconds.
constexpr double kSkipAfterSeconds = 4;

}  // namespace

// Works on a local scenario that is returned only when every key was accepted, so a caller never
// sees a half-read one.
std::optional<AdScenario> AdScenario::FromJson(const engine::Json& ads, std::string* error) {
    AdScenario s;
    if (ads.is_null()) return s;
    if (!ads.is_object()) return Fail(error, "ads", "expected an object");
    for (auto& [key, value] : ads.items()) {
        if (key == "admob" || key == "applovin") {
            if (!ReadNetwork(value, "ads." + key, key == "admob" ? s.admob : s.applovin, error)) return std::nullopt;
        } else if (key == "consent") {
            auto c = value.is_string() ? engine::EnumFromName<ConsentAnswer>(value.get<std::string>()) : std::nullopt;
            if (!c) return Fail(error, "ads.consent", "expected \"not_required\", \"required\" or \"error\", found " + value.dump());
            s.consent = *c;
        } else if (key == "consent_form") {
            if (!value.is_object()) return Fail(error, "ads.consent_form", "expected an object {error, ads_allowed, purposes, gdpr_applies}");
            for (auto& [k, v] : value.items()) {
                const std::string where = "ads.consent_form." + k;
                if (k == "error" || k == "ads_allowed") {
                    if (!v.is_boolean()) return Fail(error, where, "expected a boolean");
                    (k == "error" ? s.consentForm.error : s.consentForm.adsAllowed) = v.get<bool>();
                } else if (k == "purposes") {
                    if (!v.is_string() || v.get<std::string>().find_first_not_of("01") != std::string::npos)
                        return Fail(error, where, "expected a text of '0' and '1'");
                    s.consentForm.purposes = v.get<std::string>();
                } else if (k == "gdpr_applies") {
                    if (!v.is_number_integer() || v.get<int>() < 0 || v.get<int>() > 1) return Fail(error, where, "expected 0 or 1");
                    s.consentForm.gdprApplies = v.get<int>();
                } else {
                    return Fail(error, where, "unknown key");
                }
            }
        } else if (key == "rewarded") {
            std::string r = value.is_string() ? value.get<std::string>() : "";
            if (r != "earn" && r != "skip") return Fail(error, "ads.rewarded", "expected \"earn\" or \"skip\", found " + value.dump());
            s.rewardEarned = r == "earn";
        } else {
            return Fail(error, "ads." + key, "unknown key");
        }
    }
    return s;
}

double CountdownSeconds(AdFormat format) {
    switch (format) {
        case AdFormat::Rewarded: return 15;
        case AdFormat::AppOpen: return 3;
        default: return 5;
    }
}

// With no default case a compiler can warn about a format added without a price; the final 0
// covers values outside the enum.
double ImpressionRevenue(AdFormat format) {
    switch (format) {
        case AdFormat::Banner: return 0.0004;
        case AdFormat::Mrec: return 0.0011;
        case AdFormat::Interstitial: return 0.012;
        case AdFormat::Rewarded: return 0.021;
        case AdFormat::AppOpen: return 0.007;
    }
    return 0;
}

// ---- the SDK thread ----

struct SdkThread::State {
    // Guards jobs, busy and stop, which the worker and its callers share.
    std::mutex mutex;
    // `wake` tells the worker about a new job or a stop; `idle` tells WaitIdle that the queue has
    // run dry.
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> jobs;
    // True while a job that has already left the queue is running. Without it WaitIdle would see
    // an empty queue and return before the last job had finished.
    bool busy = false;
    bool stop = false;
    std::thread thread;
};

SdkThread::SdkThread() : state_(std::make_unique<State>()) {
    // The thread holds a plain pointer to the state. That holds because the destructor joins the
    // thread before state_ is released.
    state_->thread = std::thread([s = state_.get()] {
        std::unique_lock lock(s->mutex);
        for (;;) {
            s->wake.wait(lock, [s] { return s->stop || !s->jobs.empty(); });
            // A stop counts only once the queue is empty, so jobs given before the destructor
            // still run.
            if (s->jobs.empty()) return;  // stopping with nothing left
            auto job = std::move(s->jobs.front());
            s->jobs.pop_front();
            s->busy = true;
            // The job runs unlocked so that it may call Run itself; holding the mutex here would
            // deadlock.
            lock.unlock();
            job();
            lock.lock();
            s->busy = false;
            if (s->jobs.empty()) s->idle.notify_all();
        }
    });
}

SdkThread::~SdkThread() {
    {
        // The flag is set under the mutex so the worker cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_all();
    state_->thread.join();
}

void SdkThread::Run(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

void SdkThread::WaitIdle() {
    std::unique_lock lock(state_->mutex);
    // Must not be called from a job: busy stays true until that job returns, so the wait would
    // never end.
    state_->idle.wait(lock, [s = state_.get()] { return s->jobs.empty() && !s->busy; });
}

// ---- one SDK ----

AdSdk::AdSdk(AdServices& hub, std::string name, const AdScenario::Network* scenario, bool ownThread)
    : hub_(hub), ownThread_(ownThread), name_(std::move(name)), scenario_(scenario) {}

void AdSdk::Answer(double delay, std::function<void()> fn) { hub_.Post(delay, std::move(fn)); }

void AdSdk::Deliver(std::function<void()> call) {
    // Empty callbacks end here, so callers such as Show's finish step can pass theirs on
    // unchecked.
    if (!call) return;
    if (!ownThread_) {
        call();
        return;
    }
    hub_.RunOnSdkThread(std::move(call));
}

void AdSdk::Trace(const char* op, AdFormat format) {
    hub_.engine().trace().Write("ad", {{"network", name_}, {"op", op}, {"format", std::string(engine::EnumName(format))}});
}

void AdSdk::Initialize(std::function<void(bool)> done) {
    // initialized_ changes when the answer arrives, not when Initialize is called. The flag is
    // then copied into the call, so the SDK thread does not read the member.
    Answer(hub_.scenario().initSeconds, [this, done = std::move(done)] {
        initialized_ = scenario_->init;
        if (done) Deliver([done, ready = initialized_] { done(ready); });
    });
}

void AdSdk::Load(AdFormat format, const std::string& unit, std::function<void(bool, std::string)> done,
                 AdShowCallbacks view) {
    Trace("request", format);
    // The outcome is settled at the request, not when the answer is due. With the default times, a
    // load made 0.4 s after Initialize fails although it answers at 0.7 s, after the SDK became
    // ready at 0.5 s.
    bool filled = initialized_ && scenario_->fill[static_cast<int>(format)] && !unit.empty();
    std::string error = !initialized_ ? "SDK not initialized" : unit.empty() ? "No ad unit" : filled ? "" : "No fill";
    const bool showsOnLoad = ownThread_ && !FullScreen(format);
    Answer(scenario_->latency, [this, format, done = std::move(done), filled, error, showsOnLoad, view = std::move(view)] {
        // A failed reload clears the flag too, so showing the view afterwards pays nothing; the
        // view itself stays visible if it was.
        if (!FullScreen(format)) filled_[static_cast<int>(format)] = filled;
        if (filled && showsOnLoad) {
            visible_[static_cast<int>(format)] = true;
            onScreen_[static_cast<int>(format)] = view;
        }
        if (done) Deliver([done, filled, error] { done(filled, error); });
    });
}

bool AdSdk::Show(AdFormat format, const std::string& unit, AdShowCallbacks cb) {
    const double revenue = ImpressionRevenue(format);
    if (!FullScreen(format)) {
        Trace("show", format);
        visible_[static_cast<int>(format)] = true;
        onScreen_[static_cast<int>(format)] = cb;
        // Only a filled view pays for being seen.
        if (cb.paid && filled_[static_cast<int>(format)])
            Answer(0, [this, paid = cb.paid, revenue] { Deliver([paid, revenue] { paid(revenue); }); });
        return true;
    }
    // One full-screen ad at a time, as on a phone: a second one is refused while the first shows.
    if (hub_.showing_.active) return false;
    Trace("show", format);
    onScreen_[static_cast<int>(format)] = cb;
    if (cb.displayed) Answer(0, [this, displayed = cb.displayed] { Deliver(displayed); });
    if (cb.paid) Answer(0, [this, paid = cb.paid, revenue] { Deliver([paid, revenue] { paid(revenue); }); });
    const bool earn = hub_.scenario().rewardEarned;
    // Identifies this one showing, so that a finish arriving late cannot clear the record of a
    // newer ad.
    const std::uint64_t serial = ++hub_.showSerial_;
    // The ad covers the game, which stands still meanwhile (a phone suspends it): game time stops
    // and comes back as it was when the ad goes.
    const float scaleBefore = hub_.engine().timeScale();
    // The old scale has to be read before this line, or finish would restore 0 and the game would
    // stay frozen.
    hub_.engine().SetTimeScale(0);
    // Clears the showing record and restores game time before any callback runs, so a `closed`
    // handler can show the next ad at once and that ad saves the right time scale.
    auto finish = [this, cb, format, earn, serial, scaleBefore](bool watchedToTheEnd) {
        if (hub_.showing_.serial == serial) {
            hub_.showing_.active = false;
            onScreen_[static_cast<int>(format)] = {};
        }
        hub_.engine().SetTimeScale(scaleBefore);
        // The reward needs both a full watch and a scenario that grants it, and comes before
        // `closed`.
        if (format == AdFormat::Rewarded && watchedToTheEnd && earn) Deliver(cb.rewarded);
        Deliver(cb.closed);
    };
    hub_.showing_ = {true, format, hub_.Now(), serial};
    if (auto* device = hub_.engine().Get<engine::DeviceServices>()) {
        device->ShowFullScreenOverlay({name_ + " " + std::string(engine::EnumName(format)) + " (" + unit + ")",
                                       KindOf(format), CountdownSeconds(format), true},
                                      [this, finish](engine::OverlayOutcome outcome) {
                                          // The SDK reports the close like its other answers.
                                          const bool completed = outcome == engine::OverlayOutcome::Completed;
                                          Answer(0, [finish, completed] { finish(completed); });
                                      });
        return true;
    }
    // No screen at all: the ad runs its countdown and the viewer closes it.
    double closeAfter = format == AdFormat::Rewarded && !earn ? kSkipAfterSeconds : CountdownSeconds(format);
    // A rewarded ad closes after 15 s with its reward, or after 4 s without one when the scenario
    // skips; an interstitial closes after 5 s. For other formats the flag passed to finish has no
    // effect.
    Answer(closeAfter, [finish, earn] { finish(earn); });
    return true;
}

// Keeps the fill flag, so showing the view again still pays. Destroy clears it, and a view shown
// after that pays nothing until a new load fills.
void AdSdk::Hide(AdFormat format) {
    Trace("hide", format);
    visible_[static_cast<int>(format)] = false;
}

void AdSdk::Destroy(AdFormat format) {
    Trace("destroy", format);
    visible_[static_cast<int>(format)] = false;
    filled_[static_cast<int>(format)] = false;
    onScreen_[static_cast<int>(format)] = {};
}

void AdSdk::Click(AdFormat format) {
    const int i = static_cast<int>(format);
    // Full-screen formats are checked against the hub's showing record, views against this SDK's
    // own visible flag.
    if (FullScreen(format) ? !(hub_.showing_.active && hub_.showing_.format == format) : !visible_[i]) return;
    Trace("click", format);
    const AdShowCallbacks& cb = onScreen_[i];
    auto answer = [this](const std::function<void()>& fn) {
        // Copies the callback into the posted job, so it still runs if the ad is closed or
        // destroyed before the answer is due.
        if (fn) Answer(0, [this, fn] { Deliver(fn); });
    };
    if (!FullScreen(format)) answer(cb.expanded);
    answer(cb.clicked);
    if (!FullScreen(format)) answer(cb.collapsed);
}

// ---- the consent platform ----

void ConsentPlatform::RequestInfoUpdate(RequestParameters params, std::function<void(std::string)> done) {
    // Kept only for lastRequest(); the simulated answer does not depend on it.
    lastRequest_ = std::move(params);
    hub_.engine().trace().Write("ad", {{"network", "consent"}, {"op", "update"}, {"format", ""}});
    hub_.Post(0.1, [this, done = std::move(done)] {
        std::string error;
        switch (hub_.scenario().consent) {
            // An error leaves the status and the permission to request ads as they were.
            case ConsentAnswer::Error: error = "Consent information could not be updated"; break;
            case ConsentAnswer::Required: status_ = Status::Required; break;
            case ConsentAnswer::NotRequired:
                status_ = Status::NotRequired;
                canRequestAds_ = true;
                break;
        }
        if (done) done(error);
    });
}

void ConsentPlatform::LoadAndShowFormIfRequired(std::function<void(std::string)> done) {
    hub_.engine().trace().Write("ad", {{"network", "consent"}, {"op", "form"}, {"format", ""}});
    hub_.Post(0.2, [this, done = std::move(done)] {
        const ConsentFormScenario& form = hub_.scenario().consentForm;
        // The status stays Required after a form error, so a later call can try the form again.
        if (status_ == Status::Required && form.error) {
            if (done) done("Consent form could not be shown");
            return;
        }
        if (status_ == Status::Required) {
            // The answer is kept where the ad SDKs and analytics read it: the IAB TCF keys.
            status_ = Status::Obtained;
            canRequestAds_ = form.adsAllowed;
            if (auto* storage = hub_.engine().Get<engine::Storage>()) {
                storage->prefs().SetString("IABTCF_PurposeConsents", form.purposes);
                storage->prefs().SetInt("IABTCF_gdprApplies", form.gdprApplies);
            }
        }
        // Also reached when no form was required: the caller gets success and nothing is changed
        // or stored.
        if (done) done("");
    });
}

// The SDKs keep pointers into scenario_, which is declared before them, so changes made through
// scenario() affect later loads.
AdServices::AdServices(engine::Engine& engine, AdScenario scenario)
    : engine_(engine),
      scenario_(std::move(scenario)),
      admob_(*this, "admob", &scenario_.admob, true),
      applovin_(*this, "applovin", &scenario_.applovin, false) {}

// Lets running callbacks finish while the members they may use still exist.
AdServices::~AdServices() { sdkThread_.WaitIdle(); }

void AdServices::Post(double delay, std::function<void()> fn) {
    pending_.Post(Now() + std::max(0.0, delay), std::move(fn));
}

// For the main thread only, since a job that waited for its own thread would hang. Callbacks may
// still call Load or Show, which post their answers instead of delivering them directly.
void AdServices::RunOnSdkThread(std::function<void()> call) {
    sdkThread_.Run(std::move(call));
    // The frame waits for the SDK thread to finish the call, so what it hands over is ready
    // for this frame and runs stay deterministic.
    sdkThread_.WaitIdle();
    ++fromSdkThread_;
}

void AdServices::Update() {
    if (showing_.active && scenario_.viewerClosesAds) {
        if (auto* device = engine_.Get<engine::DeviceServices>(); device && device->fullScreenOverlay()) {
            bool skip = showing_.format == AdFormat::Rewarded && !scenario_.rewardEarned;
            // A skipping viewer hides the ad 4 s after it appeared, well before the 15 s
            // countdown; otherwise the ad stays until the device allows closing.
            if (skip && Now() - showing_.shownAt >= kSkipAfterSeconds) device->HideFullScreenOverlay();
            else if (!skip && device->CanCloseFullScreenOverlay()) device->CloseFullScreenOverlay();
        }
    }
    pending_.RunDue(Now());
}

}  // namespace services
