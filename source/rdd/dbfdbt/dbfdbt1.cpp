// Placeholder until the table engine lands: no driver can be registered.
#include "rdd/dbfdbt/dbfdbt1.h"

namespace cnm {

bool dbfdbtInitialise() { return false; }

}  // namespace cnm
