// File views: a read-only mapping that sees the file's own writes, covers
// a file that grows without moving, keeps the addresses of a view it
// outgrew readable, and survives the file being cut short by another
// process (the lost part reads as zeros, the view is marked broken) where
// a plain mapping would end the process.
//
// The faults of a view meet the console's signal handling in every order
// of the three events that change who handles them: a view mapped, the
// console's signals installed, the console's signals removed (the console
// closed while views stay mapped). Whatever the order, a read of a page the
// file lost reads zeros and the process goes on; a bus error outside every
// view ends the process by SIGBUS, as it would with no handler at all (no
// loop between handlers, no stack overflow). Each such case runs in a
// child process of its own that starts with SIGBUS at its default
// disposition (a sanitizer's handler would otherwise be the course a fault
// outside the views takes).
#include "platform/file_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>

#include "platform/posix/signals.h"
#include "support/scratch_dir.h"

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
constexpr size_t kFilePages = 8;
constexpr size_t kLostPage = 6;  // lies past the length the file is cut to
constexpr size_t kKeptPages = 2;

// Child exit codes: what went wrong.
enum Outcome { kGoesOn = 0, kSetUpFailed = 10, kNotZero = 11, kNotBroken = 12, kErrnoChanged = 13, kOutsideRead = 14 };

void writeFile(const std::string& name, size_t size, char fill) {
  std::ofstream(name, std::ios::binary) << std::string(size, fill);
}

void writeFile(const std::string& name, char fill) { writeFile(name, kFilePages * kPage, fill); }

// Runs `body` in a child process that starts with SIGBUS at its default
// disposition; gives its status as waitpid has it.
template <typename Body>
int inChild(Body body) {
  pid_t child = ::fork();
  if (child == 0) {
    signal(SIGBUS, SIG_DFL);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// One file with its view.
struct Viewed {
  std::string name;
  File file;
  FileView view;
  bool open(const std::string& fileName, char fill) {
    name = fileName;
    writeFile(name, fill);
    int os = 0;
    return file.open(name, false, Share::kExclusive, &os) && view.map(file);
  }
  bool cut() { return ::truncate(name.c_str(), kKeptPages * kPage) == 0; }
  // Reads a lost page: it must read as zeros and mark the view broken, and
  // leave errno as it was.
  int readLost() {
    errno = EDOM;
    volatile uint8_t lost = view.data()[kLostPage * kPage + 7];
    if (errno != EDOM) return kErrnoChanged;
    if (lost != 0) return kNotZero;
    return view.broken() ? kGoesOn : kNotBroken;
  }
};

// Plays `events` in order: 'v' maps the first view, 'w' a second one, 'c'
// installs the console's signals, 'x' removes them, 's' sets SIGBUS to its
// default as some other code of the process might.
bool play(const std::string& events, Viewed* first, Viewed* second) {
  for (char e : events) {
    bool ok = true;
    switch (e) {
      case 'v': ok = first->open("first.bin", 'a'); break;
      case 'w': ok = second->open("second.bin", 'b'); break;
      case 'c': installConsoleSignals(); break;
      case 'x': removeConsoleSignals(); break;
      case 's': signal(SIGBUS, SIG_DFL); break;
    }
    if (!ok) return false;
  }
  return true;
}

const char* const kOrders[] = {
    "v",     // a view alone
    "vc",    // a view mapped before the console starts
    "cv",    // the console first (as the program does)
    "cvx",   // the console closes while the view stays mapped
    "vcx",   // mapped before the console, which then closes
    "vcw",   // a second view mapped after the console started
    "cvxw",  // a second view mapped after the console closed
    "cvwx",  // two views, then the console closes
    "vsw",   // SIGBUS set by someone else, then a second view takes it back
};

TEST_F(FileViewTest, ALostPageOfAViewReadsAsZerosWhateverTheOrderOfConsoleAndViews) {
  test::ScratchDir dir;
  for (const char* order : kOrders) {
    std::string events = order;
    int status = inChild([&] {
      auto first = std::make_unique<Viewed>();
      auto second = std::make_unique<Viewed>();
      if (!play(events, first.get(), second.get())) return int{kSetUpFailed};
      if (!first->cut()) return int{kSetUpFailed};
      if (int outcome = first->readLost(); outcome != kGoesOn) return outcome;
      if (events.find('w') == std::string::npos) return int{kGoesOn};
      if (!second->cut()) return int{kSetUpFailed};
      return second->readLost();
    });
    EXPECT_TRUE(WIFEXITED(status)) << events << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), kGoesOn) << events;
    }
  }
}

TEST_F(FileViewTest, ABusErrorOutsideEveryViewEndsTheProcessBySigbusWhateverTheOrder) {
  test::ScratchDir dir;
  for (const char* order : kOrders) {
    std::string events = order;
    int status = inChild([&] {
      auto first = std::make_unique<Viewed>();
      auto second = std::make_unique<Viewed>();
      if (!play(events, first.get(), second.get())) return int{kSetUpFailed};
      // A mapping of its own that no view knows of, then the file cut short.
      writeFile("plain.bin", 'p');
      int fd = ::open("plain.bin", O_RDONLY);
      void* raw = ::mmap(nullptr, kFilePages * kPage, PROT_READ, MAP_SHARED, fd, 0);
      if (fd < 0 || raw == MAP_FAILED || ::truncate("plain.bin", kKeptPages * kPage) != 0) return int{kSetUpFailed};
      volatile uint8_t lost = static_cast<const uint8_t*>(raw)[kLostPage * kPage];
      (void)lost;
      return int{kOutsideRead};  // the read must not return
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << events << ": exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGBUS) << events;
  }
}

TEST_F(FileViewTest, SeesTheFileAndItsOwnWritesAndCoversAGrownFileWhereItIs) {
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

  const uint8_t* before = view.data();
  ASSERT_TRUE(file.writeAt(5 * kPage, "end", 3, &os));
  EXPECT_FALSE(view.covers(5 * kPage, 3));  // not asked yet
  ASSERT_TRUE(view.refresh(file));
  EXPECT_EQ(view.data(), before);  // grown within the reservation: not mapped again
  EXPECT_EQ(view.length(), 5 * kPage + 3);
  ASSERT_TRUE(view.covers(5 * kPage, 3));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data()) + 5 * kPage, 3), "end");
  EXPECT_EQ(view.data()[4 * kPage], 0);  // the hole
  EXPECT_FALSE(view.broken());
}

// A file that outgrows the view's reservation gets a new mapping; a
// pointer taken before still reads the file's bytes (the old mapping is
// retired, not gone) until the view is unmapped. Run in a child: a
// dangling pointer would end it.
TEST_F(FileViewTest, AViewOutgrownKeepsItsOldAddressesReadable) {
  test::ScratchDir dir;
  writeFile("g.bin", kPage, 'g');
  int status = inChild([] {
    File file;
    FileView view;
    int os = 0;
    if (!file.open("g.bin", false, Share::kExclusive, &os) || !view.map(file)) return 2;
    const volatile uint8_t* old = view.data();
    const uint64_t grown = uint64_t{64} << 20;  // far past any reservation
    if (!file.writeAt(grown - 1, "!", 1, &os) || !view.refresh(file)) return 3;
    if (!view.covers(grown - 1, 1) || view.data()[grown - 1] != '!' || view.data()[0] != 'g') return 4;
    if (old[0] != 'g' || old[kPage - 1] != 'g') return 5;
    return view.broken() ? 6 : 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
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

// Another process cuts the file short while it is mapped: reading the lost
// pages gives zeros and marks the view broken; the process goes on.
TEST_F(FileViewTest, AFileCutShortByAnotherProcessReadsAsZerosAndMarksTheViewBroken) {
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
  view.retire();  // no longer read, still mapped
  EXPECT_FALSE(view.isMapped());
  EXPECT_TRUE(view.broken());
  view.unmap();
  EXPECT_FALSE(view.broken());
  ASSERT_TRUE(view.map(file));  // mapped again: the file as it is now
  EXPECT_EQ(view.length(), 2 * kPage);
  EXPECT_FALSE(view.broken());
}

// Cut short within a page, the file's lost bytes read as zeros with no
// fault at all; refresh() tells the file's new length.
TEST_F(FileViewTest, AFileCutShortWithinAPageReadsZerosAndRefreshTellsItsLength) {
  test::ScratchDir dir;
  writeFile("half.bin", 4 * kPage, 'h');
  File file;
  int os = 0;
  ASSERT_TRUE(file.open("half.bin", false, Share::kExclusive, &os));
  FileView view;
  ASSERT_TRUE(view.map(file));
  ASSERT_TRUE(view.covers(3 * kPage + 100, 1));
  int status = inChild([] { return ::truncate("half.bin", 3 * kPage + 50) == 0 ? 0 : 1; });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(view.data()[3 * kPage + 49], 'h');
  EXPECT_EQ(view.data()[3 * kPage + 100], 0);
  EXPECT_FALSE(view.broken());
  ASSERT_TRUE(view.refresh(file));
  EXPECT_EQ(view.length(), 3 * kPage + 50);
  EXPECT_FALSE(view.covers(3 * kPage + 100, 1));
}

}  // namespace
}  // namespace cnm
