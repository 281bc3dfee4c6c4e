/*
 * Turns JSON into the fields of C++ objects and back, and keeps the registry through which
 * component types and their operations are found by name. ReadRecord walks an object's members and
 * hands each to the read function of its FieldInfo, which ends in a codec such as those for
 * colours, prefabs and object references. Problems gather in the LoadContext instead of being
 * thrown, so one pass can report many. References are only queued while reading; RunFixups must
 * follow, while the context and the objects read are still alive and in place.
 */
#include "engine/core/Reflection.h"

#include "engine/core/Calls.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/JsonReader.h"

namespace engine {

void LoadContext::Error(const std::string& path, const std::string& message) {
    // File "a.json" with path "x.y" gives "a.json: x.y"; with neither, the message stands alone.
    std::string where = file.empty() ? path : (path.empty() ? file : file + ": " + path);
    errors_.push_back(where.empty() ? message : where + ": " + message);
}

// The words carry their own article because callers append them straight after "found ".
std::string JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

// The first match wins, so a field copied in by TypeBuilder::Base before a type's own field of the
// same name hides it. The pointer goes into `fields` and lasts until that vector changes.
const FieldInfo* RecordInfo::FindField(std::string_view name) const {
    for (auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

void ReadRecord(const RecordInfo& info, void* object, const Json& json, LoadContext& ctx,
                const std::string& path, const std::string& what) {
    ReadRecord(info, object, json, ctx, path, what, {});
}

void ReadRecord(const RecordInfo& info, void* object, const Json& json, LoadContext& ctx,
                const std::string& path, const std::string& what, std::span<const std::string_view> skip) {
    auto skipped = [skip](std::string_view key) { return std::find(skip.begin(), skip.end(), key) != skip.end(); };
    if (!json.is_object()) return ctx.Error(path, "expected an object, found " + JsonTypeName(json));
    // One buffer for every field's path: a scene build reads thousands of fields, and a fresh
    // string per field was an allocation each once the path outgrew the short-string buffer.
    std::string fieldPath = path;
    if (!fieldPath.empty()) fieldPath += '.';
    // Length of the prefix that all fields share, dot included: for path "a.b" the buffer holds
    // "a.b." and base is 4. Each turn cuts back to it before adding its key.
    const std::size_t base = fieldPath.size();
    for (auto& [key, value] : json.items()) {
        if (!key.empty() && key[0] == '$') continue;  // loader annotations
        if (skipped(key)) continue;
        const FieldInfo* f = info.FindField(key);
        if (!f) {
            // Reported against the record's path, and the loop goes on so the remaining members
            // are still read.
            ctx.Error(path, "unknown field \"" + QuoteForLog(key) + "\" of " + what);
            continue;
        }
        fieldPath.resize(base);
        fieldPath += key;
        // The next turn overwrites fieldPath, so a reader that needs the path later must copy it,
        // as ReadObjectRef does for its fixup.
        f->read(object, value, ctx, fieldPath);
    }
    for (auto& f : info.fields) {
        // Only the key's presence counts here; a null under it passes, and the field's own reader
        // refuses it for required references. A required field named in `skip` counts as missing
        // even if the data has it.
        if (f.required && (skipped(f.name) || !json.contains(f.name)))
            ctx.Error(path, "missing required field \"" + f.name + "\" of " + what);
    }
}

Json WriteRecord(const RecordInfo& info, const void* object) {
    Json out = Json::object();
    for (auto& f : info.fields) out[f.name] = f.write(object);
    return out;
}

// Needs n of at most 4, the size of the local buffer. The numbers reach `out` only after all have
// passed, so a bad element leaves the target unchanged.
void ReadFloats(const Json& j, float* out, int n, LoadContext& ctx, const std::string& path) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) {
        return ctx.Error(path, "expected an array of " + std::to_string(n) + " numbers, found " +
                                   JsonTypeName(j));
    }
    float values[4] = {};
    for (int i = 0; i < n; ++i) {
        const Json& item = j[static_cast<std::size_t>(i)];
        if (!item.is_number())
            return ctx.Error(path, "expected an array of " + std::to_string(n) + " numbers");
        if (!NumberToFloat(item.get<double>(), values[i]))
            return ctx.Error(path + "[" + std::to_string(i) + "]",
                             "number " + item.dump() + " is out of range for a float");
    }
    for (int i = 0; i < n; ++i) out[i] = values[i];
}

bool NumberToFloat(double value, float& out) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // Half a step above the largest float: below it, rounding to nearest still gives that float.
    const double limit = kMax + std::ldexp(1.0, std::numeric_limits<float>::max_exponent - 
                                                    std::numeric_limits<float>::digits - 1);
    // For float the limit is 2^128 - 2^103. The value exactly there would round up to infinity,
    // hence the strict comparison; writing it negated also turns away NaN, which compares false.
    if (!(std::fabs(value) < limit)) return false;
    // Values between the largest float and the limit are clamped, since converting a double beyond
    // float's range is undefined behaviour.
    out = value > kMax ? static_cast<float>(kMax) : value < -kMax ? -static_cast<float>(kMax) : static_cast<float>(value);
    return true;
}

void FieldCodec<Color>::Read(const Json& j, Color& out, LoadContext& ctx, const std::string& path) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        bool ok = false;
        if (s.size() == 7 && s[0] == '#') ok = std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3;
        else if (s.size() == 9 && s[0] == '#')
            ok = std::sscanf(s.c_str() + 1, "%2x%2x%2x%2x", &r, &g, &b, &a) == 4;
        if (!ok) return ctx.Error(path, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
        // "#FF8000" gives 255, 128, 0 and the preset alpha 255, so about (1, 0.502, 0, 1).
        out = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // Alpha stays 1 when only three components are given.
        float v[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) return ctx.Error(path, "expected colour components as numbers");
            if (!NumberToFloat(j[i].get<double>(), v[i]))
                return ctx.Error(path + "[" + std::to_string(i) + "]",
                                 "number " + j[i].dump() + " is out of range for a float");
        }
        out = {v[0], v[1], v[2], v[3]};
        return;
    }
    ctx.Error(path, "expected a colour ([r, g, b, a] or \"#RRGGBB\"), found " + JsonTypeName(j));
}

// Null is assigned at once; a name is only queued, because its object may not exist yet. `assign`
// therefore runs later, and whatever it writes to must not move or die before RunFixups.
void ReadObjectRef(const Json& j, LoadContext& ctx, const std::string& path,
                   std::function<void(GameObject*)> assign) {
    if (j.is_null()) {
        assign(nullptr);
        return;
    }
    std::string ref;
    if (j.is_string()) ref = j.get<std::string>();
    else if (j.is_object() && j.contains("ref") && j["ref"].is_string()) ref = j["ref"].get<std::string>();
    else return ctx.Error(path, "expected an object reference (a name, an id or null), found " + JsonTypeName(j));
    LoadContext* c = &ctx;
    // Fixups run after the whole scope exists, when ctx.file names another file: keep ours.
    // The resolver is the one of the scope being read (a prefab instance resolves its own parts).
    ctx.fixups.push_back([c, ref, path, file = ctx.file, resolve = ctx.resolveObject, owner = ctx.owner,
                          field = ctx.resolveField, assign = std::move(assign)] {
        std::string saved = std::exchange(c->file, file);
        auto byName = [&]() -> GameObject* { return resolve ? resolve(ref) : nullptr; };
        // Three outcomes: no value means unresolved, a null pointer means deliberately empty and
        // is still assigned, and an object is the target. The plain name lookup never yields the
        // second.
        std::optional<GameObject*> go;
        if (field && owner) go = field(owner, path, byName);
        else if (GameObject* found = byName()) go = found;
        if (go) assign(*go);
        else if (c->unbuilt && c->unbuilt(ref)) {
            if (c->awaitPart) c->awaitPart(ref, owner, assign);
        } else {
            c->Error(path, "reference to \"" + ref + "\" does not name any object");
        }
        c->file = std::move(saved);
    });
}

void FieldCodec<PrefabRef>::Read(const Json& j, PrefabRef& out, LoadContext& ctx, const std::string& path) {
    if (j.is_null()) {
        out = {};
        return;
    }
    if (!j.is_string()) return ctx.Error(path, "expected a prefab path, found " + JsonTypeName(j));
    out.path = j.get<std::string>();
    // Without a loader only the path is stored and nothing is reported.
    if (!ctx.loadPrefab) return;
    std::string error;
    out.def = ctx.loadPrefab(out.path, &error);
    if (!out.def) ctx.Error(path, error);
}

// With no current engine the resolvers stay unset: a named reference then ends as an error in its
// fixup, while a null one still reads.
void PrepareCallContext(LoadContext& ctx) {
    Engine* engine = Engine::Current();
    ctx.engine = engine;
    if (!engine) return;
    ctx.resolveObject = [engine](const std::string& ref) { return engine->Find(ref); };
    ctx.loadPrefab = [engine](const std::string& path, std::string* error) { return engine->LoadPrefab(path, error); };
}

void RunFixups(LoadContext& ctx) {
    // The list is moved out first so a fixup that queues another cannot disturb the loop; the new
    // one waits for the next run.
    auto fixups = std::move(ctx.fixups);
    ctx.fixups.clear();
    for (auto& fixup : fixups) fixup();
}

// ---- registry ----

TypeRegistry& TypeRegistry::Global() {
    // Built on first use, so registrations made during static initialization find it ready.
    static TypeRegistry registry;
    return registry;
}

TypeInfo& TypeRegistry::Add(std::string name, std::type_index type) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = type;
    // The heap object stays put when its unique_ptr moves into the map, so this pointer can serve
    // byType_ and the returned reference. byName_ is the owner.
    TypeInfo* raw = info.get();
    byName_[std::move(name)] = std::move(info);
    byType_[type] = raw;
    return *raw;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
    std::vector<const TypeInfo*> out;
    // The map is sorted, so the list comes out in name order.
    for (auto& [name, info] : byName_) out.push_back(info.get());
    return out;
}

const OpInfo* TypeInfo::FindOp(std::string_view op) const {
    for (auto& o : ops)
        if (o.name == op) return &o;
    return nullptr;
}

// Returns nothing on success, otherwise the error text. A failed call is prefixed with type and
// operation, as in "Type.Op: expects 1 argument(s), got 0"; a failed lookup returns its problem
// text as it is.
std::optional<std::string> CallOperation(Component& target, std::string_view op, const Json& args) {
    std::string problem;
    const OpInfo* info = FindOperation(target, op, &problem);
    if (!info) return problem;
    if (auto error = info->call(target, args)) return target.type()->name + "." + std::string(op) + ": " + *error;
    return std::nullopt;
}

}  // namespace engine
