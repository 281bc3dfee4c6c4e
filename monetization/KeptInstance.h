#pragma once
// The rule of the library's managers that live for the whole process: scene 0 creates them, and
// every later load of scene 0 brings copies that step aside for the first.
#include "engine/core/Engine.h"

namespace QuillmoorMonetization {

/// Makes `self` the kept instance: `instance` points at it, and its object moves to the root and
/// survives scene loads. When `instance` already holds another one (scene 0 loaded again),
/// destroys `self`'s object instead and returns false: its Awake has nothing more to do.
template <typename T>
bool KeepFirstInstance(T*& instance, T& self) {
    if (instance && instance != &self) {
        self.engine().Destroy(&self.gameObject());
        return false;
    }
    instance = &self;
    self.transform().SetParent(nullptr);
    self.engine().DontDestroyOnLoad(&self.gameObject());
    return true;
}

}  // namespace QuillmoorMonetization
