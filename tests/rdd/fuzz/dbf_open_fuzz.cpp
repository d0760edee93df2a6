// Fuzz target for the open-and-read path of the table engine: the input
// becomes a table file (and, after a 0xFF 0xFE 0xFD marker, its memo
// file), which is opened, read record by record and field by field, has
// one record changed and is closed. Bad bytes must give error records,
// never a crash, a hang or an allocation without bound.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "frame/frame.h"
#include "frame/launch.h"
#include "frame/settings.h"
#include "rdd/dbcmd.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/workarea.h"

namespace {

using namespace cnm;

void writeFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

std::string g_dir;

bool setUp() {
  // Absolute names: the fuzzer reads its corpus relative to the directory it started in.
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cnm-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  g_dir = pattern;
  std::atexit([] {
    unlink((g_dir + "/t.dbf").c_str());
    unlink((g_dir + "/t.dbt").c_str());
    rmdir(g_dir.c_str());
  });
  resetSettings();
  settings().CommitToDisk = false;  // no forced writes: many runs per second
  dbfdbtInitialise();
  internal::RDDSETDEFAULT(Value::text("DBFDBT"));
  // Every failure gives up (break where default is not allowed).
  ERRORBLOCK(FailureHandler([](ErrorRecord& r) {
    clearActionRequest();
    if (!r.CanDefault) requestBreak();
    return Value::logical(false);
  }));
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
  writeFile(table.c_str(), data, split);
  if (split < size)
    writeFile(memo.c_str(), data + split + 3, size - split - 3);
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
