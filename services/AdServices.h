#pragma once
// The two ad SDKs as local simulations, driven by the scenario's `ads` key: whether each one
// initialises, whether it fills each format, how long a load takes, and whether a rewarded ad
// ends with its reward. Every request, show, hide and destroy is traced (`ad` with `network`,
// `op`, `format`). Full-screen formats appear as the device's "TEST ADVERTISEMENT" overlay; in a
// run without a player (the headless runner, tests) a simulated viewer closes each one as soon
// as its countdown allows, and a viewer who skips a rewarded ad closes it after a few seconds.
// While a full-screen ad is up the game stands still (time scale 0), as a phone suspends it.
//
// Completions and ad callbacks come in the subsystems' update of a later frame. The AdMob
// simulation calls its callbacks on its own SDK thread, as the real SDK does: a caller hands them
// on to the main thread itself (the frame waits while the SDK thread makes each call, so runs
// stay deterministic). AppLovin calls them on the main thread, as its handlers expect.
// Callbacks are kept by value until they run: a caller that may go away first guards them.
#include <array>
#include <memory>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "services/DueQueue.h"

namespace services {

enum class AdFormat { Banner, Mrec, Interstitial, Rewarded, AppOpen };
QM_ENUM_NAMES(AdFormat, "Banner", "Mrec", "Interstitial", "Rewarded", "AppOpen")

enum class ConsentAnswer { NotRequired, Required, Error };
QM_ENUM_NAMES(ConsentAnswer, "not_required", "required", "error")

/// What the simulated user does with a consent form, and what the platform then stores.
struct ConsentFormScenario {
    /// The form comes back with an error instead of an answer.
    bool error = false;
    /// After the answer, whether the platform lets ads be requested.
    bool adsAllowed = true;
    /// The IAB TCF purpose text stored ('1' per consented purpose) and the gdpr-applies flag.
    std::string purposes = "1111111111";
    int gdprApplies = 1;
};

struct AdScenario {
    struct Network {
        bool init = true;
        /// By AdFormat. Nothing fills unless the scenario says so, so a run without an `ads`
        /// key plays as before any network existed.
        std::array<bool, 5> fill{};
        /// Real seconds a load takes.
        double latency = 0.3;
    };
    Network admob, applovin;
    ConsentAnswer consent = ConsentAnswer::NotRequired;
    ConsentFormScenario consentForm;
    /// The viewer watches rewarded ads to their reward ("earn") or closes them early ("skip").
    bool rewardEarned = true;
    /// A simulated viewer closes full-screen ads (false when a player sits at the window).
    bool viewerClosesAds = true;
    /// Real seconds until the SDK reports ready.
    double initSeconds = 0.5;

    /// Reads the runner's `ads` object (null gives the defaults). On a bad value: nullopt and
    /// `error` reads "ads.<path>: <problem>".
    static std::optional<AdScenario> FromJson(const engine::Json& ads, std::string* error);
};

/// Seconds before the viewer may close each full-screen format.
double CountdownSeconds(AdFormat format);
/// Revenue in USD one impression of the format pays in the simulation.
double ImpressionRevenue(AdFormat format);

/// What a shown ad reports back. Any may be empty. A click (AdSdk::Click) on a banner or MREC
/// view runs `expanded`, `clicked` and `collapsed`; on a full-screen ad, `clicked`.
struct AdShowCallbacks {
    std::function<void()> displayed;
    std::function<void()> rewarded;  ///< rewarded ads only, before `closed`
    std::function<void()> closed;
    std::function<void(double revenueUsd)> paid;
    std::function<void()> clicked;
    std::function<void()> expanded;
    std::function<void()> collapsed;
};

/// Where and how large a banner or MREC view is, as its network created it: a size in the SDK's
/// units (0: the format's own) and a named position or, when `custom`, a top-left corner.
struct AdViewLayout {
    int width = 0, height = 0;
    std::string position;
    bool custom = false;
    float x = 0, y = 0;
};

/// The name the simulated mediation reports as the network that filled an ad.
inline constexpr const char* kSimulatedFillNetwork = "TestNetwork";

class AdServices;

class AdSdk {
public:
    /// `ownThread`: the SDK answers on its own thread (AdMob), else on the main thread.
    AdSdk(AdServices& hub, std::string name, const AdScenario::Network* scenario, bool ownThread);

    /// `done(true)` once ready, `done(false)` when the scenario says it never initialises.
    void Initialize(std::function<void(bool)> done);
    bool initialized() const { return initialized_; }

    /// Traces a request; `done(filled, error)` after the load latency. A banner or MREC view of
    /// the AdMob SDK appears as soon as it is filled (as that SDK's views do), reporting clicks
    /// and paid impressions through `view`.
    void Load(AdFormat format, const std::string& unit, std::function<void(bool filled, std::string error)> done,
              AdShowCallbacks view = {});
    /// Banner and MREC: the view appears. Full-screen formats: the overlay comes up; the
    /// callbacks follow as the viewer watches and closes it. False (nothing shown, no callback)
    /// while another full-screen ad is on screen.
    bool Show(AdFormat format, const std::string& unit, AdShowCallbacks callbacks);
    void Hide(AdFormat format);
    void Destroy(AdFormat format);
    /// The viewer taps the banner / MREC view or the full-screen ad of `format` on screen; its
    /// click callbacks follow like the SDK's other answers. Nothing on screen: nothing happens.
    void Click(AdFormat format);
    /// Records the layout a network gave its view (the desktop draws it there).
    void SetViewLayout(AdFormat format, AdViewLayout layout) { layouts_[static_cast<int>(format)] = std::move(layout); }
    const AdViewLayout& viewLayout(AdFormat format) const { return layouts_[static_cast<int>(format)]; }

    /// Whether a banner / MREC view is on screen (what the desktop draws).
    bool viewVisible(AdFormat format) const { return visible_[static_cast<int>(format)]; }
    const std::string& name() const { return name_; }
    const AdScenario::Network& scenario() const { return *scenario_; }

private:
    void Trace(const char* op, AdFormat format);
    /// Runs `fn` (the SDK's own bookkeeping) on the main thread after `delay` real seconds.
    void Answer(double delay, std::function<void()> fn);
    /// Makes a call into the caller's callbacks: on the SDK thread for an SDK with its own.
    void Deliver(std::function<void()> call);
    AdServices& hub_;
    bool ownThread_ = false;
    std::string name_;
    const AdScenario::Network* scenario_;
    bool initialized_ = false;
    std::array<bool, 5> visible_{};
    std::array<AdViewLayout, 5> layouts_{};
    std::array<bool, 5> filled_{};  ///< banner / MREC: the view's last load filled
    /// Callbacks of the ad of each format now on screen (for clicks).
    std::array<AdShowCallbacks, 5> onScreen_{};
};

/// The consent platform as a local simulation: an information update answered from the
/// scenario's `consent`, a form the simulated user answers from `consent_form`, whether ads may
/// be requested, and the IAB TCF keys it writes to the preference store, as the real one does.
/// Answers arrive on the main thread in a later frame.
class ConsentPlatform {
public:
    enum class Status { Unknown, NotRequired, Required, Obtained };

    struct RequestParameters {
        bool tagForUnderAgeOfConsent = false;
        int debugGeography = 0;
        std::vector<std::string> testDeviceHashedIds;
    };

    explicit ConsentPlatform(AdServices& hub) : hub_(hub) {}
    /// `done(error)`: empty on success, then status() tells the answer.
    void RequestInfoUpdate(RequestParameters params, std::function<void(std::string error)> done);
    /// Shows the form when one is required; `done(error)` once it is dismissed.
    void LoadAndShowFormIfRequired(std::function<void(std::string error)> done);
    Status status() const { return status_; }
    bool CanRequestAds() const { return canRequestAds_; }
    const RequestParameters& lastRequest() const { return lastRequest_; }

private:
    AdServices& hub_;
    Status status_ = Status::Unknown;
    bool canRequestAds_ = false;
    RequestParameters lastRequest_;
};

/// One worker thread standing in for an SDK's own thread.
class SdkThread {
public:
    SdkThread();
    ~SdkThread();
    SdkThread(const SdkThread&) = delete;
    SdkThread& operator=(const SdkThread&) = delete;
    /// Runs `job` on the thread, after the jobs given before it.
    void Run(std::function<void()> job);
    /// Blocks until every job given so far has finished.
    void WaitIdle();

private:
    struct State;
    std::unique_ptr<State> state_;
};

class AdServices : public engine::Subsystem {
public:
    AdServices(engine::Engine& engine, AdScenario scenario = {});
    ~AdServices() override;

    AdSdk& admob() { return admob_; }
    AdSdk& applovin() { return applovin_; }
    ConsentPlatform& consent() { return consent_; }
    AdScenario& scenario() { return scenario_; }
    /// A full-screen ad is on screen.
    bool showingFullScreen() const { return showing_.active; }
    engine::Engine& engine() { return engine_; }

    /// Runs `fn` on the main thread in the first frame at least `delay` real seconds from now.
    void Post(double delay, std::function<void()> fn);
    /// Runs `call` on the SDK thread and waits until it has returned.
    void RunOnSdkThread(std::function<void()> call);
    /// Callbacks made on the SDK thread so far.
    std::size_t callsFromSdkThread() const { return fromSdkThread_; }
    double Now() const { return engine_.time().realtimeSinceStartup; }

    /// Delivers due completions and lets the viewer close an ad. Runs after the components'
    /// Update, so what the callbacks change is seen by the whole next frame (input included).
    void Update() override;

private:
    friend class AdSdk;
    friend class ConsentPlatform;
    /// The full-screen ad on screen, for the simulated viewer.
    struct Showing {
        bool active = false;
        AdFormat format = AdFormat::Interstitial;
        double shownAt = 0;
        std::uint64_t serial = 0;
    };
    engine::Engine& engine_;
    AdScenario scenario_;
    AdSdk admob_, applovin_;
    ConsentPlatform consent_{*this};
    DueQueue pending_;
    Showing showing_;
    std::uint64_t showSerial_ = 0;
    SdkThread sdkThread_;
    std::size_t fromSdkThread_ = 0;
};

}  // namespace services
