// The cnmapper executable: wires the frame, the console, the table drivers
// and the job together and runs them. --help and --version are answered
// first, before any of it starts; then the job's own options are taken
// (job_options.h), and the report file is made before any table is touched,
// unless it would replace one of the job's own files (job_files.h).
#include <string>
#include <vector>

#include "frame/frame.h"
#include "job/job.h"
#include "job/job_files.h"
#include "job/job_options.h"
#include "report/match_report.h"
#include "job/usage.h"
#include "platform/file.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/workarea.h"
#include "rtl/console.h"
#include "rtl/errorsys.h"

namespace {

// Exit code of a run that could not make or write its report, and of a
// command line with an option the job cannot take.
constexpr int kReportFailure = 2;

int complain(const std::string& text) {
  cnm::writeToDescriptor(cnm::kStandardError, "cnmapper: " + text + "\n");
  return kReportFailure;
}

// The report lives in static storage: a failure report or an unrecoverable
// error ends the process from deep inside the run (exit), and the report's
// destructor then still removes its temporary file.
cnm::MatchReport& report() {
  static cnm::MatchReport r;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cnm;
  CommandLineRequest request = commandLineRequest(argc, argv);
  if (request != CommandLineRequest::kRunJob) return answerCommandLineRequest(request);

  JobOptions options;
  std::vector<char*> frameArguments;
  std::string problem;
  if (!takeJobOptions(argc, argv, &options, &frameArguments, &problem)) return complain(problem);
  JobHooks hooks;
  hooks.dryRun = options.dryRun;
  if (options.reportFile) {
    if (!jobFileReplacedBy(*options.reportFile).empty())
      return complain("the report cannot be written to " + *options.reportFile + ", one of the job's own files");
    if (!report().create(*options.reportFile, options.codePage, &problem))
      return complain("cannot create the report " + *options.reportFile + ": " + problem);
    hooks.observer = &report();
  }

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
  runtime.startProcedure = [&hooks](const std::vector<std::string>&) { MAIN(hooks); };
  frameArguments.push_back(nullptr);
  int exitCode = processEntry(static_cast<int>(frameArguments.size()) - 1, frameArguments.data(), std::move(runtime));

  // The report takes FILE's place only after a run that ended normally:
  // every product reported and the tables closed without a failure.
  if (report().isOpen()) {
    if (exitCode != 0 || !report().ended())
      report().discard();
    else if (!report().commit(&problem))
      exitCode = complain("cannot write the report " + *options.reportFile + ": " + problem);
  }
  return exitCode;
}
