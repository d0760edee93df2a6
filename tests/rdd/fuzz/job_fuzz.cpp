// Fuzz target for the job's way through the tables it did not write: the
// input becomes pkwiu_cn.dbf, its memo file, as.dbf and its memo file (in
// that order, separated by file marks; a file without a part is absent),
// and the whole job runs on them in this process, as the frame runs it:
// the copy to pkwiucn.dbf, the normalisation of both codes, the index
// build, the matching loop that writes WEXTAR, the result lines, the key
// wait (a key waits in the type-ahead buffer, so it ends at once), and
// every table closed.
//
// Every failure is put into words as the failure report words it (the
// message and the operands, which may hold the tables' own bytes) and then
// given up, as an unattended run without a terminal would be answered,
// except that the job goes on where a default is allowed, so that one bad
// field does not keep the later steps from the input.
#include <cstdint>
#include <string>

#include "frame/memvar.h"
#include "job/job.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/fuzz/fuzz_support.h"
#include "rdd/fuzz/fuzz_targets.h"
#include "rdd/workarea.h"
#include "rtl/console.h"
#include "rtl/errorsys.h"
#include "rtl/keyboard.h"

namespace cnm::fuzz {
namespace {

bool initialiseDrivers() { return dbfdbtInitialise() && dbfntxInitialise(); }

// The files the job reads (from the input) and writes.
const std::vector<std::string> kInputFiles = {"pkwiu_cn.dbf", "pkwiu_cn.dbt", "as.dbf", "as.dbt"};
const std::vector<std::string> kJobFiles = {"pkwiucn.dbf", "pkwiucn.dbt", "pkwiucn.ntx"};

}  // namespace

void jobInput(const uint8_t* data, size_t size) {
  static const std::string dir = setUpTarget(initialiseDrivers, "DBFNTX");
  freshFrame(dir);
  ERRORBLOCK(FailureHandler([](ErrorRecord& r) {
    std::string words = ERRORMESSAGE(r) + operandList(r.Args);
    (void)words;
    return giveUp(r);
  }));
  for (const std::string& name : kJobFiles) removeFile(dir + "/" + name);
  writeParts(dir, kInputFiles, splitFiles(data, size, kInputFiles.size()));

  keyboardReset();
  putKey(13);
  MAIN();
  closeAllAreas();
  clearActionRequest();
}

}  // namespace cnm::fuzz
