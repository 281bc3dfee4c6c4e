// Multicast events: order of listeners, and changes to the listener list while raising.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Event.h"

TEST(Event, ListenersRunInOrderAndChangesDuringARaiseAreSafe) {
    engine::Event<int> changed;
    std::string log;
    int second = 0;
    changed.Add([&](int v) { log += "a" + std::to_string(v); });
    second = changed.Add([&](int v) {
        log += "b" + std::to_string(v);
        changed.Remove(second);                            // removes itself mid-raise
        changed.Add([&](int w) { log += "c" + std::to_string(w); });  // waits for the next raise
    });
    changed.Raise(1);
    EXPECT_EQ(log, "a1b1");
    EXPECT_EQ(changed.size(), 2u);
    log.clear();
    changed.Raise(2);
    EXPECT_EQ(log, "a2c2");
}

TEST(Event, RemovingAnUnknownIdDoesNothing) {
    engine::Event<> e;
    int calls = 0;
    e.Add([&] { ++calls; });
    e.Remove(42);
    e.Raise();
    EXPECT_EQ(calls, 1);
}
