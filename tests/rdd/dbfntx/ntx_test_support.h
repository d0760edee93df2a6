// Test support for the index driver: the drivers registered with "DBFNTX"
// as the default, and short ways to write values and open tables.
#pragma once

#include <string>

#include "rdd/dbcmd.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/table_test_support.h"
#include "rdd/workarea.h"

namespace cnm::test {

inline const Value kNone;
inline Value txt(const std::string& s) { return Value::text(s); }
inline Value num(int64_t n) { return Value::integer(n); }

// Every driver registered, "DBFNTX" the default, no table open.
struct NtxEngine : EngineReset {
  NtxEngine() {
    dbfntxInitialise();
    internal::RDDSETDEFAULT(Value::text("DBFNTX"));
  }
};

// The current work area as the index driver's.
inline DBFNTX* area() { return static_cast<DBFNTX*>(currentArea()); }

// DBUSEAREA of `name` into the current work area, exclusive, read-write.
inline void open(const std::string& name, const Value& alias = Value()) {
  DBUSEAREA(Value::logical(false), kNone, txt(name), alias, kNone, Value::logical(false), kNone);
}

}  // namespace cnm::test
