// File views: a read-only mapping that sees the file's own writes, is
// mapped again when the file grows, and survives the file being cut short
// by another process (the lost part reads as zeros, the view is marked
// broken) where a plain mapping would end the process.
#include "platform/file_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace cnm {
namespace {

constexpr size_t kPage = 4096;

void writeFile(const std::string& name, size_t size, char fill) {
  std::ofstream(name, std::ios::binary) << std::string(size, fill);
}

// Runs `body` in a child process; gives its exit status as waitpid has it.
template <typename Body>
int inChild(Body body) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(FileViewTest, SeesTheFileAndItsOwnWritesAndIsMappedAgainWhenItGrows) {
  test::ScratchDir dir;
  writeFile("v.bin", 3 * kPage, 'a');
  File file;
  int os = 0;
  ASSERT_TRUE(file.open("v.bin", false, Share::kExclusive, &os));
  FileView view;
  ASSERT_TRUE(view.map(file));
  EXPECT_EQ(view.length(), 3 * kPage);
  EXPECT_EQ(view.data()[2 * kPage + 5], 'a');
  ASSERT_TRUE(file.writeAt(2 * kPage + 5, "Z", 1, &os));
  EXPECT_EQ(view.data()[2 * kPage + 5], 'Z');  // the write is seen at once
  EXPECT_TRUE(view.covers(3 * kPage - 10, 10));
  EXPECT_FALSE(view.covers(3 * kPage - 10, 11));

  ASSERT_TRUE(file.writeAt(5 * kPage, "end", 3, &os));
  EXPECT_FALSE(view.covers(5 * kPage, 3));
  ASSERT_TRUE(view.remap(file));
  ASSERT_TRUE(view.covers(5 * kPage, 3));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data()) + 5 * kPage, 3), "end");
  EXPECT_EQ(view.data()[4 * kPage], 0);  // the hole
  EXPECT_FALSE(view.broken());
}

TEST(FileViewTest, AnEmptyOrClosedFileGivesNoView) {
  test::ScratchDir dir;
  writeFile("empty.bin", 0, 'x');
  File file;
  FileView view;
  EXPECT_FALSE(view.map(file));  // not open
  int os = 0;
  ASSERT_TRUE(file.open("empty.bin", false, Share::kExclusive, &os));
  EXPECT_FALSE(view.map(file));
  EXPECT_FALSE(view.isMapped());
}

// Another process cuts the file short while it is mapped: reading the lost
// pages gives zeros and marks the view broken; the process goes on.
TEST(FileViewTest, AFileCutShortByAnotherProcessReadsAsZerosAndMarksTheViewBroken) {
  test::ScratchDir dir;
  writeFile("cut.bin", 8 * kPage, 'q');
  File file;
  int os = 0;
  ASSERT_TRUE(file.open("cut.bin", false, Share::kExclusive, &os));
  FileView view;
  ASSERT_TRUE(view.map(file));
  EXPECT_EQ(view.data()[7 * kPage], 'q');
  int status = inChild([] { return ::truncate("cut.bin", 2 * kPage) == 0 ? 0 : 1; });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(view.data()[kPage], 'q');  // still in the file
  EXPECT_FALSE(view.broken());
  volatile uint8_t lost = view.data()[6 * kPage + 3];
  EXPECT_EQ(lost, 0);
  EXPECT_TRUE(view.broken());
  view.unmap();
  EXPECT_FALSE(view.broken());
  ASSERT_TRUE(view.map(file));  // mapped again: the file as it is now
  EXPECT_EQ(view.length(), 2 * kPage);
  EXPECT_FALSE(view.broken());
}

// A fault outside every view still takes its course: the child ends there
// (by the signal, or by a sanitizer's report) and never reads a byte.
TEST(FileViewTest, AFaultOutsideTheViewsIsNotSwallowed) {
  test::ScratchDir dir;
  writeFile("plain.bin", 4 * kPage, 'p');
  int status = inChild([] {
    File file;
    int os = 0;
    if (!file.open("plain.bin", false, Share::kExclusive, &os)) return 2;
    FileView view;  // installs the fault handler
    if (!view.map(file)) return 3;
    int fd = ::open("plain.bin", O_RDONLY);
    auto* raw = static_cast<volatile uint8_t*>(::mmap(nullptr, 4 * kPage, PROT_READ, MAP_SHARED, fd, 0));
    if (::truncate("plain.bin", kPage) != 0) return 4;
    return static_cast<int>(raw[3 * kPage]);  // no view covers this
  });
  EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) >= 2)) << status;
}

}  // namespace
}  // namespace cnm
