// Start-up, shutdown, the action requests and the unrecoverable errors.
//
// Start-up runs in twelve steps (the // 1 .. // 12 in processEntry):
//    1. take the command line: the switches and the start arguments;
//    2. the error-record maker is built into the frame, so there is nothing
//       to look for; the program's path is kept for the error log;
//    3. fill the settings record with its defaults;
//    4. choose the error output (standard error, or what //STDERR names) and
//       open the console, which writes its own name there under //INFO;
//    5. the message texts: the program has one set, English, so nothing is
//       chosen;
//    6. under //INFO, the version, system, compiler and memory lines on the
//       error output;
//    7. install the minimal failure handler (launch.cpp);
//    8. create the variable GETLIST as an empty array and install the
//       default failure handler in place of the minimal one;
//    9. run the table drivers' initialisers in order; one that fails is
//       unrecoverable error 9004;
//   10. no start procedure is unrecoverable error 9013;
//   11. call the start procedure with the arguments that are not switches,
//       unless a quit is already requested;
//   12. run the shutdown; its error level is the exit code.
//
// Shutdown runs in eight steps (the // 1 .. // 8 in shutdown):
//    1. a shutdown already begun only gives the error level back;
//    2. mark the shutdown begun and clear a quit or break request;
//    3. the modules' exit procedures: the program has none;
//    4. close every table in every work area, which writes what is pending
//       (records, headers, index pages);
//    5. forget the variables and the failure handler;
//    6. close the console;
//    7. release the settings: close the alternate, extra and printer files;
//    8. give the error level back.
//
// An unrecoverable error runs five steps (the // 1 .. // 5 in
// unrecoverableError), and never the shutdown:
//    1. with a text of the caller's: error.log made anew holding that text
//       alone (skipped when it cannot be created);
//    2. on the error output: a line end, the title with the number, the text;
//    3. on the error output: the call chain from the running procedure
//       outwards, or one line naming the shutdown when none runs;
//    4. a message box with the title and the text, where the system has one;
//    5. close the console and end the process with exit code 1 (the records
//       the tables hold written back reach their files first).
//
// The texts written here are fixed output, kept in frame/fixed_texts.h.
#include "frame/frame.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "frame/callchain.h"
#include "frame/fixed_texts.h"
#include "frame/launch.h"
#include "frame/memvar.h"
#include "frame/settings.h"
#include "frame/switches.h"
#include "platform/console_device.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "version.h"

namespace cnm {
namespace {

enum class Action { kNone, kQuit, kBreak };

Runtime g_runtime;
int g_errorLevel = 0;
Action g_action = Action::kNone;
bool g_shuttingDown = false;
int g_errFd = kStandardError;
std::function<void()> g_errObserver;
std::function<void(std::string_view)> g_stdoutWriter;
std::string g_programPath;

// Start-up step 4: the error output is standard error, or standard output
// for //STDERR and //STDERR:0, or the descriptor given as the value.
void chooseErrorOutput() {
  std::optional<std::string> v = findSwitch("STDERR");
  if (!v) {
    g_errFd = kStandardError;
  } else if (v->empty() || *v == "0") {
    g_errFd = kStandardOutput;
  } else {
    char* end = nullptr;
    long fd = std::strtol(v->c_str(), &end, 10);
    g_errFd = (end && *end == '\0' && fd > 0) ? static_cast<int>(fd) : kStandardError;
  }
}

// Memory held back for the report of exhausted memory: the handler gives it
// back first, so that building and writing the report can still allocate.
constexpr size_t kMemoryReserve = 64 * 1024;
char* g_memoryReserve = nullptr;

[[noreturn]] void onMemoryExhausted() {
  static bool reporting = false;
  delete[] g_memoryReserve;
  g_memoryReserve = nullptr;
  if (reporting) {  // the report itself ran out of memory: the bare text only
    writeToDescriptor(g_errFd, fixed_text::kMemoryBare);
    std::_Exit(1);
  }
  reporting = true;
  unrecoverableError(fatal::kMemory);
}

void writeInfo() {
  char memory[160];
  std::snprintf(memory, sizeof memory, fixed_text::kInfoMemoryLine, static_cast<unsigned long>(freeMemoryKB()),
                static_cast<unsigned long>(totalMemoryKB()), 0UL, "Off", "No", 0);
  writeErrorOutput(std::string(kVersionText) + "\n" + operatingSystemText() + "\n" + compilerText() + "\n" + memory +
                   "\n");
}

}  // namespace

int processEntry(int argc, char** argv, Runtime runtime) {
  g_runtime = std::move(runtime);
  // Memory exhausted is unrecoverable; nothing is ever thrown through the job.
  if (!g_memoryReserve) g_memoryReserve = new (std::nothrow) char[kMemoryReserve];
  std::set_new_handler(onMemoryExhausted);
  setCommandLine(argc, argv);                               // 1
  g_programPath = argc > 0 ? argv[0] : "";                  // 2
  resetSettings();                                          // 3
  chooseErrorOutput();                                      // 4
  if (g_runtime.openConsole) g_runtime.openConsole();      // 4
  bool info = findSwitch("INFO").has_value();
  if (info) {
    std::string name = g_runtime.consoleName.empty() ? std::string(consoleDeviceName()) : g_runtime.consoleName;
    writeErrorOutput(name + "\n");
  }
  if (info) writeInfo();                                    // 5 (nothing to choose), 6
  ERRORBLOCK(FailureHandler(minimalHandler));               // 7
  assignVariable("GETLIST", Value::array());                // 8
  if (g_runtime.errorSys) g_runtime.errorSys();             // 8
  for (auto& init : g_runtime.driverInitialisers)           // 9
    if (!init()) unrecoverableError(fatal::kDriverLoad);
  if (!g_runtime.startProcedure) unrecoverableError(fatal::kNoStartProcedure);  // 10
  if (!quitRequested()) g_runtime.startProcedure(startArguments());  // 11
  return shutdown();                                        // 12
}

int shutdown() {
  if (g_shuttingDown) return g_errorLevel;                     // 1
  g_shuttingDown = true;                                       // 2
  g_action = Action::kNone;
  // 3: no module has exit procedures.
  if (g_runtime.closeAllTables) g_runtime.closeAllTables();    // 4
  releaseVariables();                                          // 5
  ERRORBLOCK(FailureHandler());                                // 5
  if (g_runtime.closeConsole) g_runtime.closeConsole();        // 6
  if (g_runtime.releaseSettings) g_runtime.releaseSettings();  // 7
  return g_errorLevel;                                         // 8
}

void endProcess(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

int ERRORLEVEL(std::optional<int> newLevel) {
  int old = g_errorLevel;
  if (newLevel) g_errorLevel = *newLevel;
  return old;
}

void internal::QUIT() { g_action = Action::kQuit; }
bool quitRequested() { return g_action == Action::kQuit; }
void requestBreak() { g_action = Action::kBreak; }
bool breakRequested() { return g_action == Action::kBreak; }
void clearActionRequest() { g_action = Action::kNone; }

void writeErrorOutput(std::string_view text) {
  writeToDescriptor(g_errFd, text);  // a closed handle loses the text
  debugOutput(text);
  if (g_errObserver) g_errObserver();
}

void writeStandardOutput(std::string_view text) {
  if (g_stdoutWriter) {
    g_stdoutWriter(text);
  } else {
    writeToDescriptor(kStandardOutput, text);
  }
}

void setStandardOutputWriter(std::function<void(std::string_view)> writer) { g_stdoutWriter = std::move(writer); }

void setErrorOutputFd(int fd) { g_errFd = fd; }
int errorOutputFd() { return g_errFd; }
void setErrorOutputObserver(std::function<void()> observer) { g_errObserver = std::move(observer); }

const char* unrecoverableText(unsigned long number) {
  switch (number) {
    case fatal::kRecoveryFailure: return fixed_text::kRecoveryFailure;
    case fatal::kNoHandler: return fixed_text::kNoHandler;
    case fatal::kHandlerNesting: return fixed_text::kHandlerNesting;
    case fatal::kDriverLoad: return fixed_text::kDriverLoad;
    case fatal::kMemory: return fixed_text::kMemory;
    case fatal::kNoStartProcedure: return fixed_text::kNoStartProcedure;
    default: return "";
  }
}

void unrecoverableError(unsigned long number, std::optional<std::string> text) {
  if (text) {  // 1
    File log;
    int os = 0;
    if (log.create("error.log", &os)) log.writeAt(0, text->data(), text->size());
  }
  std::string out = "\n";  // 2
  char title[64];
  std::snprintf(title, sizeof title, fixed_text::kUnrecoverableTitle, number);
  std::string message = text ? *text : unrecoverableText(number);
  out += title;
  out += message;
  out += "\n";
  if (callDepth() == 0) {  // 3
    out += fixed_text::kCalledFromShutdown;
  } else {
    for (size_t d = callDepth(); d-- > 0;) {
      const CallEntry& e = callEntryAt(d);
      char line[300];
      std::snprintf(line, sizeof line, fixed_text::kCalledFrom, e.name, e.line);
      out += line;
    }
  }
  writeErrorOutput(out);
  showErrorBox(title, message);  // 4
  if (g_runtime.keepWrittenRecords) g_runtime.keepWrittenRecords();
  if (g_runtime.closeConsole) g_runtime.closeConsole();  // 5
  endProcess(1);
}

const std::string& programPath() { return g_programPath; }

void resetFrameForTests() {
  g_runtime = Runtime{};
  g_errorLevel = 0;
  g_action = Action::kNone;
  g_shuttingDown = false;
  g_errFd = kStandardError;
  g_errObserver = nullptr;
  g_stdoutWriter = nullptr;
  ERRORBLOCK(FailureHandler());
  releaseVariables();
  resetSettings();
}

void setRuntimeForTests(Runtime runtime) { g_runtime = std::move(runtime); }

}  // namespace cnm
