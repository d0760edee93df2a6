// The file layer's sharing rules and positioned I/O within one process, the
// same on every system: an exclusive open denies every other open, a shared
// one denies only exclusive ones, and the OS codes are the ones the error
// records report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

using test::readText;

void writeBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

TEST(FileShareTest, OpensMeetTheShareModeOfTheFirstOpen) {
  test::ScratchDir dir;
  writeBytes("t.dbf", "table");
  struct Case {
    Share first;
    Share second;
    bool secondReadOnly;
    bool allowed;
  } cases[] = {
      {Share::kExclusive, Share::kExclusive, false, false},
      {Share::kExclusive, Share::kShared, false, false},
      {Share::kExclusive, Share::kShared, true, false},
      {Share::kShared, Share::kExclusive, false, false},
      {Share::kShared, Share::kShared, false, true},
      {Share::kShared, Share::kShared, true, true},
  };
  for (const Case& c : cases) {
    File first, second;
    int os = 0;
    ASSERT_TRUE(first.open("t.dbf", false, c.first, &os));
    EXPECT_EQ(second.open("t.dbf", c.secondReadOnly, c.second, &os), c.allowed);
    EXPECT_EQ(os, c.allowed ? 0 : kOsSharingViolation);
  }
  // Closing gives the file back.
  File again;
  int os = 0;
  EXPECT_TRUE(again.open("t.dbf", false, Share::kExclusive, &os));
}

TEST(FileShareTest, AHeldFileIsNeitherReplacedNorDeleted) {
  test::ScratchDir dir;
  writeBytes("held.dbf", "precious");
  File holder;
  int os = 0;
  ASSERT_TRUE(holder.open("held.dbf", false, Share::kExclusive, &os));
  File other;
  EXPECT_FALSE(other.create("held.dbf", &os));
  EXPECT_EQ(os, kOsSharingViolation);
  EXPECT_FALSE(removeFile("held.dbf", &os));
  EXPECT_EQ(os, kOsSharingViolation);
  holder.close();
  EXPECT_EQ(readText("held.dbf"), "precious");
  EXPECT_TRUE(removeFile("held.dbf", &os));
  EXPECT_FALSE(fileExists("held.dbf"));
}

TEST(FileShareTest, MissingFilesAndFoldersGiveTheirCodes) {
  test::ScratchDir dir;
  File f;
  int os = 0;
  EXPECT_FALSE(f.open("none.dbf", false, Share::kExclusive, &os));
  EXPECT_EQ(os, kOsFileNotFound);
  EXPECT_FALSE(f.open("nodir/none.dbf", false, Share::kExclusive, &os));
  EXPECT_EQ(os, kOsPathNotFound);
  EXPECT_FALSE(removeFile("none.dbf", &os));
  EXPECT_EQ(os, kOsFileNotFound);
  EXPECT_FALSE(fileExists("none.dbf"));
}

TEST(FileShareTest, ADirectoryIsNotATableOnEverySystem) {
  // Windows refuses a directory as access denied, which the table driver
  // takes for a file another program holds; it is told as what it is.
  test::ScratchDir dir;
  std::filesystem::create_directory("adir.dbf");
  File f;
  int os = 0;
  EXPECT_FALSE(f.open("adir.dbf", false, Share::kExclusive, &os));
  EXPECT_EQ(os, kOsNotRegularFile);
  os = 0;
  EXPECT_FALSE(f.open("adir.dbf", true, Share::kShared, &os));
  EXPECT_EQ(os, kOsNotRegularFile);
  os = 0;
  EXPECT_FALSE(f.create("adir.dbf", &os));
  EXPECT_EQ(os, kOsNotRegularFile);
  EXPECT_TRUE(std::filesystem::is_directory("adir.dbf"));
}

TEST(FileShareTest, ReadsAndWritesAtOffsetsAndCuts) {
  test::ScratchDir dir;
  File f;
  int os = 0;
  ASSERT_TRUE(f.create("data.bin", &os));
  ASSERT_TRUE(f.writeAt(0, "abcdef", 6));
  ASSERT_TRUE(f.writeAt(10, "XY", 2));  // past the end: the gap is zeros
  uint64_t size = 0;
  ASSERT_TRUE(f.size(&size));
  EXPECT_EQ(size, 12u);
  char buf[16] = {};
  size_t got = 0;
  ASSERT_TRUE(f.readAt(2, buf, 3, &got));
  EXPECT_EQ(std::string(buf, got), "cde");
  ASSERT_TRUE(f.readAt(8, buf, 16, &got));  // a short read at the end is no failure
  EXPECT_EQ(std::string(buf, got), std::string("\0\0XY", 4));
  ASSERT_TRUE(f.readAt(100, buf, 4, &got));
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(f.truncate(4));
  ASSERT_TRUE(f.size(&size));
  EXPECT_EQ(size, 4u);
  EXPECT_TRUE(f.sync());
  f.close();
  EXPECT_EQ(readText("data.bin"), "abcd");
}

TEST(FileShareTest, TemporaryFilesAreUniqueExclusiveAndRemovable) {
  File a, b;
  int os = 0;
  ASSERT_TRUE(File::createTemp(&a, &os));
  ASSERT_TRUE(File::createTemp(&b, &os));
  EXPECT_NE(a.name(), b.name());
  File other;
  EXPECT_FALSE(other.open(a.name(), false, Share::kShared, &os));
  EXPECT_EQ(os, kOsSharingViolation);
  ASSERT_TRUE(a.writeAt(0, "run", 3));
  std::string name = a.name();
  a.close();
  b.close();
  EXPECT_TRUE(removeFile(name, &os));
  EXPECT_TRUE(removeFile(b.name(), &os));
  EXPECT_FALSE(std::filesystem::exists(name));
}

}  // namespace
}  // namespace cnm
