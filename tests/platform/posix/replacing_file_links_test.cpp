// A replacing file and links: a link at the temporary name is never
// followed, a link at the final name is replaced as a link, its target left
// alone, and a final name that is neither a file nor a link is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/replacing_file.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

void writeFile(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReplacingFileLinksTest, ALinkAtTheTemporaryNameIsNeverFollowed) {
  test::ScratchDir dir;
  writeFile("victim", "keep me\n");
  std::string first = temporaryNameBeside("report.csv", static_cast<unsigned long>(::getpid()), 0);
  ASSERT_EQ(::symlink("victim", first.c_str()), 0);
  // A dangling link too: creating through it would make its target.
  std::string second = temporaryNameBeside("report.csv", static_cast<unsigned long>(::getpid()), 1);
  ASSERT_EQ(::symlink("would-be-made", second.c_str()), 0);
  ReplacingFile file;
  std::string reason;
  ASSERT_TRUE(file.create("report.csv", &reason)) << reason;
  EXPECT_EQ(file.temporaryName(), temporaryNameBeside("report.csv", static_cast<unsigned long>(::getpid()), 2));
  ASSERT_TRUE(file.write("x\n", 2, &reason));
  ASSERT_TRUE(file.commit(&reason)) << reason;
  EXPECT_EQ(readFile("victim"), "keep me\n");
  struct stat st;
  EXPECT_NE(::stat("would-be-made", &st), 0);
  EXPECT_EQ(readFile("report.csv"), "x\n");
}

TEST(ReplacingFileLinksTest, ALinkAtTheFinalNameIsReplacedItsTargetKept) {
  test::ScratchDir dir;
  writeFile("target", "old target\n");
  ASSERT_EQ(::symlink("target", "report.csv"), 0);
  ReplacingFile file;
  std::string reason;
  ASSERT_TRUE(file.create("report.csv", &reason)) << reason;
  ASSERT_TRUE(file.write("new\n", 4, &reason));
  ASSERT_TRUE(file.commit(&reason)) << reason;
  struct stat st;
  ASSERT_EQ(::lstat("report.csv", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(readFile("report.csv"), "new\n");
  EXPECT_EQ(readFile("target"), "old target\n");
}

TEST(ReplacingFileLinksTest, AFinalNameThatIsNoFileIsRefused) {
  test::ScratchDir dir;
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  ReplacingFile file;
  std::string reason;
  EXPECT_FALSE(file.create("pipe", &reason));
  EXPECT_EQ(reason, "not a regular file");
}

}  // namespace
}  // namespace cnm
