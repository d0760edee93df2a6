// The process as a whole: start-up order, arguments, shutdown order, exit
// codes of a normal run, a quit and an unrecoverable error.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "frame/launch.h"
#include "frame/memvar.h"
#include "frame/settings.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

// The address sanitizer (g++ and clang name it differently).
#if defined(__SANITIZE_ADDRESS__)
#define CNM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CNM_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef CNM_ADDRESS_SANITIZER
#define CNM_ADDRESS_SANITIZER 0
#endif

namespace cnm {
namespace {

// The tests fill a Runtime with callbacks and hand it to processEntry, so the calls that start-up
// and shutdown make can be observed. The frame's state belongs to the whole process, which is why
// it is reset on both sides of every test.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { resetFrameForTests(); }
  test::ScratchDir dir_;  // the error log of a failing run lands here
  void TearDown() override { resetFrameForTests(); }

  // Puts the program name in front, so that args holds just the arguments under test. It gives
  // back what processEntry returns, which works only for runs that come back instead of ending the
  // process.
  int run(std::vector<const char*> args, Runtime rt) {
    args.insert(args.begin(), "cnmapper");
    return processEntry(static_cast<int>(args.size()), const_cast<char**>(args.data()), std::move(rt));
  }
};

// All callbacks append to the same vector, so one comparison at the end checks the order across
// start-up, the procedure and shutdown.
TEST_F(ProcessTest, NormalRunStartsAndStopsInOrderAndExitsWithZero) {
  std::vector<std::string> steps;
  std::vector<std::string> received;
  Runtime rt;
  rt.openConsole = [&] { steps.push_back("open console"); };
  rt.errorSys = [&] {
    // The step's name records whether GETLIST could already be found, so the expected list also
    // proves that the variable exists before the error system is set up.
    steps.push_back(findVariable("GETLIST") ? "errorsys after GETLIST" : "errorsys");
  };
  rt.driverInitialisers = {[&] {
                             steps.push_back("drivers");
                             return true;
                           }};
  rt.startProcedure = [&](const std::vector<std::string>& args) {
    // Exclusive is set to false before the run and its default is true, so this name appears only
    // if the defaults were filled before the procedure began.
    steps.push_back(settings().Exclusive ? "main with defaults" : "main");
    received = args;
  };
  rt.closeAllTables = [&] { steps.push_back("close tables"); };
  rt.closeConsole = [&] { steps.push_back("close console"); };
  rt.releaseSettings = [&] { steps.push_back("release settings"); };
  settings().Exclusive = false;  // start-up fills the defaults again
  EXPECT_EQ(run({"a", "//NOALERT", "b"}, rt), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"open console", "errorsys after GETLIST", "drivers",
                                             "main with defaults", "close tables", "close console",
                                             "release settings"}));
  // The frame switch //NOALERT is taken out, and the other arguments keep their order.
  EXPECT_EQ(received, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(shutdown(), 0);  // a second shutdown only gives the error level
}

TEST_F(ProcessTest, CancelQuitEndsTheProcedureAndExitsWithZero) {
  int statementsAfterQuit = 0;
  bool tablesClosed = false;
  Runtime rt;
  rt.startProcedure = [&](const std::vector<std::string>&) {
    ProcScope proc("MAIN");
    if (!proc.at(1)) return;
    internal::QUIT();  // as the cancel keys do
    if (!proc.at(2)) return;
    ++statementsAfterQuit;
  };
  rt.closeAllTables = [&] { tablesClosed = true; };
  EXPECT_EQ(run({}, rt), 0);
  EXPECT_EQ(statementsAfterQuit, 0);
  EXPECT_TRUE(tablesClosed);
}

TEST_F(ProcessTest, InfoSwitchWritesVersionSystemCompilerAndMemory) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Runtime rt;
  rt.startProcedure = [](const std::vector<std::string>&) {};
  // Standard error is kept in a second descriptor while the pipe stands in for it, so that later
  // tests can write to it again.
  int saved = dup(STDERR_FILENO);
  dup2(fds[1], STDERR_FILENO);
  run({"//info"}, rt);
  dup2(saved, STDERR_FILENO);
  close(saved);
  // The last write end has to be closed before reading. While one stays open, read() waits for
  // more bytes instead of giving 0, and the loop below would not end.
  close(fds[1]);
  std::string out;
  char buf[4096];
  // Reading starts only after the run is over, so the whole report must fit into the pipe's
  // buffer, or the run would block while writing.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  EXPECT_NE(out.find("CNMapper"), std::string::npos) << out;
  EXPECT_NE(out.find("DS avail="), std::string::npos) << out;
  EXPECT_NE(out.find("KB  OS avail="), std::string::npos) << out;
}

using ProcessDeathTest = ProcessTest;

// The pattern ends in $, so "closed all" must be the last output. That shows both that the tables
// are closed on this way out and that launchError does not return to the procedure.
TEST_F(ProcessDeathTest, FailureReportQuitExitsWithOne) {
  EXPECT_EXIT(
      {
        Runtime rt;
        rt.errorSys = [] {
          // The record allows only a retry, so the false answer would by itself be refused as
          // error 9001. The quit must therefore count before the answer is judged.
          ERRORBLOCK(FailureHandler([](ErrorRecord&) {
            ERRORLEVEL(1);
            internal::QUIT();
            return Value::logical(false);
          }));
        };
        rt.closeAllTables = [] { writeErrorOutput("closed all\n"); };
        rt.startProcedure = [](const std::vector<std::string>&) {
          ErrorRecord r = makeError("BASE", gen::kNoVariable, 1003, "PKWIU", kCanRetry);
          launchError(r);
          writeErrorOutput("never here\n");
        };
        const char* argv[] = {"cnmapper"};
        processEntry(1, const_cast<char**>(argv), rt);
      },
      ::testing::ExitedWithCode(1), "closed all\n$");
}

// Each EXPECT_EXIT block runs in a child process, so the exit ends the child and the next case
// starts from the parent's unchanged state. In the last case DBSEEK has set no line and is shown
// with 0, while MAIN shows its 34.
TEST_F(ProcessDeathTest, UnrecoverableErrorsExitWithOneAndShowTheChain) {
  // A driver that fails to register.
  EXPECT_EXIT(
      {
        Runtime rt;
        rt.driverInitialisers = {[] { return false; }};
        rt.startProcedure = [](const std::vector<std::string>&) {};
        const char* argv[] = {"cnmapper"};
        processEntry(1, const_cast<char**>(argv), rt);
      },
      ::testing::ExitedWithCode(1), "\nUnrecoverable error 9004: RDD invalid or failed to load\n");
  // No start procedure.
  EXPECT_EXIT(
      {
        const char* argv[] = {"cnmapper"};
        processEntry(1, const_cast<char**>(argv), Runtime{});
      },
      ::testing::ExitedWithCode(1),
      "Unrecoverable error 9013: No starting procedure\nCalled from \\(shutdown\\)\\(0\\)\n$");  // none running
  // The call chain from the running procedure outwards.
  EXPECT_EXIT(
      {
        ProcScope main("MAIN");
        main.setLine(34);
        ProcScope seek("DBSEEK");
        unrecoverableError(9999, "vq_ntxPageRelease: unused page freed.");
      },
      ::testing::ExitedWithCode(1),
      "Unrecoverable error 9999: vq_ntxPageRelease: unused page freed.\nCalled from DBSEEK\\(0\\)\nCalled from "
      "MAIN\\(34\\)\n");
}

[[noreturn]] void exhaustMemory() {
  Runtime rt;
  rt.startProcedure = [](const std::vector<std::string>&) {
    static char* volatile sink;
    // With a 64-bit size_t, 2 to the power 62 is still a valid array size, so the request reaches
    // the allocator and fails there. The volatile variables keep the compiler from dropping the
    // allocation.
    volatile size_t huge = size_t(1) << 62;
    sink = new char[huge];
    sink[0] = 1;
  };
  const char* argv[] = {"cnmapper"};
  exit(processEntry(1, const_cast<char**>(argv), rt));
}

TEST_F(ProcessDeathTest, MemoryExhaustedIs9006) {
#if CNM_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's allocator reports huge allocations itself";
#endif
  EXPECT_EXIT(exhaustMemory(), ::testing::ExitedWithCode(1), "Unrecoverable error 9006: vq_xgrab can't allocate memory");
}

// Memory runs out altogether, down to the smallest pieces: the report still
// needs some memory of its own when the handler is called.
[[noreturn]] void exhaustMemoryInSmallPieces() {
  Runtime rt;
  rt.startProcedure = [](const std::vector<std::string>&) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The first number in statm is the size of the address space in pages. The limit leaves 64 MiB
    // above it, so the loop below ends soon: 10000 pages of 4096 bytes give 40960000 + 67108864 =
    // 108068864 bytes.
    rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
    rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    // Every free piece of the heap taken, big ones first, so that nothing
    // is left over for the report.
    static void* volatile head = nullptr;
    // malloc gives null when it fails and does not call the new handler, so each size can be used
    // up quietly before the next. The smallest is the size of a pointer, because every piece
    // stores the link to the one before it.
    for (size_t size : {size_t(1) << 16, size_t(1) << 12, size_t(256), sizeof(void*)}) {
      while (void* p = std::malloc(size)) {
        *static_cast<void**>(p) = head;
        head = p;
      }
    }
    // This is the allocation meant to fail: it goes through operator new, and the loop has just
    // used up pieces of this same size.
    head = new void*(head);
  };
  const char* argv[] = {"cnmapper"};
  exit(processEntry(1, const_cast<char**>(argv), rt));
}

TEST_F(ProcessDeathTest, MemoryExhaustedInSmallPiecesIs9006) {
#if CNM_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves address space a limit would cut";
#endif
  // "Called from" in the pattern shows that the report gets as far as the call chain although the
  // heap is used up.
  EXPECT_EXIT(exhaustMemoryInSmallPieces(), ::testing::ExitedWithCode(1),
              "\nUnrecoverable error 9006: vq_xgrab can't allocate memory\nCalled from");
}

TEST_F(ProcessDeathTest, UnrecoverableErrorWithATextWritesItToErrorLog) {
  { std::ofstream("error.log") << "an older log that must go"; }
  EXPECT_EXIT(unrecoverableError(9000, "Couldn't create Error object in vq_errNew()"), ::testing::ExitedWithCode(1),
              "Unrecoverable error 9000: Couldn't create Error object");
  // The child writes into the same scratch directory, so its log can be read here. Comparing the
  // whole text shows that the older log was replaced and not added to.
  EXPECT_EQ(test::readText("error.log"), "Couldn't create Error object in vq_errNew()");
}

[[noreturn]] void runWithStderrSwitch() {
  // A death test examines the child's standard error. Standard output is pointed at that same
  // target first, so text sent to either one would arrive there until the next line closes
  // standard error.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  close(STDERR_FILENO);  // anything still written to standard error is lost
  Runtime rt;
  rt.startProcedure = [](const std::vector<std::string>&) { writeErrorOutput("to the chosen output\n"); };
  std::vector<const char*> argv = {"cnmapper", "//STDERR"};
  // A normal run gives 0 and so exits with 3, which cannot be mistaken for the 1 of an
  // unrecoverable error.
  exit(processEntry(2, const_cast<char**>(argv.data()), rt) + 3);
}

TEST_F(ProcessDeathTest, StderrSwitchSendsTheErrorOutputToStandardOutput) {
  EXPECT_EXIT(runWithStderrSwitch(), ::testing::ExitedWithCode(3), "to the chosen output");
}

}  // namespace
}  // namespace cnm
