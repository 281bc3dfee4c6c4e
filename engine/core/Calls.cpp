/*
 * Splits a call's text into object, type and operation, checks those parts against the type
 * registry, and picks the live components that take the call. Parsing comes first, and the checks
 * and receiver lookups work on the CallName it yields. The two registry checks need no object, so
 * they can run before anything is built. The lookups expect the caller to have resolved the object
 * part already. In the checks a returned string is the problem and an empty optional means
 * success, the reverse of ParseCallName.
 */
#include "engine/core/Calls.h"

#include "engine/core/JsonReader.h"

namespace engine {

// Each separator is written only with its part, so an untyped, unaimed name comes out as the bare
// operation.
std::string CallName::Text() const {
    std::string out = object.empty() ? std::string() : object + "/";
    if (!type.empty()) out += type + ".";
    return out + op;
}

std::optional<CallName> ParseCallName(std::string_view text, bool requireType, std::string* error) {
    auto fail = [&](const std::string& what) -> std::optional<CallName> {
        if (error) *error = what;
        return std::nullopt;
    };
    // The text may come from outside (a scenario, a recording): it is quoted for one log line.
    const std::string shown = QuoteForLog(text);
    CallName name;
    std::string_view rest = text;
    // The object part may itself be a path: the operation is what follows the last '/'.
    if (auto slash = rest.rfind('/'); slash != std::string_view::npos) {
        // "Hud/Panel/Button.Press" gives object "Hud/Panel" and leaves "Button.Press" to split.
        // For "Hud//Button.Press" the object is "Hud/", refused for its trailing slash.
        name.object = std::string(rest.substr(0, slash));
        rest = rest.substr(slash + 1);
        if (name.object.empty() || name.object.front() == '/' || name.object.back() == '/' ||
            name.object.find("//") != std::string::npos)
            return fail("expected \"ObjectName/Type.Operation\", found \"" + shown + "\"");
    }
    // Searched only after the object part is cut off, so dots in object names do no harm. The
    // first dot splits: "A.B.C" gives the operation "B.C", which the last check refuses.
    auto dot = rest.find('.');
    if (dot != std::string_view::npos) {
        name.type = std::string(rest.substr(0, dot));
        name.op = std::string(rest.substr(dot + 1));
    } else {
        name.op = std::string(rest);
    }
    const bool typed = dot != std::string_view::npos;
    // An object part demands a type even when `requireType` is false: "Door/Open" is refused.
    if ((requireType || !name.object.empty()) && !typed)
        return fail("expected \"Type.Operation\" or \"ObjectName/Type.Operation\", found \"" + shown + "\"");
    if ((typed && name.type.empty()) || name.op.empty() || name.op.find('.') != std::string::npos)
        return fail("expected \"Type.Operation\", found \"" + shown + "\"");
    return name;
}

std::optional<std::string> CheckCallName(const CallName& name) {
    const auto& registry = TypeRegistry::Global();
    if (!name.type.empty()) {
        const TypeInfo* type = registry.Find(name.type);
        if (!type) return "no component type \"" + name.type + "\"";
        if (!type->FindOp(name.op)) return name.type + " has no operation \"" + name.op + "\"";
        return std::nullopt;
    }
    for (const TypeInfo* type : registry.All())
        if (type->FindOp(name.op)) return std::nullopt;
    return "no component type has an operation \"" + name.op + "\"";
}

std::optional<std::string> CheckCallArity(const CallName& name, const Json& args) {
    // An array is always the argument list: [1, 2] counts as 2, while a single array argument must
    // be wrapped, as [[1, 2]], to count as 1.
    const std::size_t given = args.is_array() ? args.size() : (args.is_null() ? 0 : 1);
    const auto& registry = TypeRegistry::Global();
    std::vector<const TypeInfo*> types;
    if (!name.type.empty()) {
        if (const TypeInfo* type = registry.Find(name.type)) types.push_back(type);
    } else {
        types = registry.All();
    }
    std::optional<std::size_t> expected;
    for (const TypeInfo* type : types) {
        const OpInfo* op = type->FindOp(name.op);
        if (!op) continue;
        if (op->argTypes.size() == given) return std::nullopt;
        // With several mismatching types the last one examined supplies the number in the message.
        expected = op->argTypes.size();
    }
    if (!expected) return std::nullopt;  // unknown names are CheckCallName's to report
    return name.Text() + " expects " + std::to_string(*expected) + " argument(s), got " + std::to_string(given);
}

const OpInfo* FindOperation(const Component& target, std::string_view op, std::string* error) {
    const TypeInfo* type = target.type();
    if (!type) {
        if (error) *error = "component has no registered type";
        return nullptr;
    }
    const OpInfo* info = type->FindOp(op);
    if (!info && error) *error = type->name + " has no operation \"" + std::string(op) + "\"";
    return info;
}

namespace {
bool Receives(const Component& c, const CallName& name) {
    if (c.IsDestroyed() || !c.type()) return false;
    if (!name.type.empty()) return c.type()->name == name.type && c.type()->FindOp(name.op);
    return c.type()->FindOp(name.op) != nullptr;
}
}  // namespace

Component* FindReceiver(const GameObject& object, const CallName& name, std::string* error) {
    bool typeSeen = false;
    for (auto& c : object.components()) {
        // Skipping destroyed components here lets a live second component of the type take the
        // call.
        if (c->IsDestroyed() || !c->type()) continue;
        if (!name.type.empty() && c->type()->name == name.type) {
            typeSeen = true;
            // The first component of the type decides: a later one of the same type is no
            // fallback for an operation the type lacks.
            if (!c->type()->FindOp(name.op)) {
                if (error) *error = name.type + " has no operation \"" + name.op + "\"";
                return nullptr;
            }
        }
        if (Receives(*c, name)) return c.get();
    }
    if (error) {
        // A typed name whose type was seen has already returned above, so the other message serves
        // bare operations.
        if (!name.type.empty() && !typeSeen) *error = "object \"" + object.name + "\" has no " + name.type + " component";
        else *error = "no component of \"" + object.name + "\" has an operation \"" + name.op + "\"";
    }
    return nullptr;
}

// Unlike FindReceiver, a typed name reaches every component of that type, and no match is just an
// empty list. The pointers are borrowed from the object.
std::vector<Component*> FindReceivers(const GameObject& object, const CallName& name) {
    std::vector<Component*> out;
    for (auto& c : object.components())
        if (Receives(*c, name)) out.push_back(c.get());
    return out;
}

}  // namespace engine
