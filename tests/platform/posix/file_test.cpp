// The file layer: exclusive use guards replacing and deleting a file, and
// only regular files are opened or created.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

using test::readText;

// create and removeFile take the exclusive lock before they cut or unlink:
// while another open holds the file (here or in another process) both fail
// with code 32 and the file keeps its bytes.
TEST(FileTest, CreateAndRemoveRefuseAFileAnotherOpenHolds) {
  test::ScratchDir dir;
  std::ofstream("held.dbf", std::ios::binary) << "precious";
  File holder;
  int os = 0;
  ASSERT_TRUE(holder.open("held.dbf", false, Share::kShared, &os));
  File other;
  EXPECT_FALSE(other.create("held.dbf", &os));
  EXPECT_EQ(os, kOsSharingViolation);
  EXPECT_FALSE(removeFile("held.dbf", &os));
  EXPECT_EQ(os, kOsSharingViolation);
  EXPECT_EQ(readText("held.dbf"), "precious");

  // Another process: its own opens meet the lock this one holds.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    File f;
    int c1 = 0, c2 = 0;
    bool created = f.create("held.dbf", &c1);
    bool removed = removeFile("held.dbf", &c2);
    ::_exit(!created && !removed && c1 == kOsSharingViolation && c2 == kOsSharingViolation ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readText("held.dbf"), "precious");

  holder.close();
  ASSERT_TRUE(other.create("held.dbf", &os));
  uint64_t size = 1;
  ASSERT_TRUE(other.size(&size));
  EXPECT_EQ(size, 0u);
  other.close();
  EXPECT_TRUE(removeFile("held.dbf", &os));
  EXPECT_FALSE(fileExists("held.dbf"));
}

// A directory or a FIFO is never taken for a file: open and create fail at
// once with code 1 (a FIFO without a writer would otherwise block the open).
TEST(FileTest, OnlyRegularFilesAreOpenedOrCreated) {
  test::ScratchDir dir;
  ASSERT_EQ(::mkdir("adir", 0755), 0);
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  for (const char* name : {"adir", "pipe"}) {
    SCOPED_TRACE(name);
    File f;
    int os = 0;
    for (bool readOnly : {false, true}) {
      EXPECT_FALSE(f.open(name, readOnly, Share::kExclusive, &os));
      EXPECT_EQ(os, kOsNotRegularFile);
    }
    EXPECT_FALSE(f.open(name, false, Share::kShared, &os));
    EXPECT_EQ(os, kOsNotRegularFile);
    EXPECT_FALSE(f.create(name, &os));
    EXPECT_EQ(os, kOsNotRegularFile);
  }
  struct stat st;
  ASSERT_EQ(::stat("pipe", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace cnm
