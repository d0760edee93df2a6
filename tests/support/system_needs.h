// What a test needs of the system it runs on, and the reason it skips
// itself where the system lacks it (the Windows build, run under Wine):
// a disk that fills up, a second process, a second open of a file the
// engine holds, file names told apart by case, FIFOs, and the outside
// programs that cross-check the files the engine writes. Each skip macro
// is nothing on a POSIX system.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace cnm::test {

// A disk that fills up: the process file-size limit makes writes past it
// fail. Windows has no such limit; a test that needs one skips itself there
// (CNM_SKIP_WITHOUT_FILE_SIZE_LIMIT, first thing in the test).
#ifndef _WIN32
#define CNM_SKIP_WITHOUT_FILE_SIZE_LIMIT() static_cast<void>(0)
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit lim = saved_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_);
  }

 private:
  struct rlimit saved_;
  sighandler_t old_;
};
#else
#define CNM_SKIP_WITHOUT_FILE_SIZE_LIMIT() \
  GTEST_SKIP() << "fills the disk with a process file-size limit (setrlimit), which Windows does not have"
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t) { ADD_FAILURE() << "no file-size limit here: CNM_SKIP_WITHOUT_FILE_SIZE_LIMIT()"; }
};
#endif

// Runs `child` in a copy of this process (fork) and gives its exit code, or
// -1: a second process with descriptors and locks of its own, as another
// program would be. Windows has no fork; a test that needs it skips itself
// there (CNM_SKIP_WITHOUT_FORK, first thing in the test).
#ifndef _WIN32
#define CNM_SKIP_WITHOUT_FORK() static_cast<void>(0)
inline int exitCodeOfChild(const std::function<int()>& child) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(child());
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
#else
#define CNM_SKIP_WITHOUT_FORK() \
  GTEST_SKIP() << "acts from a second process made with fork(), which Windows does not have"
inline int exitCodeOfChild(const std::function<int()>&) {
  ADD_FAILURE() << "no fork here: CNM_SKIP_WITHOUT_FORK()";
  return -1;
}
#endif

// Cuts the file `path` short to `length` bytes from another process, as
// another program would while the engine holds the file open (and maybe
// mapped): on a POSIX system a child made with fork; under Wine a Linux
// program (truncate), which neither Wine's share modes nor its refusal to
// cut a mapped file bind. On Windows itself no other program can cut a
// file held exclusively, nor one that is mapped: a test that needs it
// skips itself there (CNM_SKIP_WITHOUT_OUTSIDE_CUT, first thing in the
// test). False when the cut failed. (In system_needs.cpp, away from the
// other tests: it needs the system's own headers.)
bool cutFromOutside(const std::string& path, uint64_t length);
#ifndef _WIN32
#define CNM_SKIP_WITHOUT_OUTSIDE_CUT() static_cast<void>(0)
#else
// Whether the program runs under Wine (which has functions of its own that
// Windows lacks).
bool underWine();
#define CNM_SKIP_WITHOUT_OUTSIDE_CUT()                                                                 \
  if (!::cnm::test::underWine())                                                                       \
  GTEST_SKIP() << "cuts a file from another program while it is held (and mapped), which Windows denies " \
                  "every program; under Wine a Linux program does it"
#endif

// A test that reads or changes a file while the engine holds it open
// exclusively does so through an open of its own (readBytes, writeBytesAt;
// the locks of a POSIX system are advisory). On Windows an exclusive open
// denies every other open, so there such a test stops and shows as skipped
// where it would open the file (CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN
// at that point: what comes before has run); and the case of another
// program changing the file cannot arise at all.
// A case in a loop asks kHeldFilesOpenAgain instead, and the macro ends
// the test.
#ifndef _WIN32
constexpr bool kHeldFilesOpenAgain = true;
#define CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN() static_cast<void>(0)
#else
constexpr bool kHeldFilesOpenAgain = false;
#define CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN()                                              \
  GTEST_SKIP() << "from here the test opens a file again (to read or change it) while the engine holds it " \
                  "exclusively, which Windows denies"
#endif

// Whether file names ignore case: a POSIX system tells "A.DBT" from
// "a.dbt", Windows finds either under the other name.
#ifndef _WIN32
constexpr bool kFileNamesIgnoreCase = false;
#else
constexpr bool kFileNamesIgnoreCase = true;
#endif

// FIFOs in the file system: makeFifo makes one where the system has them
// (kHasFifos), so that a case of a FIFO under a table's name runs there.
#ifndef _WIN32
constexpr bool kHasFifos = true;
inline bool makeFifo(const std::string& name) { return ::mkfifo(name.c_str(), 0644) == 0; }
#else
constexpr bool kHasFifos = false;
inline bool makeFifo(const std::string&) { return false; }
#endif

// The outside readers that cross-check the files the engine writes
// (python3 with dbfread, dbview) are Linux programs. Where they cannot run
// (the Windows build under Wine) a test does everything else, leaves out
// the outside reader's check (kHasOutsideReaders) and then shows as skipped
// with the reason (CNM_SKIP_WITHOUT_OUTSIDE_READERS, at that point).
#ifndef _WIN32
constexpr bool kHasOutsideReaders = true;
#define CNM_SKIP_WITHOUT_OUTSIDE_READERS() static_cast<void>(0)
#else
constexpr bool kHasOutsideReaders = false;
#define CNM_SKIP_WITHOUT_OUTSIDE_READERS()                                                              \
  GTEST_SKIP() << "the check by an outside reader (python3 dbfread, dbview), a Linux program, is left " \
                  "out; the rest of the test ran"
#endif

// Runs a command and gives its standard output.
inline std::string runCommand(const std::string& command) {
  std::string out;
#ifndef _WIN32
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
#else
  ADD_FAILURE() << "no outside programs here (kHasOutsideReaders): " << command;
#endif
  return out;
}

}  // namespace cnm::test
