// The error log (LOGERROR): a text file of lines, each ended by CR LF,
// written after a failure report. The lines are built from a snapshot of
// the run (errorLogLines, a pure computation); LOGERROR takes the snapshot
// and writes the file. LOGERROR itself is declared in rtl/errorsys.h.
//
// Layout of the file, in order (labels are 19 characters wide):
//   " Error log file " centred in 79 characters with "*"
//   the run: date (DateFormat), time, free memory, threading, application,
//     operating system, compiler, version, build date, current area
//   " Environmental Information " centred in 79 characters with "-"
//   the settings, one "Label ...: value" line each
//   "Detailed Work Area Items" centred in MAXCOL with "=", then for every
//     work area 1..600 holding a table: number, alias, record number,
//     filter, relation, controlling order, its key expression, a blank line
//   " Internal Error Handling Information  " centred in MAXCOL with "+",
//     then the error record's fields
//   " Trace Through:", 16 "-", the failed procedure and its callers
//   the screen dump framed by "+---+" and "|...|", or a line saying there
//     is none
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/error.h"
#include "frame/settings.h"

namespace cnm {

// Work areas the log looks at.
inline constexpr int kLogLastArea = 600;

struct LogArea {
  int number = 0;
  std::string alias;
  uint32_t recordNumber = 0;
  int orderPosition = 0;  // controlling order, 0 if none
  std::string keyExpression;
};

struct LogProcedure {
  std::string name;
  int line = 0;
  std::string module;
};

// Everything the log shows besides the error record and the settings.
struct LogSnapshot {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  uint64_t freeMemoryKB = 0;
  std::string application;
  std::string operatingSystem;
  std::string compiler;
  int currentArea = 0;
  std::vector<LogArea> areas;          // only the areas holding a table
  std::vector<LogProcedure> callers;   // from the failed operation's caller outwards
  int maxCol = -1;                     // the screen width; no screen when not above 0
  int maxRow = -1;
  std::string screen;                  // the whole screen, two bytes per cell
};

// The log's lines, without line ends.
std::vector<std::string> errorLogLines(const ErrorRecord& record, const Settings& set, const LogSnapshot& snap);

// `text` centred in `width` characters, filled with `fill`: the left side
// gets half of the free space, rounded down. A text at least as wide is
// given back unchanged.
std::string centred(const std::string& text, int width, char fill);

// A number in the picture "999,999": seven characters, right-aligned, a
// comma between thousands; seven "*" when it does not fit.
std::string lineNumberText(int64_t n);

// The callers of the failed operation, outwards, from the live call chain:
// the record was made `chainDepth` levels deep, its procedure at the
// innermost of them.
std::vector<LogProcedure> callersOf(const ErrorRecord& record);

}  // namespace cnm
