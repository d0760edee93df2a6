// Whether a rename over one name would replace a file named another way:
// the same entry spelt otherwise (absolute, "..", "./", other letter case,
// a link to the folder), a hard link elsewhere, the table a link leads to;
// and what is free: another file, a link of its own that leads to the file.
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace cnm {
namespace {

namespace fs = std::filesystem;

struct Case {
  std::string target;  // the name renamed over
  std::string file;    // the file that must not be lost
  bool reaches;
};

void check(const Case& c) {
  EXPECT_EQ(wouldReplace(c.target, c.file), c.reaches) << c.target << " over " << c.file;
}

// In the current folder: as.dbf and pkwiu_cn.dbf, an empty folder sub/,
// other/copy.dbf a hard link of as.dbf, data/real.dbf; pkwiucn.ntx is not
// there.
void layFiles() {
  std::ofstream("as.dbf") << "products";
  std::ofstream("pkwiu_cn.dbf") << "correspondence";
  fs::create_directory("sub");
  fs::create_directory("other");
  fs::create_hard_link("as.dbf", "other/copy.dbf");
  fs::create_directory("data");
  std::ofstream("data/real.dbf") << "real";
}

TEST(FileIdentityTest, TheSameEntryOrFileSpeltAnotherWayIsReached) {
  test::ScratchDir dir;
  layFiles();
  const std::string here = dir.path();
  const Case cases[] = {
      {"as.dbf", "as.dbf", true},
      {here + "/as.dbf", "as.dbf", true},
      {"as.dbf", here + "/as.dbf", true},
      {"sub/../as.dbf", "as.dbf", true},
      {"./as.dbf", "as.dbf", true},
      {"AS.DBF", "as.dbf", true},
      {"sub/../Pkwiu_CN.dbf", "pkwiu_cn.dbf", true},
      // Not there yet: the folder, however it is named, and the name.
      {"pkwiucn.ntx", "pkwiucn.ntx", true},
      {"sub/../PKWIUCN.NTX", "pkwiucn.ntx", true},
      {here + "/sub/../pkwiucn.ntx", "./pkwiucn.ntx", true},
      // A hard link: another entry that holds the very file.
      {"other/copy.dbf", "as.dbf", true},
      {"as.dbf", "other/copy.dbf", true},
      // Free: other files, the same name in another folder, no folder.
      {"report.csv", "as.dbf", false},
      {"as.dbf", "pkwiu_cn.dbf", false},
      {"sub/as.dbf", "as.dbf", false},
      {"other/pkwiucn.ntx", "pkwiucn.ntx", false},
      {"data/real.dbf", "as.dbf", false},
      {"as.dbf.csv", "as.dbf", false},
      {"no such folder/as.dbf", "as.dbf", false},
      // A folder is no entry a file is renamed over.
      {"sub/..", "as.dbf", false},
      {".", "as.dbf", false},
  };
  for (const Case& c : cases) check(c);
}

// Links, where the system lets them be made: one in the folder part is
// followed, the last component's is not; a file that is a link is reached
// through the file it leads to as well.
TEST(FileIdentityTest, LinksAreFollowedInTheFolderPartOnly) {
  test::ScratchDir dir;
  layFiles();
  std::error_code ec;
  fs::create_directory_symlink(".", "lnk", ec);
  if (!ec) fs::create_symlink("as.dbf", "r.csv", ec);
  if (!ec) fs::create_symlink("data/real.dbf", "linked.dbf", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  // Some systems say they made a link and made none.
  if (!fs::is_symlink("lnk") || !fs::is_symlink("r.csv") || !fs::is_symlink("linked.dbf"))
    GTEST_SKIP() << "symbolic links said to be made are not there";
  const Case cases[] = {
      {"lnk/as.dbf", "as.dbf", true},
      {"lnk/lnk/PKWIUCN.NTX", "pkwiucn.ntx", true},
      {"r.csv", "as.dbf", false},             // the link is replaced, as.dbf left alone
      {"r.csv", "r.csv", true},               // the link itself
      {"lnk/r.csv", "r.csv", true},
      {"data/real.dbf", "linked.dbf", true},  // what the job's link leads to
      {"lnk/data/real.dbf", "linked.dbf", true},
      {"linked.dbf", "linked.dbf", true},
      {"linked.dbf", "data/real.dbf", false},  // the link goes, real.dbf stays
      {"data/other.dbf", "linked.dbf", false},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace cnm
