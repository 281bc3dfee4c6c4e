// A fixture for the layer check: a physics library type in the game.
void Push(btRigidBody* body);
