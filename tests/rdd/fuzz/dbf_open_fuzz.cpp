// Fuzz target for the open-and-read path of the table engine: the input
// becomes a table file (and, after a file mark, its memo file), which is
// opened, read record by record and field by field, has one record changed
// and one appended, and is closed.
#include <cstdint>
#include <string>

#include "rdd/dbcmd.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/fuzz/fuzz_support.h"
#include "rdd/fuzz/fuzz_targets.h"
#include "rdd/workarea.h"

namespace cnm::fuzz {

void dbfOpenInput(const uint8_t* data, size_t size) {
  static const std::string dir = setUpTarget(dbfdbtInitialise, "DBFDBT");
  freshFrame();
  writeParts(dir, {"t.dbf", "t.dbt"}, splitFiles(data, size, 2));

  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text(dir + "/t.dbf"), Value::text("T"));
  clearActionRequest();
  if (Area* area = currentArea()) {
    uint16_t fields = 0;
    area->fieldCount(&fields);
    Value v;
    for (int steps = 0; steps < 64 && !DBEOF(); ++steps) {
      bool deleted = false;
      area->isDeleted(&deleted);
      for (uint16_t i = 1; i <= fields; ++i) area->readField(i, &v);
      step([] { DBSKIP(); });
    }
    area->moveTo(1);
    for (uint16_t i = 1; i <= fields; ++i) {
      area->readField(i, &v);
      area->writeField(i, v);
    }
    clearActionRequest();
    area->appendBlank();
    step([] { DBCLOSEAREA(); });
  }
  clearActionRequest();
}

}  // namespace cnm::fuzz
