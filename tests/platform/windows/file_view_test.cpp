// File views on Windows: a read-only mapping of the file as it is, which
// sees the file's own writes, covers a grown file once it has doubled (by
// a new mapping: the part before is read from the file), keeps the
// addresses of a mapping it outgrew readable, stops mapping anew after a
// bounded number of mappings, and survives a page it cannot read (the
// mapping reads as zeros, the view is marked broken) where a plain mapping
// would end the process. A fault that no view explains still ends it.
#include "platform/file_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/scratch_dir.h"
#include "support/system_needs.h"

namespace cnm {
namespace {

// Views on for every case, whatever the process was started with.
class FileViewTest : public ::testing::Test {
 protected:
  void SetUp() override { allowFileViews(true); }
  void TearDown() override { allowFileViews(allowed_); }

 private:
  bool allowed_ = fileViewsAllowed();
};

constexpr size_t kPage = 4096;

void writeFile(const std::string& name, size_t size, char fill) {
  std::ofstream(name, std::ios::binary) << std::string(size, fill);
}

// A name of this process's own: a death test runs the case again in a
// second process, beside the first one's files.
std::string ownName(const char* stem) { return stem + std::to_string(GetCurrentProcessId()) + ".bin"; }

TEST_F(FileViewTest, SeesTheFileAndItsOwnWritesAndMapsAGrownFileAnewOnceItHasDoubled) {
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

  // Grown a little: the file's length is known, the view stays as it was.
  const uint8_t* before = view.data();
  ASSERT_TRUE(file.writeAt(5 * kPage, "end", 3, &os));
  ASSERT_TRUE(view.refresh(file));
  EXPECT_EQ(view.data(), before);
  EXPECT_EQ(view.length(), 5 * kPage + 3);
  EXPECT_FALSE(view.covers(5 * kPage, 3));
  EXPECT_TRUE(view.fileHolds(5 * kPage, 3));
  EXPECT_TRUE(view.covers(0, 3 * kPage));

  // Grown far: a new mapping covers all of it, the old one stays readable.
  const uint64_t grown = 64 * kPage;
  ASSERT_TRUE(file.writeAt(grown - 1, "!", 1, &os));
  ASSERT_TRUE(view.refresh(file));
  EXPECT_NE(view.data(), before);
  ASSERT_TRUE(view.covers(grown - 1, 1));
  EXPECT_EQ(view.data()[grown - 1], '!');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data()) + 5 * kPage, 3), "end");
  EXPECT_EQ(before[2 * kPage + 5], 'Z');
  EXPECT_FALSE(view.broken());
}

// A file that keeps doubling is mapped anew a bounded number of times;
// then the view stays where it is and the file's length is still known.
TEST_F(FileViewTest, AFileThatKeepsGrowingIsMappedAnewABoundedNumberOfTimes) {
  test::ScratchDir dir;
  writeFile("g.bin", 16 * kPage, 'g');
  File file;
  int os = 0;
  ASSERT_TRUE(file.open("g.bin", false, Share::kExclusive, &os));
  FileView view;
  ASSERT_TRUE(view.map(file));
  int mappings = 1;
  const uint8_t* last = view.data();
  uint64_t length = 16 * kPage;
  for (int i = 0; i < 20; ++i) {
    length *= 2;  // sparse: only the last byte is written
    ASSERT_TRUE(file.writeAt(length - 1, "!", 1, &os));
    ASSERT_TRUE(view.refresh(file));
    if (view.data() != last) ++mappings;
    last = view.data();
    ASSERT_TRUE(view.isMapped());
    EXPECT_EQ(view.length(), length);
    EXPECT_TRUE(view.fileHolds(length - 1, 1));
  }
  EXPECT_GT(mappings, 8);
  EXPECT_LT(mappings, 20);
  EXPECT_FALSE(view.covers(length - 1, 1));
  EXPECT_EQ(view.data()[16 * kPage - 1], 'g');
}

// A page of the view that can no longer be read (here: the file cut short
// under it by a Linux program) reads as zeros and marks the view broken;
// the process goes on. From then on the whole mapping reads zeros.
TEST_F(FileViewTest, ALostPageReadsAsZerosAndMarksTheViewBroken) {
  CNM_SKIP_WITHOUT_OUTSIDE_CUT();
  test::ScratchDir dir;
  writeFile("cut.bin", 8 * kPage, 'q');
  File file;
  int os = 0;
  ASSERT_TRUE(file.open("cut.bin", false, Share::kExclusive, &os));
  FileView view;
  ASSERT_TRUE(view.map(file));
  EXPECT_EQ(view.data()[7 * kPage], 'q');
  ASSERT_TRUE(test::cutFromOutside("cut.bin", 2 * kPage));
  EXPECT_EQ(view.data()[kPage], 'q');  // still in the file
  EXPECT_FALSE(view.broken());
  SetLastError(ERROR_INVALID_DATA);
  volatile uint8_t lost = view.data()[6 * kPage + 3];
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(lost, 0);
  EXPECT_TRUE(view.broken());
  volatile uint8_t again = view.data()[6 * kPage + 4000];  // a page already given zeros
  EXPECT_EQ(again, 0);
  view.retire();  // no longer read, still mapped
  EXPECT_FALSE(view.isMapped());
  EXPECT_TRUE(view.broken());
  view.unmap();
  EXPECT_FALSE(view.broken());
  ASSERT_TRUE(view.map(file));  // mapped again: the file as it is now
  EXPECT_EQ(view.length(), 2 * kPage);
  EXPECT_EQ(view.data()[kPage], 'q');
  EXPECT_FALSE(view.broken());
}

// Outside every view a fault takes its own course: a mapping no view knows
// of, cut short under it, ends the process; so does a write into a view
// (a view is never written, and a write is never taken for a lost page).
// (The dying process asks for no debugger: it ends at once.)
TEST_F(FileViewTest, AFaultNoViewExplainsEndsTheProcess) {
  test::ScratchDir dir;
  std::string viewed = ownName("viewed");
  writeFile(viewed, 2 * kPage, 'v');
  File file;
  int os = 0;
  ASSERT_TRUE(file.open(viewed, false, Share::kExclusive, &os));
  FileView view;
  ASSERT_TRUE(view.map(file));
  EXPECT_DEATH((SetErrorMode(SEM_NOGPFAULTERRORBOX), const_cast<uint8_t*>(view.data())[kPage] = 1), "");
  CNM_SKIP_WITHOUT_OUTSIDE_CUT();
  std::string plain = ownName("plain");
  writeFile(plain, 8 * kPage, 'p');
  HANDLE handle = CreateFileA(plain.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  HANDLE section = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(section, nullptr);
  const volatile uint8_t* raw = static_cast<const uint8_t*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(raw, nullptr);
  ASSERT_TRUE(test::cutFromOutside(plain, 2 * kPage));
  EXPECT_DEATH((SetErrorMode(SEM_NOGPFAULTERRORBOX), static_cast<void>(raw[6 * kPage])), "");
  UnmapViewOfFile(const_cast<uint8_t*>(raw));
  CloseHandle(section);
  CloseHandle(handle);
}

TEST_F(FileViewTest, AnEmptyOrClosedFileGivesNoViewNorDoViewsTurnedOff) {
  test::ScratchDir dir;
  writeFile("empty.bin", 0, 'x');
  writeFile("full.bin", kPage, 'x');
  File file;
  FileView view;
  EXPECT_FALSE(view.map(file));  // not open
  int os = 0;
  ASSERT_TRUE(file.open("empty.bin", false, Share::kExclusive, &os));
  EXPECT_FALSE(view.map(file));
  EXPECT_FALSE(view.isMapped());
  File full;
  ASSERT_TRUE(full.open("full.bin", false, Share::kExclusive, &os));
  allowFileViews(false);
  EXPECT_FALSE(view.map(full));
  allowFileViews(true);
  EXPECT_TRUE(view.map(full));
}

}  // namespace
}  // namespace cnm
