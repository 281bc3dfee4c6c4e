// Callbacks posted from many threads reach the main thread once each, in order per thread, and
// nothing runs after the queue is closed. Run under the thread sanitizer too (tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "services/AdServices.h"
#include "services/MainThreadQueue.h"

using services::MainThreadQueue;
using namespace services;

namespace {

TEST(MainThreadQueue, TenThousandCallbacksFromEightThreadsArriveOnceEachInOrderPerThread) {
    constexpr int kThreads = 8, kPerThread = 1250;
    MainThreadQueue queue;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads);  // touched on the main thread only
    std::atomic<int> offMain{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                queue.Post([&, t, i] {
                    if (std::this_thread::get_id() != mainThread) ++offMain;
                    seen[static_cast<std::size_t>(t)].push_back(i);
                });
            ++done;
        });
    // The main thread keeps draining while the callbacks pour in, as the frame loop does.
    std::size_t ran = 0;
    while (done.load() < kThreads) ran += queue.Drain();
    for (auto& th : threads) th.join();
    ran += queue.Drain();

    EXPECT_EQ(ran, static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(offMain.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        const auto& s = seen[static_cast<std::size_t>(t)];
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kPerThread)) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(s[static_cast<std::size_t>(i)], i) << "thread " << t;
    }
}

TEST(MainThreadQueue, AHandlerThatPostsWaitsForTheNextDrainAndAClosedQueueRunsNothing) {
    MainThreadQueue queue;
    int runs = 0;
    queue.Post([&] {
        ++runs;
        queue.Post([&] { ++runs; });
    });
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.pending(), 1u);
    queue.Close();
    EXPECT_FALSE(queue.Post([&] { ++runs; }));
    EXPECT_EQ(queue.Drain(), 0u);
    EXPECT_EQ(runs, 1);
}

TEST(AdSdkThread, AdmobCallsBackOnItsOwnThreadAppLovinOnTheMainThreadBothInOrder) {
    engine::Engine e;
    AdScenario sc;
    sc.admob.fill.fill(true);
    sc.applovin.fill.fill(true);
    sc.admob.latency = sc.applovin.latency = 0;
    auto& ads = e.AddSubsystem<AdServices>(e, sc);
    const auto mainThread = std::this_thread::get_id();
    for (AdSdk* sdk : {&ads.admob(), &ads.applovin()}) {
        SCOPED_TRACE(sdk->name());
        const bool ownThread = sdk == &ads.admob();
        const std::size_t before = ads.callsFromSdkThread();
        // Touched by the callbacks, read by the main thread after the frame: the frame waits for
        // each call, so no lock is needed here (the thread sanitizer checks that claim).
        std::vector<int> order;
        int wrongThread = 0;
        bool ready = false;
        sdk->Initialize([&](bool ok) { ready = ok; });
        for (int i = 0; i < 30 && !ready; ++i) e.Tick(1.0 / 60);
        ASSERT_TRUE(ready);
        for (int i = 0; i < 500; ++i)
            sdk->Load(AdFormat::Interstitial, "unit", [&, i](bool filled, const std::string&) {
                if ((std::this_thread::get_id() != mainThread) != ownThread || !filled) ++wrongThread;
                order.push_back(i);
            });
        e.Tick(1.0 / 60);
        ASSERT_EQ(order.size(), 500u);
        for (int i = 0; i < 500; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
        EXPECT_EQ(wrongThread, 0);
        EXPECT_EQ(ads.callsFromSdkThread() - before, ownThread ? 501u : 0u) << "the start-up answer and every load";
    }
}

}  // namespace
