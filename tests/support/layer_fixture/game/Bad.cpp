// A fixture for the layer check: a physics library type in the game.
void Push(btRigidBody* body);
// A stored key read around the key table.
int Haptics(engine::Prefs& p) { return p.GetInt("HapticsStatus", 1); }
