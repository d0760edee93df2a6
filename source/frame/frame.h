// The frame around the job: start-up, shutdown, the error level, the quit
// request, the error output and the unrecoverable errors with their numbers.
//
// The frame knows neither the console nor the table engine; the executable
// wires them in through Runtime, so each layer links on its own.
//
// Start-up, shutdown and an unrecoverable error each run in numbered steps;
// the lists are at the top of frame.cpp, and "start-up step 4" below means
// step 4 of that list.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cnm {

struct Runtime {
  std::function<void()> openConsole;      // start-up step 4
  std::function<void()> closeConsole;     // shutdown step 6, unrecoverable error step 5
  std::function<void()> errorSys;         // start-up step 8: installs the default failure handler
  // Table driver initialisers, in order (start-up step 9); one that returns
  // false is unrecoverable error 9004.
  std::vector<std::function<bool()>> driverInitialisers;
  std::function<void()> closeAllTables;   // shutdown step 4
  // Unrecoverable errors: the records the tables hold written back reach
  // their files before the process ends (nothing else is closed).
  std::function<void()> keepWrittenRecords;
  std::function<void()> releaseSettings;  // shutdown step 7
  // The start procedure with the non-switch arguments (start-up step 11);
  // empty means none, which is unrecoverable error 9013 (step 10).
  std::function<void(const std::vector<std::string>&)> startProcedure;
  // Console name written with //INFO when the console opens; empty: the
  // console device's own.
  std::string consoleName;
};

// The process entry: start-up, the start procedure, shutdown. Returns the
// exit code (the error level).
int processEntry(int argc, char** argv, Runtime runtime);

// Shutdown in its fixed order; a second call only returns the error level.
int shutdown();

// Ends the process with `code` (after a shutdown has run).
[[noreturn]] void endProcess(int code);

// ERRORLEVEL: gives the error level; a given number becomes the new one.
int ERRORLEVEL(std::optional<int> newLevel = std::nullopt);

// Internal operations live in namespace `internal`; where a report names one
// (the call chain shows "__DBCOPY"), it keeps its two leading underscores.
namespace internal {
// __QUIT: requests quit; every running procedure then returns at once.
void QUIT();
}  // namespace internal
bool quitRequested();
// A break request makes the launch of a failure answer break.
void requestBreak();
bool breakRequested();
// Clears quit and break requests (the shutdown does; tests too).
void clearActionRequest();

// The error output: standard error, or another descriptor chosen by the
// STDERR switch. Everything written there goes out at once.
void writeErrorOutput(std::string_view text);
void setErrorOutputFd(int fd);
int errorOutputFd();
// Called after each write to the error output (the console takes over the
// terminal's cursor when the error output is the terminal).
void setErrorOutputObserver(std::function<void()> observer);

// The standard output: every text the program prints there, whichever
// layer it comes from, goes through the writer the console installs while
// it is open (so that the screen's cursor follows the text); before that,
// and with none installed, a plain write.
void writeStandardOutput(std::string_view text);
// Installs the writer; an empty one goes back to the plain write.
void setStandardOutputWriter(std::function<void(std::string_view)> writer);

// Numbers of the unrecoverable errors. The frame's own have a text of
// their own (unrecoverableText); the others always come with the caller's.
namespace fatal {
inline constexpr unsigned long kCallerText = 9000;        // the caller's text: an error record refused
inline constexpr unsigned long kRecoveryFailure = 9001;   // no answer, or one the record does not allow
inline constexpr unsigned long kNoHandler = 9002;         // no failure handler installed
inline constexpr unsigned long kHandlerNesting = 9003;    // handlers nested ErrorLoopLimit deep
inline constexpr unsigned long kDriverLoad = 9004;        // a table driver failed to register
inline constexpr unsigned long kMemory = 9006;            // memory exhausted
inline constexpr unsigned long kNoStartProcedure = 9013;  // nothing to call as the job
inline constexpr unsigned long kIndexLockOrder = 9105;    // index: a write lock taken or left inside a read lock
inline constexpr unsigned long kIndexLockCount = 9106;    // index: an unlock without its lock
inline constexpr unsigned long kIndexInternal = 9999;     // index: page holders broken, sort file failed
}  // namespace fatal

// Unrecoverable error `number` with an optional text (already formatted).
// Writes error.log when a text is given, the title, the text and the call
// chain on the error output, closes the console and ends with exit code 1.
[[noreturn]] void unrecoverableError(unsigned long number, std::optional<std::string> text = std::nullopt);

// The text of an unrecoverable error number (fatal::kRecoveryFailure ...),
// empty if none.
const char* unrecoverableText(unsigned long number);

// The program's path as started (the first command-line word).
const std::string& programPath();

// Test support: forget the frame state (error level, requests, runtime).
void resetFrameForTests();
// Test support: installs the runtime without running a start-up.
void setRuntimeForTests(Runtime runtime);

}  // namespace cnm
