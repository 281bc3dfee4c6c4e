/*
 * Records a hit in the trace and then sends it to the components of the struck object.
 */
#include "kit/Hit.h"

namespace kit {

int DeliverHit(engine::GameObject& target, const Hit& hit) {
    engine::GameObject* attacker = hit.Attacker.get();
    engine::GameObject* source = hit.Source.get();
    // Written before the send, so a hit that nothing receives is still recorded; an absent
    // attacker or source becomes null.
    target.engine().trace().Write("hit", {{"target", target.name},
                                          {"target_tag", target.tag},
                                          {"attacker", attacker ? engine::Json(attacker->name) : engine::Json(nullptr)},
                                          {"source", source ? engine::Json(source->name) : engine::Json(nullptr)},
                                          {"damage", hit.Damage},
                                          {"type", std::string(engine::EnumName(hit.Type))}});
    return engine::SendMessage(target, hit);
}

}  // namespace kit
