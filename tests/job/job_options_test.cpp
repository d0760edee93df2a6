// The options of a run: --report FILE and --report=FILE, --codepage NAME and
// --codepage=NAME, --dry-run; every other argument stays, in its order; an
// option without its value or an unknown code page is refused.
#include "job/job_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cnm {
namespace {

struct Taken {
  bool ok = false;
  JobOptions options;
  std::vector<std::string> rest;
  std::string problem;
};

Taken take(std::vector<std::string> args) {
  args.insert(args.begin(), "cnmapper");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Taken t;
  std::vector<char*> rest;
  t.ok = takeJobOptions(static_cast<int>(argv.size()), argv.data(), &t.options, &rest, &t.problem);
  for (char* r : rest) t.rest.emplace_back(r);
  return t;
}

TEST(JobOptionsTest, OptionsAreTakenOutAndTheRestStaysInOrder) {
  Taken t = take({"//INFO", "--report", "out.csv", "x", "--codepage=mazovia", "--dry-run", "//NOALERT"});
  ASSERT_TRUE(t.ok) << t.problem;
  EXPECT_EQ(t.options.reportFile, "out.csv");
  EXPECT_EQ(t.options.codePage, CodePage::kMazovia);
  EXPECT_TRUE(t.options.dryRun);
  EXPECT_EQ(t.rest, (std::vector<std::string>{"cnmapper", "//INFO", "x", "//NOALERT"}));

  t = take({"--report=dir/r.csv", "--codepage", "1250"});
  ASSERT_TRUE(t.ok) << t.problem;
  EXPECT_EQ(t.options.reportFile, "dir/r.csv");
  EXPECT_EQ(t.options.codePage, CodePage::k1250);
  EXPECT_FALSE(t.options.dryRun);

  // A value that looks like a switch is the option's: it never reaches the frame.
  t = take({"--report", "//INFO"});
  ASSERT_TRUE(t.ok) << t.problem;
  EXPECT_EQ(t.options.reportFile, "//INFO");
  EXPECT_EQ(t.rest, std::vector<std::string>{"cnmapper"});
}

TEST(JobOptionsTest, NoOptionsChangeNothing) {
  Taken t = take({"--helpme", "-help", "--reports", "--dry", "--codepages=1", "//help", "--"});
  ASSERT_TRUE(t.ok);
  EXPECT_FALSE(t.options.reportFile);
  EXPECT_FALSE(t.options.codePage);
  EXPECT_FALSE(t.options.dryRun);
  EXPECT_EQ(t.rest.size(), 8u);
}

TEST(JobOptionsTest, WrongOptionsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  } cases[] = {
      {{"--report"}, "--report needs a value"},
      {{"--report="}, "--report needs a value"},
      {{"--codepage"}, "--codepage needs a value"},
      {{"--codepage=850"}, "unknown code page 850 (852, 1250, 437, 1252 or mazovia)"},
  };
  for (const Case& c : cases) {
    Taken t = take(c.args);
    EXPECT_FALSE(t.ok) << c.args[0];
    EXPECT_EQ(t.problem, c.problem);
  }
  // The report's file is the files' own question (job_files_test.cpp).
  EXPECT_TRUE(take({"--report", "as.dbf"}).ok);
}

}  // namespace
}  // namespace cnm
