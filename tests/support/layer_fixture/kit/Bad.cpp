// A fixture for the layer check: the kit reaching into monetization.
#include "monetization/RemoteData.h"
