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

struct RequestCase {
  std::vector<const char*> args;  // after the program name
  CommandLineRequest expected;
};

class CommandLineRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(CommandLineRequestTest, OnlyTheExactWordsAreRequests) {
  std::vector<const char*> argv{"cnmapper"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  EXPECT_EQ(commandLineRequest(static_cast<int>(argv.size()), argv.data()), GetParam().expected);
}

using R = CommandLineRequest;
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRequestTest,
    ::testing::Values(RequestCase{{}, R::kRunJob}, RequestCase{{"--help"}, R::kHelp}, RequestCase{{"-h"}, R::kHelp},
                      RequestCase{{"--version"}, R::kVersion},
                      // Anywhere among the arguments; the first request decides.
                      RequestCase{{"//INFO", "x", "--help"}, R::kHelp}, RequestCase{{"--version", "-h"}, R::kVersion},
                      RequestCase{{"-h", "--version"}, R::kHelp},
                      // Everything else keeps its meaning: switches and ignored words.
                      RequestCase{{"//help"}, R::kRunJob}, RequestCase{{"//HELP"}, R::kRunJob}, RequestCase{{"--HELP"}, R::kRunJob},
                      RequestCase{{"-help"}, R::kRunJob}, RequestCase{{"--helpme"}, R::kRunJob}, RequestCase{{"--help=1"}, R::kRunJob},
                      RequestCase{{"-H"}, R::kRunJob}, RequestCase{{"-v"}, R::kRunJob}, RequestCase{{"--versions"}, R::kRunJob},
                      RequestCase{{"help"}, R::kRunJob}, RequestCase{{"--"}, R::kRunJob}, RequestCase{{""}, R::kRunJob}));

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
