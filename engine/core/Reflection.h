#pragma once
// Field and operation reflection for components and nested records.
//
// Each component type registers its serialized fields by their data names and its public
// operations with typed arguments, once, in a registration function of its layer:
//
//     void Describe(engine::TypeBuilder<EnemyManager>& b) {
//         b.Field("noOfEnemies", &EnemyManager::noOfEnemies);
//         b.Op("EnemyKilled", &EnemyManager::EnemyKilled);
//     }
//     engine::RegisterComponent<EnemyManager>("EnemyManager");
//
// Scene files, prefabs, interface bindings, animation events, delayed calls and the runner's
// `call` steps all go through this one mechanism. Nested records (a level with its waves) give
// themselves a static `Reflect(engine::RecordBuilder<T>&)`; enums name their values with
// QM_ENUM_NAMES so data never holds raw enum numbers.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

using Json = nlohmann::json;

class Engine;

/// A reference to a prefab file (relative to the content directory), instantiated at run time.
struct PrefabRef {
    std::string path;
    std::shared_ptr<const ObjectDef> def;  // resolved at load
    explicit operator bool() const { return def != nullptr; }
};

/// What reading data needs: where errors go (file and JSON path) and how references resolve.
class LoadContext {
public:
    std::string file;
    Engine* engine = nullptr;

    void Error(const std::string& path, const std::string& message);
    bool ok() const { return errors_.empty(); }
    const std::vector<std::string>& errors() const { return errors_; }

    /// Resolves an object reference text (an object id or a '/'-separated name path) in the
    /// scope being loaded. Set by the loader.
    std::function<GameObject*(const std::string& ref)> resolveObject;
    /// Loads a prefab by path. Set by the loader.
    std::function<std::shared_ptr<const ObjectDef>(const std::string& path, std::string* error)>
        loadPrefab;
    /// Reference fixups run after every object of the scope exists.
    std::vector<std::function<void()>> fixups;

    /// The object whose components are being read (scene building); null otherwise.
    GameObject* owner = nullptr;
    /// Scene building: resolves a reference field of `owner` at `path` (its by-name answer is
    /// `byName()`), remembering the answer so that a clone of the owner resolves the same field
    /// to the same target. Nothing: the reference names no object (an error); a null object:
    /// the field is left empty on purpose.
    std::function<std::optional<GameObject*>(GameObject* owner, const std::string& path,
                                             const std::function<GameObject*()>& byName)>
        resolveField;
    /// Scene building: true when `ref` (an object id) names an object of a part of the scene left
    /// unbuilt on purpose (SceneBuildFilter). A reference to one is left empty without an error.
    std::function<bool(const std::string& ref)> unbuilt;
    /// Scene building: keeps `assign` of `owner`'s reference to an unbuilt object, to fill it in
    /// place should that part be built later in the same scene (while `owner` lives).
    std::function<void(const std::string& ref, GameObject* owner, const std::function<void(GameObject*)>& assign)>
        awaitPart;

private:
    std::vector<std::string> errors_;
};

/// Prepares a context for reading operation arguments: object references name live, active
/// objects (by name or '/'-path, as Engine::Find), prefab paths load through the current engine.
void PrepareCallContext(LoadContext& ctx);
/// Runs (and clears) the reference fixups gathered while reading.
void RunFixups(LoadContext& ctx);

// ---- enums by name ----

/// Declares the data names of an enum's values, in order of their underlying values 0..N-1.
#define QM_ENUM_NAMES(Enum, ...)                                                  \
    inline std::span<const char* const> EnumNamesOf(Enum*) {                      \
        static const char* const names[] = {__VA_ARGS__};                         \
        return names;                                                             \
    }

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E* e) { EnumNamesOf(e); };

template <NamedEnum E>
std::string_view EnumName(E value) {
    auto names = EnumNamesOf(static_cast<E*>(nullptr));
    auto i = static_cast<std::size_t>(value);
    return i < names.size() ? names[i] : std::string_view("?");
}

template <NamedEnum E>
std::optional<E> EnumFromName(std::string_view name) {
    auto names = EnumNamesOf(static_cast<E*>(nullptr));
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return static_cast<E>(i);
    return std::nullopt;
}

// ---- records ----

template <class T>
class RecordBuilder;

template <class T>
concept Record = requires(RecordBuilder<T>& b) { T::Reflect(b); };

/// One field of a record or component: how to read it from data and write it back.
struct FieldInfo {
    std::string name;
    std::string typeName;
    bool required = false;
    std::function<void(void* object, const Json& value, LoadContext& ctx, const std::string& path)>
        read;
    std::function<Json(const void* object)> write;
};

struct RecordInfo {
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view name) const;
};

/// Reads a value of type T from data; reports through ctx on mismatch and leaves `out` as is.
template <class T, class Enable = void>
struct FieldCodec;

template <class T>
void ReadValue(const Json& json, T& out, LoadContext& ctx, const std::string& path) {
    FieldCodec<T>::Read(json, out, ctx, path);
}
template <class T>
Json WriteValue(const T& value) {
    return FieldCodec<T>::Write(value);
}

template <class T>
std::string TypeNameOf() {
    return FieldCodec<T>::Name();
}

/// Reads the members of a record object (a JSON object) through its field list.
void ReadRecord(const RecordInfo& info, void* object, const Json& json, LoadContext& ctx,
                const std::string& path, const std::string& what);
/// The same, passing over the members named in `skip` as if they were absent (a component's
/// "type" and "enabled", read by the loader itself).
void ReadRecord(const RecordInfo& info, void* object, const Json& json, LoadContext& ctx,
                const std::string& path, const std::string& what, std::span<const std::string_view> skip);
Json WriteRecord(const RecordInfo& info, const void* object);

/// Marks a field that data must give: `b.Field("flagAttack", &MeleeHit::flagAttack, engine::Required)`.
/// A required reference must also name something (null is refused), so a scene lacking what a
/// component cannot work without is refused at load with its file and path.
inline constexpr bool Required = true;

template <class V>
inline constexpr bool kIsReference = false;
template <class V>
inline constexpr bool kIsReference<Ref<V>> = true;

template <class T>
class RecordBuilder {
public:
    explicit RecordBuilder(RecordInfo& info) : info_(info) {}
    /// A serialized member. `required` (engine::Required) members must be present in data, and
    /// required references must not be null.
    template <class V>
    RecordBuilder& Field(std::string name, V T::*member, bool required = false) {
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = TypeNameOf<V>();
        f.required = required;
        f.read = [member, required](void* obj, const Json& json, LoadContext& ctx, const std::string& path) {
            if constexpr (kIsReference<V>) {
                if (required && json.is_null()) return ctx.Error(path, "a required reference is empty");
            }
            ReadValue(json, static_cast<T*>(obj)->*member, ctx, path);
        };
        f.write = [member](const void* obj) { return WriteValue(static_cast<const T*>(obj)->*member); };
        info_.fields.push_back(std::move(f));
        return *this;
    }

protected:
    RecordInfo& info_;
};

template <Record T>
const RecordInfo& RecordInfoOf() {
    static const RecordInfo info = [] {
        RecordInfo i;
        RecordBuilder<T> b(i);
        T::Reflect(b);
        return i;
    }();
    return info;
}

// ---- components ----

/// A registered operation: callable from data with JSON arguments.
struct OpInfo {
    std::string name;
    std::vector<std::string> argTypes;
    /// Calls it; returns an error text when the arguments don't fit.
    std::function<std::optional<std::string>(Component& target, const Json& args)> call;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> factory;
    std::uint32_t updateFlags = 0;
    RecordInfo record;
    std::vector<OpInfo> ops;

    const OpInfo* FindOp(std::string_view op) const;
};

template <class T>
class TypeBuilder : public RecordBuilder<T> {
public:
    explicit TypeBuilder(TypeInfo& info) : RecordBuilder<T>(info.record), type_(info) {}

    /// Registers a public operation. Arguments are read from data by the parameter types.
    template <class C, class R, class... Args>
    TypeBuilder& Op(std::string name, R (C::*fn)(Args...)) {
        return AddOp<C, R, Args...>(std::move(name), fn);
    }
    template <class C, class R, class... Args>
    TypeBuilder& Op(std::string name, R (C::*fn)(Args...) const) {
        return AddOp<C, R, Args...>(std::move(name), fn);
    }

    /// Copies the fields and operations already registered for a base type.
    template <class B>
    TypeBuilder& Base();

private:
    template <class C, class R, class... Args, class Fn>
    TypeBuilder& AddOp(std::string name, Fn fn) {
        OpInfo op;
        op.name = std::move(name);
        (op.argTypes.push_back(TypeNameOf<std::decay_t<Args>>()), ...);
        op.call = [fn, opName = op.name](Component& target,
                                         const Json& args) -> std::optional<std::string> {
            auto* self = dynamic_cast<C*>(&target);
            if (!self) return "component is not a " + opName + " receiver";
            return CallWith<C, R, Args...>(*self, fn, args, std::index_sequence_for<Args...>{});
        };
        type_.ops.push_back(std::move(op));
        return *this;
    }

    template <class C, class R, class... Args, class Fn, std::size_t... I>
    static std::optional<std::string> CallWith(C& self, Fn fn, const Json& args, std::index_sequence<I...>) {
        std::size_t given = args.is_array() ? args.size() : (args.is_null() ? 0 : 1);
        if (given != sizeof...(Args)) {
            return "expects " + std::to_string(sizeof...(Args)) + " argument(s), got " +
                   std::to_string(given);
        }
        LoadContext ctx;
        PrepareCallContext(ctx);
        std::tuple<std::decay_t<Args>...> values{};
        (ReadValue(args.is_array() ? args[I] : args, std::get<I>(values), ctx,
                   "args[" + std::to_string(I) + "]"),
         ...);
        RunFixups(ctx);
        if (!ctx.ok()) return ctx.errors().front();
        (self.*fn)(std::get<I>(values)...);
        return std::nullopt;
    }

    TypeInfo& type_;
};

/// The one table of component types (type name -> factory, fields, operations).
class TypeRegistry {
public:
    static TypeRegistry& Global();

    TypeInfo& Add(std::string name, std::type_index type);
    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index type) const;
    std::vector<const TypeInfo*> All() const;

private:
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
};

/// Describe(b) is found by ADL for T; it lists T's fields and operations.
template <class T>
concept Describable = requires(TypeBuilder<T>& b) { Describe(b); };

/// Registers component type T under `name` (idempotent).
template <class T>
const TypeInfo& RegisterComponent(std::string name) {
    auto& registry = TypeRegistry::Global();
    if (auto* existing = registry.Find(std::type_index(typeid(T)))) return *existing;
    TypeInfo& info = registry.Add(std::move(name), typeid(T));
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        info.factory = [] { return std::unique_ptr<Component>(new T()); };
    }
    info.updateFlags = UpdateFlagsOf<T>();
    if constexpr (Describable<T>) {
        TypeBuilder<T> b(info);
        Describe(b);
    }
    return info;
}

template <class T>
template <class B>
TypeBuilder<T>& TypeBuilder<T>::Base() {
    const TypeInfo* base = TypeRegistry::Global().Find(std::type_index(typeid(B)));
    if (base) {
        for (auto& f : base->record.fields) this->info_.fields.push_back(f);
        for (auto& o : base->ops) type_.ops.push_back(o);
    }
    return *this;
}

/// Calls `Type.Operation` style operation `op` on a component; error text on failure.
std::optional<std::string> CallOperation(Component& target, std::string_view op, const Json& args);

// ---- codecs ----

std::string JsonTypeName(const Json& j);

template <>
struct FieldCodec<bool> {
    static std::string Name() { return "bool"; }
    static void Read(const Json& j, bool& out, LoadContext& ctx, const std::string& path) {
        if (j.is_boolean()) out = j.get<bool>();
        else if (j.is_number_integer() && (j.get<long long>() == 0 || j.get<long long>() == 1))
            out = j.get<long long>() != 0;
        else ctx.Error(path, "expected a boolean, found " + JsonTypeName(j));
    }
    static Json Write(bool v) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::string Name() { return "int"; }
    static void Read(const Json& j, T& out, LoadContext& ctx, const std::string& path) {
        using Limits = std::numeric_limits<T>;
        auto outOfRange = [&] { ctx.Error(path, "integer " + j.dump() + " is out of range"); };
        // Compared in the JSON value's own type: a double cannot tell 2^63 from 2^63 - 1.
        if (j.is_number_unsigned()) {
            auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(Limits::max())) return outOfRange();
            out = static_cast<T>(v);
        } else if (j.is_number_integer()) {
            auto v = j.get<std::int64_t>();
            if constexpr (std::is_signed_v<T>) {
                if (v < static_cast<std::int64_t>(Limits::min()) || v > static_cast<std::int64_t>(Limits::max()))
                    return outOfRange();
            } else {
                if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(Limits::max()))
                    return outOfRange();
            }
            out = static_cast<T>(v);
        } else if (j.is_number_float() && std::trunc(j.get<double>()) == j.get<double>()) {
            // [min, 2^digits) holds exactly the doubles that convert without overflow.
            double v = j.get<double>();
            const double end = std::ldexp(1.0, Limits::digits);
            const double begin = std::is_signed_v<T> ? -end : 0.0;
            if (!(v >= begin && v < end)) return outOfRange();
            out = static_cast<T>(v);
        } else {
            ctx.Error(path, "expected an integer, found " + JsonTypeName(j));
        }
    }
    static Json Write(T v) { return v; }
};

/// Converts a JSON number to a float; false when it lies beyond float range (a value within
/// half a step of the largest float rounds to it, so every float's shortest text reads back).
bool NumberToFloat(double value, float& out);

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static std::string Name() { return std::is_same_v<T, float> ? "float" : "double"; }
    static void Read(const Json& j, T& out, LoadContext& ctx, const std::string& path) {
        if (!j.is_number()) return ctx.Error(path, "expected a number, found " + JsonTypeName(j));
        if constexpr (std::is_same_v<T, float>) {
            float v = 0;
            if (!NumberToFloat(j.get<double>(), v))
                return ctx.Error(path, "number " + j.dump() + " is out of range for a float");
            out = v;
        } else {
            out = static_cast<T>(j.get<double>());
        }
    }
    static Json Write(T v) { return v; }
};

template <>
struct FieldCodec<std::string> {
    static std::string Name() { return "string"; }
    static void Read(const Json& j, std::string& out, LoadContext& ctx, const std::string& path) {
        if (j.is_string()) out = j.get<std::string>();
        else ctx.Error(path, "expected a string, found " + JsonTypeName(j));
    }
    static Json Write(const std::string& v) { return v; }
};

void ReadFloats(const Json& j, float* out, int n, LoadContext& ctx, const std::string& path);

template <>
struct FieldCodec<Vec2> {
    static std::string Name() { return "vec2"; }
    static void Read(const Json& j, Vec2& out, LoadContext& ctx, const std::string& path) {
        ReadFloats(j, &out.x, 2, ctx, path);
    }
    static Json Write(const Vec2& v) { return Json::array({v.x, v.y}); }
};
template <>
struct FieldCodec<Vec3> {
    static std::string Name() { return "vec3"; }
    static void Read(const Json& j, Vec3& out, LoadContext& ctx, const std::string& path) {
        ReadFloats(j, &out.x, 3, ctx, path);
    }
    static Json Write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
};
/// Rotations are written as Euler angles in degrees.
template <>
struct FieldCodec<Quat> {
    static std::string Name() { return "rotation"; }
    static void Read(const Json& j, Quat& out, LoadContext& ctx, const std::string& path) {
        Vec3 e{};
        const std::size_t problems = ctx.errors().size();
        ReadFloats(j, &e.x, 3, ctx, path);
        if (ctx.errors().size() == problems) out = EulerDegrees(e);
    }
    static Json Write(const Quat& q) { return FieldCodec<Vec3>::Write(ToEulerDegrees(q)); }
};
/// Colours are [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldCodec<Color> {
    static std::string Name() { return "color"; }
    static void Read(const Json& j, Color& out, LoadContext& ctx, const std::string& path);
    static Json Write(const Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }
};

template <NamedEnum E>
struct FieldCodec<E> {
    static std::string Name() { return "enum"; }
    static void Read(const Json& j, E& out, LoadContext& ctx, const std::string& path) {
        if (!j.is_string()) return ctx.Error(path, "expected an enum name, found " + JsonTypeName(j));
        if (auto v = EnumFromName<E>(j.get<std::string>())) {
            out = *v;
            return;
        }
        std::string known;
        for (auto* n : EnumNamesOf(static_cast<E*>(nullptr))) known += (known.empty() ? "" : ", ") + std::string(n);
        ctx.Error(path, "unknown value \"" + j.get<std::string>() + "\" (one of: " + known + ")");
    }
    static Json Write(E v) { return std::string(EnumName(v)); }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static std::string Name() { return "array of " + TypeNameOf<T>(); }
    static void Read(const Json& j, std::vector<T>& out, LoadContext& ctx, const std::string& path) {
        if (!j.is_array()) return ctx.Error(path, "expected an array, found " + JsonTypeName(j));
        out.clear();
        out.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            ReadValue(j[i], out[i], ctx, path + "[" + std::to_string(i) + "]");
    }
    static Json Write(const std::vector<T>& v) {
        Json a = Json::array();
        for (auto& e : v) a.push_back(WriteValue(e));
        return a;
    }
};

// std::vector<bool> hands out proxies, not references: its elements are read one by one.
template <>
struct FieldCodec<std::vector<bool>> {
    static std::string Name() { return "array of " + TypeNameOf<bool>(); }
    static void Read(const Json& j, std::vector<bool>& out, LoadContext& ctx, const std::string& path) {
        if (!j.is_array()) return ctx.Error(path, "expected an array, found " + JsonTypeName(j));
        out.assign(j.size(), false);
        for (std::size_t i = 0; i < j.size(); ++i) {
            bool value = false;
            ReadValue(j[i], value, ctx, path + "[" + std::to_string(i) + "]");
            out[i] = value;
        }
    }
    static Json Write(const std::vector<bool>& v) {
        Json a = Json::array();
        for (bool e : v) a.push_back(e);
        return a;
    }
};

template <Record T>
struct FieldCodec<T> {
    static std::string Name() { return "record"; }
    static void Read(const Json& j, T& out, LoadContext& ctx, const std::string& path) {
        ReadRecord(RecordInfoOf<T>(), &out, j, ctx, path, "record");
    }
    static Json Write(const T& v) { return WriteRecord(RecordInfoOf<T>(), &v); }
};

/// References: "objectId", "Parent/Child" or {"ref": "...", "component": "Type"}; null is empty.
void ReadObjectRef(const Json& j, LoadContext& ctx, const std::string& path,
                   std::function<void(GameObject*)> assign);

template <>
struct FieldCodec<Ref<GameObject>> {
    static std::string Name() { return "object"; }
    static void Read(const Json& j, Ref<GameObject>& out, LoadContext& ctx, const std::string& path) {
        Ref<GameObject>* slot = &out;
        ReadObjectRef(j, ctx, path, [slot](GameObject* go) { *slot = Ref<GameObject>(go); });
    }
    static Json Write(const Ref<GameObject>& r) { return r ? Json(r->name) : Json(nullptr); }
};

template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static std::string Name() { return "component"; }
    static void Read(const Json& j, Ref<T>& out, LoadContext& ctx, const std::string& path) {
        Ref<T>* slot = &out;
        LoadContext* c = &ctx;
        ReadObjectRef(j, ctx, path, [slot, c, path](GameObject* go) {
            if (!go) return;
            T* comp = go->GetComponent<T>();
            if (!comp) {
                c->Error(path, "object \"" + go->name + "\" has no component of the referenced type");
                return;
            }
            *slot = Ref<T>(comp);
        });
    }
    static Json Write(const Ref<T>& r) { return r ? Json(r->name()) : Json(nullptr); }
};

template <>
struct FieldCodec<PrefabRef> {
    static std::string Name() { return "prefab"; }
    static void Read(const Json& j, PrefabRef& out, LoadContext& ctx, const std::string& path);
    static Json Write(const PrefabRef& p) { return p.path.empty() ? Json(nullptr) : Json(p.path); }
};

template <>
struct FieldCodec<Json> {
    static std::string Name() { return "json"; }
    static void Read(const Json& j, Json& out, LoadContext&, const std::string&) { out = j; }
    static Json Write(const Json& v) { return v; }
};

}  // namespace engine
