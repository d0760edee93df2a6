// Frame switches on the command line and in TALLIS / VORKEN.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frame/switches.h"

namespace cnm {
namespace {

class SwitchesTest : public ::testing::Test {
 protected:
  // Clears both variables, since a value from the surrounding environment would answer lookups
  // that should find nothing. TearDown repeats it so that no test leaves its lists behind.
  void SetUp() override {
    unsetenv("TALLIS");
    unsetenv("VORKEN");
  }
  void TearDown() override { SetUp(); }
  // The pointer array lives only until this function returns, so lookups made afterwards cannot
  // depend on argv itself.
  void commandLine(std::vector<const char*> args) {
    args.insert(args.begin(), "cnmapper");
    setCommandLine(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  }
};

TEST_F(SwitchesTest, NamesArePrefixesInAnyCaseWithValuesDirectOrAfterAColon) {
  commandLine({"//info", "abc", "//STDERR:0", "//NoMouseX", "def"});
  // An empty text means the switch is present without a value, while nullopt means it is absent.
  EXPECT_EQ(findSwitch("INFO"), "");
  EXPECT_EQ(findSwitch("STDERR"), "0");
  EXPECT_EQ(findSwitch("NOMOUSE"), "X");
  EXPECT_EQ(findSwitch("NOALERT"), std::nullopt);
  EXPECT_EQ(startArguments(), (std::vector<std::string>{"abc", "def"}));

  commandLine({"//STDERR5", "//INFORMATION"});
  EXPECT_EQ(findSwitch("STDERR"), "5");
  // The name matches as a prefix and the rest counts as its value: INFORMATION is INFO followed by
  // RMATION.
  EXPECT_EQ(findSwitch("INFO"), "RMATION");
  EXPECT_TRUE(startArguments().empty());
}

TEST_F(SwitchesTest, EnvironmentListsAreSearchedWhenTheCommandLineLacksTheSwitch) {
  commandLine({"//INFO"});
  setenv("TALLIS", "//noalert; STDERR:2,\tnomouse", 1);
  setenv("VORKEN", "//INFO:env", 1);
  EXPECT_EQ(findSwitch("INFO"), "");  // the command line wins
  EXPECT_EQ(findSwitch("NOALERT"), "");
  EXPECT_EQ(findSwitch("STDERR"), "2");
  EXPECT_EQ(findSwitch("NOMOUSE"), "");

  // VORKEN only when TALLIS is unset or empty.
  setenv("TALLIS", "", 1);
  // Drops the earlier //INFO, which would otherwise win over the value in VORKEN.
  commandLine({});
  EXPECT_EQ(findSwitch("INFO"), "env");
  EXPECT_EQ(findSwitch("NOALERT"), std::nullopt);
}

TEST(SwitchListTest, SplitsOnBlanksSemicolonsCommasAndTabs) {
  // Separators in a row give no empty entry, and the leading slashes are removed.
  EXPECT_EQ(splitSwitchList(" //a;b,,c\t//d "), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(splitSwitchList(" ;, ").empty());
}

}  // namespace
}  // namespace cnm
