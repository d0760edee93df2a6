// The cnmapper executable: wires the frame, the console, the table drivers
// and the job together and runs them. --help and --version are answered
// first, before any of it starts.
#include "frame/frame.h"
#include "job/job.h"
#include "job/usage.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/workarea.h"
#include "rtl/console.h"
#include "rtl/errorsys.h"

int main(int argc, char** argv) {
  using namespace cnm;
  CommandLineRequest request = commandLineRequest(argc, argv);
  if (request != CommandLineRequest::kRunJob) return answerCommandLineRequest(request);
  Runtime runtime;
  runtime.openConsole = consoleOpen;
  runtime.closeConsole = consoleClose;
  runtime.errorSys = ERRORSYS;
  runtime.driverInitialisers = {
      dbfdbtInitialise,
      dbfntxInitialise,
      [] {
        internal::RDDSETDEFAULT(Value::text("DBFNTX"));
        return true;
      },
  };
  runtime.closeAllTables = closeAllAreas;
  runtime.keepWrittenRecords = sendWrittenRecordsOfAllTables;
  runtime.releaseSettings = consoleReleaseFiles;
  runtime.startProcedure = [](const std::vector<std::string>&) { MAIN(); };
  return processEntry(argc, argv, std::move(runtime));
}
