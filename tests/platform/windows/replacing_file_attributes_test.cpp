// The attributes of a replacing file on Windows: a hidden file replaced
// stays hidden, a free name gives a plain file, and a read-only file, which
// the rename would refuse at the end, is refused at once and left as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/replacing_file.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

TEST(ReplacingFileAttributesTest, HiddenIsKeptAndReadOnlyRefusedAtOnce) {
  test::ScratchDir dir;
  std::ofstream("hidden.csv") << "old\n";
  ASSERT_TRUE(SetFileAttributesA("hidden.csv", FILE_ATTRIBUTE_HIDDEN));
  std::string reason;
  {
    ReplacingFile file;
    ASSERT_TRUE(file.create("hidden.csv", &reason)) << reason;
    ASSERT_TRUE(file.write("new\n", 4, &reason)) << reason;
    ASSERT_TRUE(file.commit(&reason)) << reason;
  }
  EXPECT_NE(GetFileAttributesA("hidden.csv") & FILE_ATTRIBUTE_HIDDEN, 0u);
  {
    ReplacingFile file;
    ASSERT_TRUE(file.create("fresh.csv", &reason)) << reason;
    ASSERT_TRUE(file.commit(&reason)) << reason;
  }
  EXPECT_EQ(GetFileAttributesA("fresh.csv") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);

  std::ofstream("read-only.csv") << "keep\n";
  ASSERT_TRUE(SetFileAttributesA("read-only.csv", FILE_ATTRIBUTE_READONLY));
  ReplacingFile file;
  EXPECT_FALSE(file.create("read-only.csv", &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(file.isOpen());
  SetFileAttributesA("read-only.csv", FILE_ATTRIBUTE_NORMAL);  // for the scratch folder's removal
  std::ifstream in("read-only.csv");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep\n");
}

}  // namespace
}  // namespace cnm
