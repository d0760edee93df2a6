// Fuzz target for the open-and-read path of the table engine: the input
// becomes a table file (and, after a 0xFF 0xFE 0xFD marker, its memo
// file), which is opened, read record by record and field by field, has
// one record changed and is closed. Bad bytes must give error records,
// never a crash, a hang or an allocation without bound.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "rdd/dbcmd.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/fuzz/fuzz_support.h"
#include "rdd/workarea.h"

namespace {

using namespace cnm;

std::string g_dir;

bool setUp() {
  g_dir = fuzz::setUpTarget({"t.dbf", "t.dbt"}, dbfdbtInitialise, "DBFDBT");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setUp();
  (void)ready;
  size_t split = size;
  for (size_t i = 0; i + 2 < size; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xFE && data[i + 2] == 0xFD) {
      split = i;
      break;
    }
  std::string table = g_dir + "/t.dbf";
  std::string memo = g_dir + "/t.dbt";
  fuzz::writeFile(table, data, split);
  if (split < size)
    fuzz::writeFile(memo, data + split + 3, size - split - 3);
  else
    unlink(memo.c_str());

  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text(table), Value::text("T"));
  if (Area* area = currentArea()) {
    uint16_t fields = 0;
    area->fieldCount(&fields);
    Value v;
    for (int steps = 0; steps < 64 && !DBEOF(); ++steps) {
      bool deleted = false;
      area->isDeleted(&deleted);
      for (uint16_t i = 1; i <= fields; ++i) area->readField(i, &v);
      DBSKIP();
    }
    area->moveTo(1);
    for (uint16_t i = 1; i <= fields; ++i) {
      area->readField(i, &v);
      area->writeField(i, v);
    }
    area->appendBlank();
    DBCLOSEAREA();
  }
  clearActionRequest();
  return 0;
}
