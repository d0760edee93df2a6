// Windows names that lead to one entry however they are spelt: short 8.3
// names of a folder, trailing dots and spaces the system drops, a stream
// of a file, a name with backslashes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_identity.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

std::string shortName(const std::string& name) {
  char text[MAX_PATH];
  DWORD n = GetShortPathNameA(name.c_str(), text, sizeof text);
  return n == 0 || n >= sizeof text ? std::string() : std::string(text, n);
}

TEST(FileIdentityNamesTest, TheSystemsOtherSpellingsLeadToTheSameEntry) {
  test::ScratchDir dir;
  std::filesystem::create_directory("a long folder name");
  std::ofstream("as.dbf") << "products";
  std::ofstream("a long folder name\\inside.dbf") << "inside";
  struct Case {
    std::string target;
    std::string file;
    bool reaches;
  } cases[] = {
      {"as.dbf.", "as.dbf", true},
      {"as.dbf . .", "as.dbf", true},
      {"pkwiucn.ntx  ", "pkwiucn.ntx", true},
      {"as.dbf:report", "as.dbf", true},
      {"PKWIUCN.NTX:report", "pkwiucn.ntx", true},
      {".\\AS.DBF", "as.dbf", true},
      {"a long folder name\\..\\pkwiucn.ntx", "pkwiucn.ntx", true},
      {"as.dbf.csv", "as.dbf", false},
      {"a long folder name\\as.dbf", "as.dbf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wouldReplace(c.target, c.file), c.reaches) << c.target;
  std::string folder = shortName("a long folder name");
  if (folder.empty() || folder == "a long folder name") GTEST_SKIP() << "no short names here";
  EXPECT_TRUE(wouldReplace(folder + "\\..\\PKWIUCN.NTX", "pkwiucn.ntx")) << folder;
  EXPECT_TRUE(wouldReplace(folder + "\\inside.dbf", "a long folder name\\inside.dbf")) << folder;
  EXPECT_TRUE(wouldReplace(folder + "\\new.csv", "a long folder name\\NEW.CSV")) << folder;
}

}  // namespace
}  // namespace cnm
