// Start-up, shutdown, the action requests and the unrecoverable errors.
#include "frame/frame.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "frame/callchain.h"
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
    writeToDescriptor(g_errFd, "\nUnrecoverable error 9006: vq_xgrab can't allocate memory\n");
    std::_Exit(1);
  }
  reporting = true;
  unrecoverableError(fatal::kMemory);
}

void writeInfo() {
  char memory[160];
  std::snprintf(memory, sizeof memory, "DS avail=%luKB  OS avail=%luKB  EMM avail=%luKB  MemStat:%s  MT:%s  Opt:%i",
                static_cast<unsigned long>(freeMemoryKB()), static_cast<unsigned long>(totalMemoryKB()), 0UL, "Off",
                "No", 0);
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
  g_programPath = argc > 0 ? argv[0] : "";                  // 2: the record maker is built in
  resetSettings();                                          // 3
  chooseErrorOutput();                                      // 4
  if (g_runtime.openConsole) g_runtime.openConsole();
  bool info = findSwitch("INFO").has_value();
  if (info) {
    std::string name = g_runtime.consoleName.empty() ? std::string(consoleDeviceName()) : g_runtime.consoleName;
    writeErrorOutput(name + "\n");
  }
  if (info) writeInfo();                                    // 5 (one text set), 6
  ERRORBLOCK(FailureHandler(minimalHandler));               // 7
  assignVariable("GETLIST", Value::array());                // 8
  if (g_runtime.errorSys) g_runtime.errorSys();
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
  ERRORBLOCK(FailureHandler());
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

void setErrorOutputFd(int fd) { g_errFd = fd; }
int errorOutputFd() { return g_errFd; }
void setErrorOutputObserver(std::function<void()> observer) { g_errObserver = std::move(observer); }

const char* unrecoverableText(unsigned long number) {
  switch (number) {
    case fatal::kRecoveryFailure: return "Error recovery failure";
    case fatal::kNoHandler: return "No ERRORBLOCK() for error";
    case fatal::kHandlerNesting: return "Too many recursive error handler calls";
    case fatal::kDriverLoad: return "RDD invalid or failed to load";
    case fatal::kMemory: return "vq_xgrab can't allocate memory";
    case fatal::kNoStartProcedure: return "No starting procedure";
    default: return "";
  }
}

void unrecoverableError(unsigned long number, std::optional<std::string> text) {
  if (text) {  // 1: error.log holds the text alone; a failed create skips this
    File log;
    int os = 0;
    if (log.create("error.log", &os)) log.writeAt(0, text->data(), text->size());
  }
  std::string out = "\n";  // 2
  char title[64];
  std::snprintf(title, sizeof title, "Unrecoverable error %lu: ", number);
  std::string message = text ? *text : unrecoverableText(number);
  out += title;
  out += message;
  out += "\n";
  if (callDepth() == 0) {  // 3
    out += "Called from (shutdown)(0)\n";
  } else {
    for (size_t d = callDepth(); d-- > 0;) {
      const CallEntry& e = callEntryAt(d);
      char line[300];
      std::snprintf(line, sizeof line, "Called from %s(%i)\n", e.name, e.line);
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
  ERRORBLOCK(FailureHandler());
  releaseVariables();
  resetSettings();
}

void setRuntimeForTests(Runtime runtime) { g_runtime = std::move(runtime); }

}  // namespace cnm
