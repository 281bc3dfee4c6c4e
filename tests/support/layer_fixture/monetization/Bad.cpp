// A fixture for the layer check: the monetization library writing a stored key around its table.
void Remember(engine::Storage& s) { s.prefs().SetString("InstallSource", "organic"); }
