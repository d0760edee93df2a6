// The guard that keeps the match report off the job's own files: each of
// them, however it is spelt, is refused; a name of its own, or one of the
// job's names in another folder, is free.
#include "job/job_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace cnm {
namespace {

TEST(JobFilesTest, AReportOverAJobFileIsToldWhicheverWayItIsSpelt) {
  test::ScratchDir dir;
  std::filesystem::create_directory("reports");
  // Only the two input tables are there: the rest would be made by the run.
  std::ofstream("pkwiu_cn.dbf") << "correspondence";
  std::ofstream("as.dbf") << "products";
  struct Case {
    std::string report;
    std::string_view replaced;
  } cases[] = {
      {"as.dbf", "as.dbf"},
      {"pkwiu_cn.dbf", "pkwiu_cn.dbf"},
      {"./PKWIUCN.NTX", "pkwiucn.ntx"},
      {"reports/../As.Dbt", "as.dbt"},
      {dir.path() + "/pkwiucn.dbf", "pkwiucn.dbf"},
      {"reports/as.dbf", ""},
      {"report.csv", ""},
      {"no such folder/as.dbf", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(jobFileReplacedBy(c.report), c.replaced) << c.report;
  for (std::string_view name : kJobFiles) EXPECT_EQ(jobFileReplacedBy(std::string(name)), name);
}

}  // namespace
}  // namespace cnm
