// File names: the split into path, base and extension, extensions added or
// replaced, and the name as it goes to the file layer under the settings.
#include "rdd/filename.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/frame.h"
#include "frame/settings.h"

namespace cnm {
namespace {

TEST(FileName, SplitsPathBaseAndExtension) {
  struct Case {
    const char* name;
    const char* path;
    const char* base;
    const char* extension;
  } cases[] = {
      {"pkwiucn.dbf", "", "pkwiucn", ".dbf"},
      {"/dev/shm/dir/as.DBF", "/dev/shm/dir/", "as", ".DBF"},
      {"c:\\data\\as", "c:\\data\\", "as", ""},
      {"c:as.dbf", "c:", "as", ".dbf"},
      {"a.b.ntx", "", "a.b", ".ntx"},
      {".hidden", "", ".hidden", ""},  // a leading dot is no extension
      {"dir.x/name", "dir.x/", "name", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    FileNameParts p = splitFileName(name);
    EXPECT_EQ(p.path, c.path) << c.name;
    EXPECT_EQ(p.base, c.base) << c.name;
    EXPECT_EQ(p.extension, c.extension) << c.name;
  }
}

TEST(FileName, ExtensionsAddedOrReplaced) {
  EXPECT_EQ(withExtension("/tmp/x/pkwiucn.dbf", ".ntx"), "/tmp/x/pkwiucn.ntx");
  EXPECT_EQ(withExtension("pkwiucn", ".ntx"), "pkwiucn.ntx");
  EXPECT_EQ(withDefaultExtension("as", ".dbf"), "as.dbf");
  EXPECT_EQ(withDefaultExtension("as.txt", ".dbf"), "as.txt");
  EXPECT_EQ(withDefaultExtension(std::string(300, 'a'), ".dbf").size(), 255u);
}

class OsFileName : public ::testing::Test {
 protected:
  void SetUp() override { resetFrameForTests(); }
  void TearDown() override { resetFrameForTests(); }
};

TEST_F(OsFileName, FollowsTheNameSettings) {
  EXPECT_EQ(osFileName("Dir\\As.Dbf"), "Dir\\As.Dbf");  // the defaults change nothing
  settings().PathSeparator = "/";
  EXPECT_EQ(osFileName("Dir\\As.Dbf"), "Dir/As.Dbf");
  settings().FileNameCase = 1;  // lower
  settings().DirNameCase = 2;   // upper
  EXPECT_EQ(osFileName("Dir/As.Dbf"), "DIR/as.dbf");
  settings().TrimFileNames = true;
  EXPECT_EQ(osFileName("Dir/  As .Dbf  "), "DIR/as.dbf");  // base and extension each trimmed
}

}  // namespace
}  // namespace cnm
