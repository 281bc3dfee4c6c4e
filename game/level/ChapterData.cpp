/*
 * Turns a chapter record into JSON text and back, and stores it as one file per chapter. Saving
 * checks the chapter name as a file stem, builds the record in a fixed member order and writes it
 * through the engine's storage. Loading tries the saved file first and then the built-in resource,
 * passing both through the same parse and validation step. Validation fills a copy and replaces
 * the chapter only once the entire record has passed, so a refused source leaves the current
 * values in place.
 */
#include "game/level/ChapterData.h"

#include <climits>

#include "engine/core/Log.h"
#include "engine/storage/Storage.h"

namespace game {

namespace {

// Reads typed members from one JSON object and keeps the first problem found. Once `problem` is
// set, later reads do nothing, so a caller can chain reads and check once at the end. It holds a
// reference, so the JSON value must outlive it.
struct Reader {
    const nlohmann::json& json;
    std::string where;
    std::string problem;

    const nlohmann::json* Member(const char* name) {
        if (!problem.empty()) return nullptr;
        auto it = json.find(name);
        if (it == json.end()) {
            problem = where + "member \"" + name + "\" is missing";
            return nullptr;
        }
        return &*it;
    }
    void String(const char* name, std::string& out) {
        if (auto* m = Member(name)) {
            if (m->is_string()) out = m->get<std::string>();
            else problem = where + "member \"" + name + "\" must be a string";
        }
    }
    void Int(const char* name, int& out) {
        if (auto* m = Member(name)) {
            // The range is tested before narrowing to int: 3000000000 is an integer but exceeds
            // INT_MAX, so it is refused instead of being cut down. A value written as 5.0 parses
            // as floating point and is refused too.
            if (m->is_number_integer() && m->get<long long>() >= INT_MIN && m->get<long long>() <= INT_MAX)
                out = m->get<int>();
            else problem = where + "member \"" + name + "\" must be a whole number";
        }
    }
    void Bool(const char* name, bool& out) {
        if (auto* m = Member(name)) {
            if (m->is_boolean()) out = m->get<bool>();
            else problem = where + "member \"" + name + "\" must be true or false";
        }
    }
};

}  // namespace

bool IsPlainFileStem(const std::string& name, std::string* problem) {
    auto fail = [&](const std::string& why) {
        if (problem) *problem = why;
        return false;
    };
    if (name.empty()) return fail("the name is empty");
    if (name == "." || name == "..") return fail("\"" + name + "\" names a folder");
    // An embedded NUL is refused along with the separators, since an interface taking C strings
    // would end the name there.
    if (name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
        return fail("\"" + name + "\" holds a path separator");
    return true;
}

// `ordered_json` keeps insertion order, so the order of these assignments is the order in the
// file; plain `json` would sort the keys.
nlohmann::ordered_json ChapterData::SaveRecord() const {
    nlohmann::ordered_json j;
    j["chapterName"] = chapterName;
    j["chapterDescription"] = chapterDescription;
    j["location"] = location;
    j["mission"] = mission;
    j["startingIndexForLevel"] = startingIndexForLevel;
    auto levels = nlohmann::ordered_json::array();
    for (const auto& d : levelDetails) {
        nlohmann::ordered_json l;
        l["isBoss"] = d.isBoss;
        l["levelImage"] = d.levelImage;
        l["levelNumber"] = d.levelNumber;
        l["levelReward"] = d.levelReward;
        l["totalTarget"] = d.totalTarget;
        levels.push_back(std::move(l));
    }
    j["levelDetails"] = std::move(levels);
    return j;
}

bool ChapterData::ApplyLoadedData(const nlohmann::json& record, ChapterData& chapter, std::string* problem) {
    auto fail = [&](const std::string& why) {
        if (problem) *problem = why;
        return false;
    };
    if (!record.is_object()) return fail("expected a JSON object");
    ChapterData next = chapter;  // all or nothing
    Reader r{record, "", ""};
    r.String("chapterName", next.chapterName);
    r.String("chapterDescription", next.chapterDescription);
    r.String("location", next.location);
    r.String("mission", next.mission);
    r.Int("startingIndexForLevel", next.startingIndexForLevel);
    // Checked before the level list, so a bad chapter member is reported first.
    if (!r.problem.empty()) return fail(r.problem);
    auto it = record.find("levelDetails");
    if (it == record.end() || !it->is_array()) return fail("member \"levelDetails\" must be an array");
    // `next` began as a copy, so its old levels must go or the loaded ones would be appended to
    // them.
    next.levelDetails.clear();
    for (std::size_t i = 0; i < it->size(); ++i) {
        const auto& entry = (*it)[i];
        if (!entry.is_object()) return fail("levelDetails[" + std::to_string(i) + "] must be an object");
        LevelDetails d;
        // The prefix places the problem: a second entry without `isBoss` gives "levelDetails[1]:
        // member "isBoss" is missing".
        Reader lr{entry, "levelDetails[" + std::to_string(i) + "]: ", ""};
        lr.Bool("isBoss", d.isBoss);
        // The picture is optional: older files wrote none.
        if (auto img = entry.find("levelImage"); img != entry.end() && img->is_string()) d.levelImage = *img;
        lr.Int("levelNumber", d.levelNumber);
        lr.Int("levelReward", d.levelReward);
        lr.Int("totalTarget", d.totalTarget);
        if (!lr.problem.empty()) return fail(lr.problem);
        next.levelDetails.push_back(std::move(d));
    }
    next.bossImage = chapter.bossImage;
    chapter = std::move(next);
    return true;
}

// The name is checked on every call, and both saving and loading get their path here.
std::optional<std::string> ChapterData::GetPersistentFilePath(std::string* problem) const {
    std::string why;
    if (!IsPlainFileStem(chapterName, &why)) {
        if (problem) *problem = "chapter name " + why;
        return std::nullopt;
    }
    return chapterName + ".json";
}

void ChapterData::SaveToJson(engine::Engine& engine) const {
    engine::Storage* storage = engine.Get<engine::Storage>();
    if (!storage) return;
    std::string error;
    auto path = GetPersistentFilePath(&error);
    if (!path) {
        engine::Log::Error("Chapter data not saved: " + error);
        return;
    }
    if (!storage->files().WriteText(*path, SaveRecord().dump(4), &error)) {
        engine::Log::Error("Chapter data not saved: " + error);
        return;
    }
    engine::Log::Info("Chapter data saved to: " + (storage->files().Root() / *path).string());
}

void ChapterData::LoadFromJson(engine::Engine& engine) {
    engine::Storage* storage = engine.Get<engine::Storage>();
    if (!storage) return;
    std::string error;
    auto path = GetPersistentFilePath(&error);
    if (!path) {
        engine::Log::Error("Chapter data not loaded: " + error);
        return;
    }
    // Built before anything is applied, because a successful load can replace `chapterName`.
    const std::string full = (storage->files().Root() / *path).string();
    auto apply = [&](const std::string& text, const std::string& what) {
        // With exceptions turned off, a syntax error yields a discarded value, which is tested on
        // the next line.
        nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
        std::string problem = json.is_discarded() ? "not valid JSON" : "";
        if (problem.empty() && ApplyLoadedData(json, *this, &problem)) return true;
        engine::Log::Error("Chapter data in " + what + " cannot be used (" + problem +
                           "); the built-in data stays, the next save replaces the file");
        return false;
    };
    if (storage->files().Exists(*path)) {
        auto text = storage->files().ReadText(*path, &error);
        // A file that exists but cannot be read ends the load here; only one whose content is
        // refused goes on to the built-in resource.
        if (!text) {
            engine::Log::Error("Chapter data in " + full + " cannot be read: " + error);
            return;
        }
        if (apply(*text, full)) {
            engine::Log::Info("Chapter data loaded from: " + full);
            return;
        }
        // A file that cannot be used falls back to the built-in data below.
    }
    // A refused file changed nothing, so `chapterName` is still the name the load started with.
    auto resource = engine::Storage::LoadResourceText(engine, "ChapterData/" + chapterName);
    if (!resource) {
        engine::Log::Warning("No chapter data found for: " + chapterName);
        return;
    }
    if (apply(*resource, "resource ChapterData/" + chapterName))
        engine::Log::Info("Chapter data loaded from Resources: " + chapterName + ".json");
}

}  // namespace game
