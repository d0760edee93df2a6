// The options of a run of the job, beyond the job itself: none of them
// changes what the job does to its tables, its screen or its exit code
// (but --dry-run, which leaves WEXTAR unwritten).
//
//   --report FILE, --report=FILE    write the match report to FILE
//   --codepage NAME, --codepage=NAME
//                                   read the product table's text in NAME
//                                   (852, 1250, 437, 1252, mazovia) instead
//                                   of the code page its header names
//   --dry-run                       write no WEXTAR: as.dbf stays as it was
//
// They are taken out of the command line before the frame sees it; every
// other argument stays where it was, for the frame (the "//" switches) and
// for MAIN, which ignores the rest.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rtl/codepage.h"

namespace cnm {

struct JobOptions {
  std::optional<std::string> reportFile;
  std::optional<CodePage> codePage;
  bool dryRun = false;
};

// Takes the options out of argv (argv[0] is the program). *rest gets the
// other arguments, the program first, in their order. False with *problem
// for an option without its value or an unknown code page. The report
// file is not looked at here: whether it would replace one of the job's
// own files is told by the files themselves (job_files.h).
bool takeJobOptions(int argc, char** argv, JobOptions* options, std::vector<char*>* rest, std::string* problem);

}  // namespace cnm
