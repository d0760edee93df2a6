// The links of a file, followed one by one from each link's own folder:
// a chain, a link relative to a folder below, a dangling link (the file an
// open that creates would make), a loop that ends nowhere.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_identity.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

TEST(FileIdentityLinksTest, AFilesLinksAreFollowedToTheirEnd) {
  test::ScratchDir dir;
  std::filesystem::create_directory("data");
  std::ofstream("data/real.dbf") << "real";
  std::ofstream("as.dbf") << "products";
  ASSERT_EQ(::symlink("data", "lnk"), 0);
  ASSERT_EQ(::symlink("data/index.ntx", "pkwiucn.ntx"), 0);  // dangling: the job would make data/index.ntx
  ASSERT_EQ(::symlink("second.dbf", "first.dbf"), 0);
  ASSERT_EQ(::symlink("lnk/real.dbf", "second.dbf"), 0);
  ASSERT_EQ(::symlink("../as.dbf", "data/up.dbf"), 0);
  ASSERT_EQ(::symlink("loop.b", "loop.a"), 0);
  ASSERT_EQ(::symlink("loop.a", "loop.b"), 0);
  struct Case {
    const char* target;
    const char* file;
    bool reaches;
  } cases[] = {
      {"data/index.ntx", "pkwiucn.ntx", true},
      {"lnk/INDEX.NTX", "pkwiucn.ntx", true},
      {"data/other.ntx", "pkwiucn.ntx", false},
      {"data/real.dbf", "first.dbf", true},
      {"lnk/real.dbf", "first.dbf", true},
      {"second.dbf", "first.dbf", true},  // a link on the way
      {"as.dbf", "data/up.dbf", true},
      {"data/as.dbf", "data/up.dbf", false},
      {"loop.a", "loop.a", true},
      {"as.dbf", "loop.a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wouldReplace(c.target, c.file), c.reaches) << c.target << " over " << c.file;
}

}  // namespace
}  // namespace cnm
