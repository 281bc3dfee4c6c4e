// The remote data store and its fetch sequence: local defaults usable at once, remote values
// over them after the first successful fetch (rounded or truncated per key), no event without
// one, bad remote values ignored with a warning, and readers that listen only while enabled.
#include "tests/monetization/Fixture.h"

#include "monetization/RemoteReader.h"

using namespace QuillmoorMonetization::AdsManagement;
using QuillmoorMonetization::RemoteReader;
using engine::Json;

namespace {

// Values such as 1200.7, 150.3 and 80.3 have no exact single-precision form, so rounding shows in
// them; 2.5 and the whole numbers survive it unchanged. Flags not set here keep the defaults of
// ConfigData.
ConfigData SceneDefaults() {
    ConfigData c;
    c.doubleData.AlertTimer = 2.5;
    c.doubleData.PlayerHealth = 500.1;
    c.doubleData.EnemyHealthMelee = 80.3;
    c.doubleData.EnemyHealthArmed = 100;
    c.doubleData.EnemyHealthSniper = 90;
    c.doubleData.EnemyHealthBoss = 1200.7;
    c.doubleData.KillRewardMelee = 10;
    c.doubleData.KillRewardArmed = 15;
    c.doubleData.KillRewardSniper = 20;
    c.doubleData.KillRewardBoss = 150.3;
    c.booleanData.Tutorial = true;
    c.booleanData.CutScene = true;
    c.booleanData.MedKit = true;
    c.booleanData.DirectInGameOnFirstOpen = true;
    return c;
}

// Gives the double that a trip through single precision leaves: 1200.7 becomes 1200.699951171875.
// Expected values go through it so that they can be compared exactly.
double Single(double v) { return static_cast<double>(static_cast<float>(v)); }

class RemoteConfigTest : public monetizationtest::LibraryTest {
protected:
    // What the ads manager's start-up does: the store exists, defaults are seeded, Firebase starts.
    void StartLibrary(services::ServiceScenario sc, Json device = Json::object()) {
        Launch(std::move(sc), std::move(device));
        store = e->CreateObject("RemoteData")->AddComponent<RemoteData>();
        // The scene values and the gaps must be in place before the seeding call, which reads them
        // once into the store and the in-app defaults.
        store->ConfigData = SceneDefaults();
        settings.interstitialGap = 30;
        settings.appOpenGap = 20;
        // The last argument is the ads manager's own flag and ends up under the key AppOpenPlace.
        RemoteConfigManager::InitRemoteDefaultValues(settings, true);
        // The counter joins the event before Firebase starts, so it cannot miss an announcement.
        eventId = RemoteConfigManager::onRemoteFetchComplete.Add([this] { ++fetchCompleteCount; });
        FirebaseManager::InitFirebase(*e);
    }
    // A missing key or another kind gives NAN, which equals nothing, so an EXPECT_EQ on it fails.
    // An EXPECT_NE would pass, so it needs an equality check beside it.
    double D(const std::string& key) {
        auto v = store->GetValue<DoubleValue>(key);
        return v ? v->value : NAN;
    }
    // False is a valid answer, so a missing key is reported as a failure of its own. EXPECT_TRUE
    // does not stop the function, hence the second check of v before it is read.
    bool B(const std::string& key) {
        auto v = store->GetValue<BooleanValue>(key);
        EXPECT_TRUE(v) << key;
        return v && v->value;
    }

    AdsSetting settings;
    RemoteData* store = nullptr;
    // StartLibrary does not zero this, so in a test that loops over several starts a count of 0
    // speaks for all the starts so far.
    int fetchCompleteCount = 0;
    int eventId = 0;
};

TEST_F(RemoteConfigTest, SeedsEveryKeyWithLocalDefaultsRoundingAllButPlayerHealth) {
    StartLibrary({});
    EXPECT_EQ(store->FetchedData.size(), 25u);
    EXPECT_EQ(RemoteConfigManager::defaults.size(), 25u);
    EXPECT_EQ(D("PlayerHealth"), 500.1);  // not rounded
    EXPECT_EQ(D("EnemyHealthBoss"), Single(1200.7));
    // Together with the line above this proves that the value really was rounded: 1200.7 itself
    // must no longer be found.
    EXPECT_NE(D("EnemyHealthBoss"), 1200.7);
    EXPECT_EQ(D("AlertTimer"), 2.5);
    EXPECT_EQ(D("ShowInterstitialAdAfter"), 30);
    EXPECT_EQ(D("ShowAppOpenAdAfter"), 20);
    EXPECT_EQ(D("ShowBannerAdAfter"), 5);
    EXPECT_TRUE(B("AppOpenPlace"));  // the ads manager's flag, not booleanData
    EXPECT_TRUE(B("Tutorial"));
    EXPECT_FALSE(B("MainMenuEveryLevel"));
    // std::get throws when the variant holds the other type, so these two lines check the kind of
    // the default as well as its value.
    EXPECT_EQ(std::get<bool>(RemoteConfigManager::defaults["MedKit"]), true);
    EXPECT_EQ(std::get<double>(RemoteConfigManager::defaults["KillRewardBoss"]), Single(150.3));
    // In table order, each announced as it is added.
    auto info = Logs("info");
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.front(), "Added new value for key 'CutScene'.");
}

TEST_F(RemoteConfigTest, WithoutASuccessfulFetchTheSceneDefaultsStayAndNoEventFires) {
    struct Case {
        const char* name;
        services::FetchBehaviour fetch;
        bool internet;
    } cases[] = {
        {"no network", services::FetchBehaviour::Success, false},
        {"failed fetch", services::FetchBehaviour::Fail, true},
        {"fetch never answers", services::FetchBehaviour::Never, true},
    };
    for (auto& c : cases) {
        // The managers keep their state in statics. Without the reset a case would begin with the
        // flags and listeners that the previous one left.
        ResetLibrary();
        services::ServiceScenario sc;
        sc.fetch = c.fetch;
        // The server offers a value far from the local 1200.7, so a value that slipped through
        // without a successful fetch would show.
        sc.values = {{"EnemyHealthBoss", 5000}};
        StartLibrary(sc, {{"internet", c.internet}});
        Run(10);
        // Firebase itself starts in all three cases and the fetch is attempted; what must stay
        // false is the flag of the remote config manager further down.
        EXPECT_TRUE(FirebaseManager::hasInitialized) << c.name;
        EXPECT_TRUE(Logged("info", "Fetching data...")) << c.name;
        EXPECT_EQ(D("EnemyHealthBoss"), Single(1200.7)) << c.name;
        EXPECT_EQ(fetchCompleteCount, 0) << c.name;
        EXPECT_FALSE(RemoteConfigManager::hasInitialized) << c.name;
        for (auto& line : Logs("info")) EXPECT_EQ(line.find("Remote data loaded"), std::string::npos) << c.name;
    }
}

TEST_F(RemoteConfigTest, ASuccessfulFetchStoresServerValuesOverDefaultsAndAnnouncesOnce) {
    services::ServiceScenario sc;
    // Firebase reports ready after half a second, so the run of 0.4 s ends just before it and the
    // following 3 s cover both fetches.
    sc.readyAfter = 0.5;
    sc.values = {{"ShowInterstitialAdAfter", 7.9}, {"ShowAppOpenAdAfter", 12.99}, {"PlayerHealth", 650.3},
                 {"ShowBannerAdAfter", 2.2},       {"MedKit", false},            {"DirectInGameOnFirstOpen", false},
                 {"Tutorial", "false"}};
    StartLibrary(sc);
    Run(0.4);
    EXPECT_FALSE(FirebaseManager::hasInitialized);
    Run(3);
    EXPECT_EQ(fetchCompleteCount, 1);
    // The interstitial and app-open gaps are cut to whole seconds, not rounded: 7.9 gives 7 and
    // 12.99 gives 12. The banner gap keeps its fraction.
    EXPECT_EQ(D("ShowInterstitialAdAfter"), 7);  // truncated
    EXPECT_EQ(D("ShowAppOpenAdAfter"), 12);
    // The seeded 500.1 kept its full precision, but a fetched value does not: 650.3 arrives as
    // about 650.299988.
    EXPECT_EQ(D("PlayerHealth"), Single(650.3));  // read back: rounded
    EXPECT_EQ(D("ShowBannerAdAfter"), Single(2.2));
    EXPECT_FALSE(B("MedKit"));
    // The server sent the text "false" here, not a JSON boolean, and it still counts as one.
    EXPECT_FALSE(B("Tutorial"));
    EXPECT_TRUE(B("DirectInGameOnFirstOpen"));  // local only
    // The server lacks these: the in-app defaults answer.
    EXPECT_EQ(D("KillRewardBoss"), Single(150.3));
    EXPECT_TRUE(B("CutScene"));
    EXPECT_TRUE(RemoteConfigManager::hasInitialized);  // second fetch activated
    EXPECT_EQ(RemoteConfigManager::app, &hub->remoteConfig());
    EXPECT_TRUE(hub->firebaseAnalytics().collectionEnabled());

    auto info = Logs("info");
    std::vector<std::string> sequence;
    // Only the start and end lines of each fetch are kept. Two fetches give four lines, although
    // the event fires once.
    for (auto& l : info)
        if (l == "Fetching data..." || l.rfind("Remote data loaded", 0) == 0) sequence.push_back(l);
    // Fetch times are the simulated device clock: the run starts at 2025-01-01 00:00:00 UTC.
    ASSERT_EQ(sequence.size(), 4u);
    EXPECT_EQ(sequence[0], "Fetching data...");
    EXPECT_EQ(sequence[1], "Remote data loaded and ready (last fetch time 2025-01-01 00:00:00).");
    EXPECT_EQ(sequence[2], "Fetching data...");
    // The last digit of the seconds is left open, because the second fetch may finish in a later
    // second than the first.
    EXPECT_EQ(sequence[3].rfind("Remote data loaded and ready (last fetch time 2025-01-01 00:00:0", 0), 0u);
    EXPECT_TRUE(Logged("info", "Updated value for key 'ShowInterstitialAdAfter'."));

    // Firebase ready again (a second start, a re-raised event) never raises a second announcement.
    RemoteConfigManager::Initialize(*e);
    Run(3);
    EXPECT_EQ(fetchCompleteCount, 1);
}

TEST_F(RemoteConfigTest, RemoteValuesOfTheWrongKindOrOutOfRangeAreIgnoredWithAWarning) {
    // Each row holds a key, the value the server sends for it and a part of the expected warning.
    // Health must be above 0, while a reward may be 0. 1e39 exceeds the largest float, about
    // 3.4e38; 1e10 fits a float but is refused as a gap.
    struct Case {
        const char* key;
        Json value;
        const char* problem;
    } cases[] = {
        {"PlayerHealth", -5, "out of range (must be above 0)"},
        {"EnemyHealthMelee", 0, "out of range (must be above 0)"},
        {"EnemyHealthBoss", "NaN", "not a finite number"},
        {"AlertTimer", "inf", "not a finite number"},
        {"KillRewardArmed", true, "\"true\" is not a number"},
        {"KillRewardSniper", -0.5, "out of range (must be at least 0)"},
        {"ShowMRECAdAfter", 1e39, "out of single-precision range"},
        {"ShowInterstitialAdAfter", 1e10, "too large for a gap in seconds"},
        {"MedKit", "maybe", "\"maybe\" is not a boolean"},
        {"CutScene", 5, "\"5\" is not a boolean"},
    };
    services::ServiceScenario sc;
    // All bad values arrive in one fetch, which shows that each key is judged alone and that one
    // refusal does not stop the rest.
    for (auto& c : cases) sc.values[c.key] = c.value;
    sc.values["KillRewardMelee"] = 11;  // a good value next to the bad ones still lands
    StartLibrary(sc);
    Run(3);
    // Refused values do not make the fetch a failure: the event still fires, once.
    EXPECT_EQ(fetchCompleteCount, 1);
    auto warnings = Logs("warning");
    for (auto& c : cases) {
        // The warning is matched by its beginning and a fragment of the reason, so neither the
        // order of the warnings nor the rest of the text matters.
        bool warned = false;
        for (auto& w : warnings)
            if (w.rfind(std::string("Remote value for key '") + c.key + "' ignored: ", 0) == 0 &&
                w.find(c.problem) != std::string::npos)
                warned = true;
        EXPECT_TRUE(warned) << c.key;
    }
    // The unrounded 500.1 is still there, so the refused value left the stored entry untouched
    // instead of writing the default back through the rounding path.
    EXPECT_EQ(D("PlayerHealth"), 500.1);
    EXPECT_EQ(D("EnemyHealthMelee"), Single(80.3));
    EXPECT_EQ(D("EnemyHealthBoss"), Single(1200.7));
    EXPECT_EQ(D("AlertTimer"), 2.5);
    EXPECT_EQ(D("KillRewardArmed"), 15);
    EXPECT_EQ(D("ShowMRECAdAfter"), 5);
    EXPECT_EQ(D("ShowInterstitialAdAfter"), 30);
    EXPECT_TRUE(B("MedKit"));
    EXPECT_TRUE(B("CutScene"));
    EXPECT_EQ(D("KillRewardMelee"), 11);
}

TEST_F(RemoteConfigTest, TheStoreAnswersOnlyForTheKindAskedAndWarnsWithFixedTexts) {
    StartLibrary({});
    // Asking for the wrong kind yields a null pointer and a warning; the store does not convert.
    // Callers must check the pointer.
    EXPECT_EQ(store->GetValue<BooleanValue>("PlayerHealth"), nullptr);
    EXPECT_TRUE(Logged("warning", "Value for key 'PlayerHealth' is not of type BooleanValue."));
    EXPECT_EQ(store->GetValue<DoubleValue>("NoSuchKey"), nullptr);
    EXPECT_TRUE(Logged("warning", "Key 'NoSuchKey' not found in the dictionary."));

    // The type is spelled out because it cannot be deduced from a bare nullptr.
    EXPECT_FALSE(store->AddOrUpdateValue<IntValue>("X", nullptr));
    EXPECT_TRUE(Logged("warning", "Cannot add or update a null value for key 'X'."));
    EXPECT_FALSE(store->AddValue<IntValue>("X", nullptr));
    EXPECT_TRUE(Logged("warning", "Cannot add a null value for key 'X'."));
    EXPECT_TRUE(store->AddValue("X", std::make_shared<IntValue>(3)));
    // AddValue never replaces: the 4 is refused and the 3 stays. AddOrUpdateValue below does
    // replace, and may even change the kind from integer to string.
    EXPECT_FALSE(store->AddValue("X", std::make_shared<IntValue>(4)));
    EXPECT_TRUE(Logged("warning", "Key 'X' already exists in the dictionary."));
    EXPECT_EQ(store->GetValue<IntValue>("X")->value, 3);
    EXPECT_TRUE(store->AddOrUpdateValue("X", std::make_shared<StringValue>("s")));
    EXPECT_TRUE(Logged("info", "Updated value for key 'X'."));
    EXPECT_EQ(store->GetValue<StringValue>("X")->value, "s");

    store->GetValue<StringValue>("X")->PrintValue();
    DoubleValue(7.9).PrintValue();
    BooleanValue(true).PrintValue();
    IntValue(3).PrintValue();
    for (const char* line : {"String Value: s", "Double Value: 7.9", "Boolean Value: true", "Integer Value: 3"})
        EXPECT_TRUE(Logged("info", line)) << line;
}

TEST_F(RemoteConfigTest, UnavailableFirebaseNeverStartsTheFetch) {
    services::ServiceScenario sc;
    sc.dependenciesAvailable = false;
    // The readiness answer arrives but is negative, so no app is set and the step that would start
    // the fetch is not reached.
    StartLibrary(sc);
    Run(3);
    EXPECT_FALSE(FirebaseManager::hasInitialized);
    EXPECT_EQ(FirebaseManager::app, nullptr);
    EXPECT_FALSE(Logged("info", "Fetching data..."));
    EXPECT_EQ(fetchCompleteCount, 0);
}

TEST_F(RemoteConfigTest, OnlyTheFirstStoreIsKeptAndItListensToFirebaseOnlyWhileEnabled) {
    StartLibrary({});
    // The first store has already claimed Instance, so this one must neither take its place nor
    // add a listener.
    auto* second = e->CreateObject("RemoteData2")->AddComponent<RemoteData>();
    EXPECT_EQ(RemoteData::Instance, store);
    Run(0.1);
    EXPECT_EQ(e->FindObjectOfType<RemoteData>(), store);
    (void)second;

    store->SetEnabled(false);
    // Zero listeners after disabling the first store also proves that the second one left none
    // behind.
    EXPECT_EQ(FirebaseManager::FirebaseEvent.size(), 0u);
    Run(3);  // Firebase becomes ready while nobody listens
    EXPECT_TRUE(FirebaseManager::hasInitialized);
    EXPECT_FALSE(Logged("info", "Fetching data..."));
    store->SetEnabled(true);
    EXPECT_EQ(FirebaseManager::FirebaseEvent.size(), 1u);
}

// A reading component as game classes write one.
class BossTuning : public engine::Component {
public:
    double health = 0;
    bool medKit = false;
    int reads = 0;
    // Holds a callback into this component. Read() runs it at once; Enable() and Disable() decide
    // whether a finished fetch runs it again, which is why they are tied to the component's own
    // enabling.
    RemoteReader remote{[this] { ReadRemoteValues(); }};
    void Start() override { remote.Read(); }
    void OnEnable() override { remote.Enable(); }
    void OnDisable() override { remote.Disable(); }
    // Each read writes to its target only when the store can answer, so the fields keep their
    // former values otherwise.
    void ReadRemoteValues() {
        ++reads;
        RemoteReader::ReadDouble("EnemyHealthBoss", health);
        RemoteReader::ReadBool("MedKit", medKit);
    }
};

TEST_F(RemoteConfigTest, ReadersReadAtStartAndAgainOnFetchCompleteOnlyWhileEnabled) {
    services::ServiceScenario sc;
    sc.values = {{"EnemyHealthBoss", 2000}, {"MedKit", false}};
    StartLibrary(sc);
    auto* listening = e->CreateObject("Boss")->AddComponent<BossTuning>();
    auto* disabled = e->CreateObject("Boss2")->AddComponent<BossTuning>();
    // Both components need these first frames for their Start, which reads the local defaults; the
    // fetch has not finished yet. Disabling the second one earlier would mix up the two effects.
    Run(0.1);
    EXPECT_EQ(listening->reads, 1);
    EXPECT_EQ(listening->health, Single(1200.7));
    EXPECT_TRUE(listening->medKit);
    disabled->SetEnabled(false);
    Run(3);
    EXPECT_EQ(fetchCompleteCount, 1);
    EXPECT_EQ(listening->reads, 2);
    EXPECT_EQ(listening->health, 2000);
    EXPECT_FALSE(listening->medKit);
    // The disabled reader missed the event and still holds the default, though the store already
    // has 2000.
    EXPECT_EQ(disabled->reads, 1);
    EXPECT_EQ(disabled->health, Single(1200.7));

    // A destroyed reader leaves the event.
    std::size_t before = RemoteConfigManager::onRemoteFetchComplete.size();
    // The object leaves during the following frames, so the listener count is compared after a
    // short run. It is relative, as the fixture's own counter is also on the event.
    e->Destroy(&listening->gameObject());
    Run(0.05);
    EXPECT_EQ(RemoteConfigManager::onRemoteFetchComplete.size(), before - 1);
}

TEST_F(RemoteConfigTest, TypedReadsKeepTheTargetWhenTheStoreCannotAnswer) {
    Launch();
    double d = 4;
    EXPECT_FALSE(RemoteReader::ReadDouble("PlayerHealth", d));  // no store at all
    EXPECT_EQ(d, 4);
    store = e->CreateObject("RemoteData")->AddComponent<RemoteData>();
    store->ConfigData = SceneDefaults();
    // StartLibrary is not used here, so the settings are untouched and the interstitial gap is 5,
    // not 30.
    RemoteConfigManager::InitRemoteDefaultValues(settings, false);
    // Starts as true, so a failed read that wrote false would be noticed; the 4 in d serves the
    // same purpose.
    bool b = true;
    EXPECT_FALSE(RemoteReader::ReadBool("PlayerHealth", b));  // other kind
    EXPECT_TRUE(b);
    int gap = 0;
    // The store holds the gap as a DoubleValue; the typed read converts it to the target's type.
    EXPECT_TRUE(RemoteReader::ReadInt("ShowInterstitialAdAfter", gap));
    EXPECT_EQ(gap, 5);
    float f = 0;
    EXPECT_TRUE(RemoteReader::ReadFloat("AlertTimer", f));
    EXPECT_EQ(f, 2.5f);
}

}  // namespace

namespace {

// Builds in memory what loading a scene file with a single object would give. The file name must
// be set on the definition too, because problem messages quote it.
engine::SceneDef OneObjectScene(const std::string& objectJson) {
    engine::SceneDef scene;
    scene.name = "Test";
    scene.file = "scenes/test.json";
    auto def = std::make_shared<engine::ObjectDef>();
    def->file = scene.file;
    def->path = "objects[0]";
    def->json = Json::parse(objectJson);
    scene.roots.push_back(def);
    return scene;
}

TEST_F(RemoteConfigTest, TheLocalDefaultsComeFromSceneData) {
    // The type name in the JSON can be resolved to a component only after this registration.
    RegisterRemoteDataTypes();
    Launch();
    auto problems = e->AddSceneObjects(OneObjectScene(R"({"name": "Remote", "components": [{"type": "RemoteData",
        "ConfigData": {"doubleData": {"PlayerHealth": 600, "EnemyHealthBoss": 900},
                       "booleanData": {"MedKit": true, "DirectInGameOnFirstOpen": true}}}]})"));
    ASSERT_TRUE(problems.empty()) << problems.front();
    ASSERT_NE(RemoteData::Instance, nullptr);
    EXPECT_EQ(RemoteData::Instance->ConfigData.doubleData.PlayerHealth, 600);
    EXPECT_EQ(RemoteData::Instance->ConfigData.doubleData.EnemyHealthBoss, 900);
    EXPECT_TRUE(RemoteData::Instance->ConfigData.booleanData.MedKit);
    // A flag that the JSON leaves out stays false.
    EXPECT_FALSE(RemoteData::Instance->ConfigData.booleanData.Tutorial);

    ResetLibrary();
    Launch();
    // PlayerHeath is misspelt on purpose: an unknown key must be reported with its name and its
    // scene file, not silently dropped, or a typing error would leave the default in force.
    problems = e->AddSceneObjects(OneObjectScene(
        R"({"name": "Remote", "components": [{"type": "RemoteData", "ConfigData": {"doubleData": {"PlayerHeath": 1}}}]})"));
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().find("scenes/test.json"), std::string::npos) << problems.front();
    EXPECT_NE(problems.front().find("PlayerHeath"), std::string::npos) << problems.front();
}

}  // namespace
