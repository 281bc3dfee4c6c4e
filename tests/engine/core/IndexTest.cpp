// Lookups by name, tag and type go through indexes kept up as objects change, and an object's
// activeInHierarchy and GetComponent answers are remembered between changes. Each test checks
// the indexed or remembered answer against a plain scan (creation order, parent walk, component
// list), so a missed update shows as a mismatch.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "CoreTestSupport.h"

using namespace coretest;
using engine::Component;
using engine::Engine;
using engine::GameObject;
using engine::Ref;

namespace {

struct Shape : Component {};
struct Round : Shape {};
struct Square : Shape {};
// A second base, so the queried type sits away from the component's own address.
struct Labelled {
    virtual ~Labelled() = default;
    int label = 0;
};
struct LabelledRound : Round, Labelled {};

/// Everything a test made, in creation order, with the answers a scan gives.
struct World {
    Engine e;
    std::vector<Ref<GameObject>> objects;
    std::vector<Ref<Component>> components;

    GameObject* Make(const std::string& name, GameObject* parent = nullptr) {
        GameObject* go = e.CreateObject(name, parent ? &parent->transform() : nullptr);
        objects.emplace_back(go);
        return go;
    }
    template <class T>
    T* Add(GameObject* go) {
        T* c = go->AddComponent<T>();
        components.emplace_back(c);
        return c;
    }
    // Active up the whole parent chain, walked every time.
    static bool ActiveByWalk(const GameObject& go) {
        for (const engine::Transform* t = &go.transform(); t; t = t->parent())
            if (!t->gameObject().activeSelf()) return false;
        return true;
    }
    template <class T>
    static T* FirstByScan(const GameObject& go) {
        for (auto& c : go.components())
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    std::vector<GameObject*> Live() const {
        std::vector<GameObject*> out;
        for (auto& r : objects)
            if (r && ActiveByWalk(*r)) out.push_back(r.get());
        return out;
    }
    GameObject* ScanName(const std::string& name) const {
        for (GameObject* go : Live())
            if (go->name == name) return go;
        return nullptr;
    }
    // A '/'-path: a live root of the first name (creation order), then the first child of each
    // next name in sibling order; the object reached must be active.
    GameObject* ScanPath(const std::vector<std::string>& parts) const {
        for (auto& r : objects) {
            if (!r || r->transform().parent() || !ActiveByWalk(*r) || r->name != parts.front()) continue;
            const engine::Transform* at = &r->transform();
            for (std::size_t i = 1; at && i < parts.size(); ++i) {
                const engine::Transform* next = nullptr;
                for (const engine::Transform* c : at->children())
                    if (!c->gameObject().IsDestroyed() && c->gameObject().name == parts[i]) {
                        next = c;
                        break;
                    }
                at = next;
            }
            if (at && ActiveByWalk(at->gameObject())) return &at->gameObject();
        }
        return nullptr;
    }
    std::vector<GameObject*> ScanTag(const std::string& tag) const {
        std::vector<GameObject*> out;
        for (GameObject* go : Live())
            if (go->tag == tag) out.push_back(go);
        return out;
    }
    template <class T>
    std::vector<T*> ScanType(bool includeInactive) const {
        std::vector<T*> out;
        for (auto& r : components) {
            Component* c = r.get();
            if (!c || (!includeInactive && !ActiveByWalk(c->gameObject()))) continue;
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        }
        return out;
    }
    GameObject* Pick(std::mt19937& rng) const {
        std::vector<GameObject*> alive;
        for (auto& r : objects)
            if (r) alive.push_back(r.get());
        if (alive.empty()) return nullptr;
        return alive[std::uniform_int_distribution<std::size_t>(0, alive.size() - 1)(rng)];
    }
};

const std::vector<std::string> kNames = {"A", "B", "C", "Button", ""};
const std::vector<std::string> kTags = {"Untagged", "Enemy", "Player"};
const std::vector<std::vector<std::string>> kPaths = {{"A", "B"}, {"B", "A", "C"}, {"A", "Button"}, {"C", "A"}};

void ExpectIndexesMatchScan(const World& w, const std::string& when, std::vector<engine::NameLookup>* lookups = nullptr) {
    for (auto& r : w.objects) {
        if (!r) continue;
        EXPECT_EQ(r->activeInHierarchy(), World::ActiveByWalk(*r)) << when << ": " << r->path();
        EXPECT_EQ(r->GetComponent<Shape>(), World::FirstByScan<Shape>(*r)) << when << ": " << r->path();
        EXPECT_EQ(r->GetComponent<Round>(), World::FirstByScan<Round>(*r)) << when << ": " << r->path();
        EXPECT_EQ(r->GetComponent<Square>(), World::FirstByScan<Square>(*r)) << when << ": " << r->path();
        std::vector<Shape*> shapes;
        for (auto& c : r->components())
            if (auto* t = dynamic_cast<Shape*>(c.get()); t && !c->IsDestroyed()) shapes.push_back(t);
        EXPECT_EQ(r->GetComponents<Shape>(), shapes) << when << ": " << r->path();
    }
    for (const std::string& name : kNames)
        EXPECT_EQ(w.e.Find(name), w.ScanName(name)) << when << ": Find(\"" << name << "\")";
    if (lookups) {
        for (engine::NameLookup& lookup : *lookups) {
            GameObject* scanned = lookup.name() == "A/B" ? w.ScanPath({"A", "B"}) : w.ScanName(lookup.name());
            EXPECT_EQ(w.e.Find(lookup), scanned) << when << ": lookup of \"" << lookup.name() << "\"";
        }
    }
    for (const std::vector<std::string>& path : kPaths) {
        std::string joined = path.front();
        for (std::size_t i = 1; i < path.size(); ++i) joined += "/" + path[i];
        EXPECT_EQ(w.e.Find(joined), w.ScanPath(path)) << when << ": Find(\"" << joined << "\")";
    }
    for (const std::string& tag : kTags) {
        auto scanned = w.ScanTag(tag);
        EXPECT_EQ(w.e.FindGameObjectsWithTag(tag), scanned) << when << ": tag " << tag;
        EXPECT_EQ(w.e.FindWithTag(tag), scanned.empty() ? nullptr : scanned.front()) << when << ": tag " << tag;
    }
    for (bool inactive : {false, true}) {
        EXPECT_EQ(w.e.FindObjectsOfType<Shape>(inactive), w.ScanType<Shape>(inactive)) << when;
        EXPECT_EQ(w.e.FindObjectsOfType<Round>(inactive), w.ScanType<Round>(inactive)) << when;
        EXPECT_EQ(w.e.FindObjectsOfType<Component>(inactive), w.ScanType<Component>(inactive)) << when;
        EXPECT_EQ(w.e.FindObjectsOfType<Labelled>(inactive), w.ScanType<Labelled>(inactive)) << when;
    }
}

}  // namespace

TEST(Indexes, MatchAScanThroughRandomRenamesReparentingAndDestruction) {
    World w;
    std::mt19937 rng(7);
    auto any = [&](const auto& list) { return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)]; };
    // Kept across the steps, as the bot keeps its buttons' lookups.
    std::vector<engine::NameLookup> lookups;
    for (const std::string& name : kNames) lookups.emplace_back(name);
    lookups.emplace_back("A/B");
    // A type queried before any exists must still see what comes later.
    ExpectIndexesMatchScan(w, "empty", &lookups);
    for (int step = 0; step < 600; ++step) {
        int op = std::uniform_int_distribution<int>(0, 10)(rng);
        GameObject* go = w.Pick(rng);
        switch (op) {
            case 0:
            case 1: w.Make(any(kNames), go && op == 1 ? go : nullptr); break;
            case 2: if (go) go->name = any(kNames); break;
            case 3: if (go) go->tag = any(kTags); break;
            case 4: if (go) go->name += "A"; break;
            case 5: {
                GameObject* parent = w.Pick(rng);
                if (go) go->transform().SetParent(parent && parent != go ? &parent->transform() : nullptr);
                break;
            }
            case 6: if (go) go->SetActive(!go->activeSelf()); break;
            case 7:
                if (go) {
                    switch (rng() % 3) {
                        case 0: w.Add<Round>(go); break;
                        case 1: w.Add<Square>(go); break;
                        default: w.Add<LabelledRound>(go)->label = 1; break;
                    }
                }
                break;
            case 8:
                if (go) w.e.Destroy(go);  // handles empty now, memory freed at the frame's end
                break;
            case 9:
                if (!w.components.empty()) w.e.Destroy(any(w.components).get());
                break;
            case 10:
                if (go) {
                    if (rng() % 2) go->transform().SetAsFirstSibling();
                    else go->transform().SetAsLastSibling();
                }
                break;
        }
        ExpectIndexesMatchScan(w, "step " + std::to_string(step), &lookups);
        if (step % 25 == 24) w.e.Tick(1.0 / 60);
        if (testing::Test::HasFailure()) return;
    }
}

TEST(Indexes, ChangesMadeInsideAFrameAreSeenAtOnce) {
    World w;
    GameObject* a = w.Make("A");
    GameObject* b = w.Make("B");
    auto* r = a->AddComponent<Recorder>();
    std::vector<GameObject*> seen;
    r->onUpdate = [&](Recorder& self) {
        if (!seen.empty()) return;
        Engine& e = self.engine();
        b->name = "A";
        seen.push_back(e.Find("A"));  // a was made first
        a->name = "Z";
        seen.push_back(e.Find("A"));
        e.Destroy(b);
        seen.push_back(e.Find("A"));
        GameObject* late = e.CreateObject("A");
        late->tag = "Enemy";
        seen.push_back(e.Find("A"));
        seen.push_back(e.FindWithTag("Enemy"));
    };
    w.e.Tick(1.0 / 60);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], a);
    EXPECT_EQ(seen[1], b);
    EXPECT_EQ(seen[2], nullptr);
    ASSERT_NE(seen[3], nullptr);
    EXPECT_EQ(seen[4], seen[3]);
    w.e.Tick(1.0 / 60);
    EXPECT_EQ(w.e.Find("A"), seen[3]) << "the late object survives the frame's clean-up";
    EXPECT_EQ(w.e.Find("Z"), a);
}

TEST(Indexes, PathLookupStartsAtARootAndFollowsRenamesAndReparenting) {
    World w;
    GameObject* canvas = w.Make("Canvas");
    GameObject* panel = w.Make("Panel", canvas);
    GameObject* button = w.Make("Button", panel);
    GameObject* nested = w.Make("Canvas", panel);  // same name as the root, not a root itself
    EXPECT_EQ(w.e.Find("Canvas/Panel/Button"), button);
    EXPECT_EQ(w.e.Find("Canvas"), canvas);
    nested->transform().SetParent(nullptr);
    canvas->name = "Old";
    EXPECT_EQ(w.e.Find("Canvas/Panel/Button"), nullptr) << "the other Canvas root has no such child";
    EXPECT_EQ(w.e.Find("Old/Panel/Button"), button);
    panel->transform().SetParent(&nested->transform());
    EXPECT_EQ(w.e.Find("Canvas/Panel/Button"), button);
    EXPECT_EQ(w.e.Find("Canvas"), nested);
    // Two children of one name: the path names the first in sibling order, as it is now.
    GameObject* twin = w.Make("Button", panel);
    EXPECT_EQ(w.e.Find("Canvas/Panel/Button"), button);
    twin->transform().SetAsFirstSibling();
    EXPECT_EQ(w.e.Find("Canvas/Panel/Button"), twin);
    twin->transform().SetAsLastSibling();
    EXPECT_EQ(w.e.Find("Canvas/Panel/Button"), button);
    button->SetActive(false);
    EXPECT_EQ(w.e.Find("Canvas/Panel/Button"), nullptr) << "the path's first match is inactive";
    button->SetActive(true);
    EXPECT_EQ(w.e.Find("Canvas/Panel/Button"), button);
}

TEST(Indexes, CopiesOfANameAreDetachedValues) {
    World w;
    GameObject* a = w.Make("A");
    auto copy = a->name;  // a plain value: changing it renames nothing
    copy = "B";
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(w.e.Find("B"), nullptr);
    EXPECT_EQ(w.e.Find("A"), a);
    std::string joined = "x/" + a->name + "/" + copy;
    EXPECT_EQ(joined, "x/A/B");
}

// A remembered answer for one name stands through changes elsewhere in the tree, but each of
// these changes to the objects of that name, or to their ancestors only, must move it.
TEST(Indexes, AnswerForANameMovesWithChangesToItsObjectsAndTheirAncestors) {
    struct Case {
        const char* change;
        std::function<void(World&, GameObject* top, GameObject* mid, GameObject* button)> apply;
        enum { kButton, kEarlier, kNone } answer;  // what Find("Button") answers after it
    };
    const std::vector<Case> cases = {
        {"top deactivated", [](World&, GameObject* top, GameObject*, GameObject*) { top->SetActive(false); }, Case::kNone},
        {"middle moved under an inactive root",
         [](World& w, GameObject*, GameObject* mid, GameObject*) {
             GameObject* hidden = w.Make("Hidden");
             hidden->SetActive(false);
             mid->transform().SetParent(&hidden->transform());
         },
         Case::kNone},
        {"top moved under an inactive root",
         [](World& w, GameObject* top, GameObject*, GameObject*) {
             GameObject* hidden = w.Make("Hidden");
             hidden->SetActive(false);
             top->transform().SetParent(&hidden->transform());
         },
         Case::kNone},
        {"middle destroyed", [](World& w, GameObject*, GameObject* mid, GameObject*) { w.e.Destroy(mid); }, Case::kNone},
        {"middle renamed", [](World&, GameObject*, GameObject* mid, GameObject*) { mid->name = "Other"; }, Case::kButton},
        {"top moved to the root",
         [](World&, GameObject* top, GameObject*, GameObject*) { top->transform().SetParent(nullptr); },
         Case::kButton},
        {"an earlier Button made active under the top",
         [](World& w, GameObject* top, GameObject*, GameObject*) {
             // made before `button` but inactive until now: it comes first once active
             GameObject* early = w.objects.front().get();
             early->SetActive(true);
             early->transform().SetParent(&top->transform());
         },
         Case::kEarlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        World w;
        GameObject* early = w.Make("Early");  // the first object made
        GameObject* earlyButton = w.Make("Button", early);
        early->SetActive(false);
        GameObject* outer = w.Make("Outer");
        GameObject* top = w.Make("Top", outer);
        GameObject* mid = w.Make("Mid", top);
        GameObject* button = w.Make("Button", mid);
        button->tag = "Enemy";
        GameObject* elsewhere = w.Make("Elsewhere");
        ASSERT_EQ(w.e.Find("Button"), button);
        ASSERT_EQ(w.e.FindWithTag("Enemy"), button);
        // Busy elsewhere: bullets made, parented, hidden and destroyed leave the answer standing.
        GameObject* bullet = w.Make("Bullet", elsewhere);
        bullet->SetActive(false);
        w.e.Destroy(bullet);
        EXPECT_EQ(w.e.Find("Button"), button);
        c.apply(w, top, mid, button);
        GameObject* expected = c.answer == Case::kButton ? button : c.answer == Case::kEarlier ? earlyButton : nullptr;
        EXPECT_EQ(w.e.Find("Button"), expected);
        EXPECT_EQ(w.ScanName("Button"), expected);
        EXPECT_EQ(w.e.FindWithTag("Enemy"), w.ScanTag("Enemy").empty() ? nullptr : w.ScanTag("Enemy").front());
        EXPECT_EQ(w.e.FindGameObjectsWithTag("Enemy"), w.ScanTag("Enemy"));
        EXPECT_EQ(button->activeInHierarchy(), World::ActiveByWalk(*button));
        w.e.Tick(1.0 / 60);
        EXPECT_EQ(w.e.Find("Button"), w.ScanName("Button")) << "after the frame's clean-up";
    }
}

// A kept lookup must not hold on to what its engine dropped: names whose objects all went (once
// enough empty ones piled up to be dropped), or a whole engine replaced by another, perhaps at
// the same address.
TEST(Indexes, KeptNameLookupsFollowDroppedNamesAndEngines) {
    engine::NameLookup button("Button");
    {
        World w;
        GameObject* kept = w.Make("Kept");
        engine::NameLookup keptLookup("Kept");
        EXPECT_EQ(w.e.Find(keptLookup), kept);
        GameObject* first = w.Make("Button");
        EXPECT_EQ(w.e.Find(button), first);
        w.e.Destroy(first);
        w.e.Tick(1.0 / 60);
        EXPECT_EQ(w.e.Find(button), nullptr);
        // Thousands of names used once and destroyed: their empty places, the button's among
        // them, are dropped in the end.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 1500; ++i) w.e.Destroy(w.Make("Shot " + std::to_string(round) + "." + std::to_string(i)));
            w.e.Tick(1.0 / 60);
            EXPECT_EQ(w.e.Find(button), nullptr);
            EXPECT_EQ(w.e.Find(keptLookup), kept);
        }
        GameObject* second = w.Make("Button");
        EXPECT_EQ(w.e.Find(button), second);
    }
    for (int i = 0; i < 3; ++i) {
        auto e = std::make_unique<Engine>();
        EXPECT_EQ(e->Find(button), nullptr) << "a new engine has no such object";
        GameObject* made = e->CreateObject("Button");
        EXPECT_EQ(e->Find(button), made);
    }
}
