// Placeholder until the index engine lands: no driver can be registered.
#include "rdd/dbfntx/dbfntx1.h"

namespace cnm {

bool dbfntxInitialise() { return false; }

}  // namespace cnm
