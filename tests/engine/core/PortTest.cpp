// Ports: one provider per port type and engine, withdrawn with the component that provides it,
// and never shared between two engines.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"

namespace {

struct CountPort {
    virtual ~CountPort() = default;
    virtual int Count() const = 0;
};

struct OtherPort {
    virtual ~OtherPort() = default;
    virtual int Other() const = 0;
};

class Provider : public engine::Component, public CountPort {
public:
    int value = 1;
    int Count() const override { return value; }
    // The provider registers itself, so no owner argument is needed. AddComponent has already run
    // Awake by the time it returns, which is why the tests can ask for the port on the very next
    // line.
    void Awake() override { engine().Provide<CountPort>(this); }
};

// A port object that is not itself a component, kept by one.
struct Helper : OtherPort {
    int Other() const override { return 7; }
};

class HelperOwner : public engine::Component {
public:
    Helper helper;
    // Helper is not a component, so the component whose destruction withdraws the port is passed
    // as the second argument. The helper is a member, so the registered pointer lives exactly as
    // long as that owner.
    void Awake() override { engine().Provide<OtherPort>(&helper, *this); }
};

// Asks for the port while being destroyed together with its provider.
class Asker : public engine::Component {
public:
    // Has to be set before the component is destroyed, because OnDestroy writes through it without
    // a null check.
    int* seen = nullptr;
    void OnDestroy() override { *seen = engine().Port<CountPort>() ? 1 : 0; }
};

TEST(Ports, AnAbsentPortAnswersNull) {
    engine::Engine e;
    EXPECT_EQ(e.Port<CountPort>(), nullptr);
    e.Withdraw<CountPort>();  // withdrawing nothing is harmless
    EXPECT_EQ(e.Port<CountPort>(), nullptr);
}

TEST(Ports, ProvidedInAwakeAndWithdrawnWhenTheProviderIsDestroyed) {
    engine::Engine e;
    auto* go = e.CreateObject("Level");
    auto* p = go->AddComponent<Provider>();
    ASSERT_EQ(e.Port<CountPort>(), p);
    e.Destroy(go);
    EXPECT_EQ(e.Port<CountPort>(), p) << "destruction waits for the end of the frame";
    e.Tick(0.02);
    EXPECT_EQ(e.Port<CountPort>(), nullptr);
}

TEST(Ports, AHelperObjectIsWithdrawnWithItsOwner) {
    engine::Engine e;
    auto* owner = e.CreateObject("Owner")->AddComponent<HelperOwner>();
    ASSERT_NE(e.Port<OtherPort>(), nullptr);
    EXPECT_EQ(e.Port<OtherPort>()->Other(), 7);
    // Destroys the component alone, not the "Owner" object it sits on; that must be enough to
    // withdraw the port.
    e.Destroy(owner);
    e.Tick(0.02);
    EXPECT_EQ(e.Port<OtherPort>(), nullptr);
}

TEST(Ports, AReplacedProviderGoingLeavesTheNewOne) {
    engine::Engine e;
    auto* first = e.CreateObject("First")->AddComponent<Provider>();
    auto* second = e.CreateObject("Second")->AddComponent<Provider>();
    second->value = 2;
    ASSERT_EQ(e.Port<CountPort>(), second) << "a later provider replaces an earlier one";
    e.Withdraw<CountPort>(first);
    EXPECT_EQ(e.Port<CountPort>(), second) << "withdrawing a replaced provider is a no-op";
    // Destroying the replaced provider must not empty the slot, so its withdrawal has to compare
    // pointers, not just clear the type.
    e.Destroy(first);
    e.Tick(0.02);
    EXPECT_EQ(e.Port<CountPort>(), second);
    e.Withdraw<CountPort>(second);
    EXPECT_EQ(e.Port<CountPort>(), nullptr);
}

TEST(Ports, OneTypePerSlotAndOneEnginePerProvider) {
    engine::Engine a;
    auto* p = a.CreateObject("Level")->AddComponent<Provider>();
    // Created while the first engine already has its provider, so a slot shared across the process
    // would show up here as a non-null port.
    engine::Engine b;
    EXPECT_EQ(a.Port<CountPort>(), p);
    EXPECT_EQ(b.Port<CountPort>(), nullptr) << "two engines never share a port";
    EXPECT_EQ(a.Port<OtherPort>(), nullptr);
    a.Provide<CountPort>(nullptr);
    EXPECT_EQ(a.Port<CountPort>(), nullptr) << "providing null withdraws";
}

TEST(Ports, ComponentsDyingWithTheProviderStillReachItInTheirCallbacks) {
    engine::Engine e;
    auto* go = e.CreateObject("Level");
    go->AddComponent<Provider>();
    // Asker writes 0 or 1, so a leftover -1 would mean that its OnDestroy did not run at all.
    int seen = -1;
    e.CreateObject("Enemy", &go->transform())->AddComponent<Asker>()->seen = &seen;
    e.Destroy(go);
    e.Tick(0.02);
    EXPECT_EQ(seen, 1) << "the whole dying tree runs its callbacks before the port goes";
    EXPECT_EQ(e.Port<CountPort>(), nullptr);
}

TEST(Ports, EngineTeardownRunsCallbacksWithPortsStillThere) {
    // Declared outside the inner scope because Asker writes to it while the engine is being
    // destroyed.
    int seen = -1;
    {
        engine::Engine e;
        auto* go = e.CreateObject("Level");
        go->AddComponent<Provider>();
        go->AddComponent<Asker>()->seen = &seen;
    }
    EXPECT_EQ(seen, 1);
}

}  // namespace
