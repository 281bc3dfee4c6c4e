#pragma once
// Calls by name: how scene data, animation events, delayed calls and the runner's steps name a
// registered operation, and the one place that finds its receiver. Every caller reports the
// same problem in the same words, so a wrong name reads alike in a button, an event or a step.
//
//     "Op"                    the first component of the object that has the operation
//     "Type.Op"               that type's component (the first one on the object)
//     "Object/Type.Op"        that type's component on the named object ('/'-paths allowed)
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Reflection.h"

namespace engine {

struct CallName {
    std::string object;  ///< empty: not aimed at a named object
    std::string type;    ///< empty: any component that has the operation
    std::string op;

    /// The text it was read from, rebuilt ("Object/Type.Op").
    std::string Text() const;
};

/// Reads a call name. `requireType` refuses the bare "Op" form. Error text on failure.
std::optional<CallName> ParseCallName(std::string_view text, bool requireType, std::string* error);

/// Checks a name against the registered types only (nothing live): the type exists and has the
/// operation; a bare operation must exist on some type. Nothing when it can be called.
std::optional<std::string> CheckCallName(const CallName& name);

/// Checks the number of arguments a call gives (`args`: an array, one value, or null for none)
/// against the registered operation; for a bare operation, against every type that has it.
/// Nothing when some receiver takes that many. Values are read only when the call is made.
std::optional<std::string> CheckCallArity(const CallName& name, const Json& args);

/// The operation `op` of a component's type, or the reason there is none.
const OpInfo* FindOperation(const Component& target, std::string_view op, std::string* error);

/// The component of `object` that takes the call (the name's object part is not looked at):
/// null with the reason when none does. Destroyed components never receive.
Component* FindReceiver(const GameObject& object, const CallName& name, std::string* error);

/// Every component of `object` that takes the call, in component order (animation events reach
/// all receivers, as a message would).
std::vector<Component*> FindReceivers(const GameObject& object, const CallName& name);

}  // namespace engine
