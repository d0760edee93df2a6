/*
 * Tests the report file against each job file and names the first it would replace.
 */
#include "job/job_files.h"

#include "platform/file_identity.h"

namespace cnm {

std::string_view jobFileReplacedBy(const std::string& reportFile) {
  for (std::string_view name : kJobFiles)
    if (wouldReplace(reportFile, std::string(name))) return name;
  return {};
}

}  // namespace cnm
