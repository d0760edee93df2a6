// __DBCOPY: placeholder until the table copy lands.
#include "frame/callchain.h"
#include "frame/launch.h"
#include "rdd/dbcmd.h"

namespace cnm {

void __DBCOPY(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&,
              const Value&) {
  ProcScope scope("__DBCOPY");
  ErrorRecord r = makeError("DBCMD", gen::kUnsupported, 0, "__DBCOPY");
  launchError(r);
}

}  // namespace cnm
