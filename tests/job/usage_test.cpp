// The executable's own requests: which arguments ask for help or the
// version (and which keep their meaning for the frame), and the usage text
// as a terminal shows it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "job/usage.h"
#include "version.h"

namespace cnm {
namespace {

struct Case {
  std::vector<const char*> args;  // after the program name
  CommandLineRequest expected;
};

class CommandLineRequestTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineRequestTest, OnlyTheExactWordsAreRequests) {
  std::vector<const char*> argv{"cnmapper"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  EXPECT_EQ(commandLineRequest(static_cast<int>(argv.size()), argv.data()), GetParam().expected);
}

using R = CommandLineRequest;
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRequestTest,
    ::testing::Values(Case{{}, R::kRunJob}, Case{{"--help"}, R::kHelp}, Case{{"-h"}, R::kHelp},
                      Case{{"--version"}, R::kVersion},
                      // Anywhere among the arguments; the first request decides.
                      Case{{"//INFO", "x", "--help"}, R::kHelp}, Case{{"--version", "-h"}, R::kVersion},
                      Case{{"-h", "--version"}, R::kHelp},
                      // Everything else keeps its meaning: switches and ignored words.
                      Case{{"//help"}, R::kRunJob}, Case{{"//HELP"}, R::kRunJob}, Case{{"--HELP"}, R::kRunJob},
                      Case{{"-help"}, R::kRunJob}, Case{{"--helpme"}, R::kRunJob}, Case{{"--help=1"}, R::kRunJob},
                      Case{{"-H"}, R::kRunJob}, Case{{"-v"}, R::kRunJob}, Case{{"--versions"}, R::kRunJob},
                      Case{{"help"}, R::kRunJob}, Case{{"--"}, R::kRunJob}, Case{{""}, R::kRunJob}));

TEST(CommandLineRequestTest, TheProgramNameIsNoRequest) {
  const char* argv[] = {"--help"};
  EXPECT_EQ(commandLineRequest(1, argv), CommandLineRequest::kRunJob);
  EXPECT_EQ(commandLineRequest(0, nullptr), CommandLineRequest::kRunJob);
}

TEST(UsageTextTest, FitsAnEightyColumnTerminal) {
  std::istringstream in(usageText());
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing blank: " << line;
  }
  EXPECT_GT(lines, 10);
  EXPECT_EQ(usageText().back(), '\n');
}

TEST(UsageTextTest, VersionLineComesFromTheBuild) {
  EXPECT_EQ(versionLine(), std::string(kVersionText) + "\n");
  EXPECT_EQ(versionLine().rfind("CNMapper ", 0), 0u);
}

}  // namespace
}  // namespace cnm
