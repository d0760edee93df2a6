// The error log: its lines and the file they go to.
#include "rtl/logerror.h"

#include <cctype>
#include <cstdio>

#include "frame/callchain.h"
#include "frame/date.h"
#include "frame/frame.h"
#include "platform/sysinfo.h"
#include "platform/file.h"
#include "rdd/workarea.h"
#include "rtl/console.h"
#include "rtl/errorsys.h"
#include "version.h"

namespace cnm {
namespace {

// Width of the two banners that do not depend on the screen; the other titles are centred to the
// screen's width.
constexpr int kBannerWidth = 79;
// Must stay in lower case, because openLog compares it with the lowered setting.
constexpr char kFallbackLog[] = "error.log";

std::string onOff(bool b) { return b ? "On" : "Off"; }
std::string trueFalse(bool b) { return b ? "True" : "False"; }
std::string number(int64_t n) { return std::to_string(n); }

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string padRight(std::string s, size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

// The settings block, in the log's order.
void settingLines(const Settings& s, std::vector<std::string>* out) {
  const std::pair<const char*, std::string> rows[] = {
      {"Exact is ........: ", onOff(s.Exact)},
      {"Fixed is ........: ", onOff(s.Fixed)},
      {"Decimals is at ..: ", number(s.Decimals)},
      {"Date Format is ..: ", s.DateFormat},
      {"Epoch is ........: ", number(s.Epoch)},
      {"Path is .........: ", s.Path},
      {"Default is ......: ", s.Default},
      {"Exclusive is ....: ", onOff(s.Exclusive)},
      {"SoftSeek is .....: ", onOff(s.SoftSeek)},
      {"Unique is .......: ", onOff(s.Unique)},
      {"Deleted is ......: ", onOff(s.Deleted)},
      {"Cancel is .......: ", onOff(s.Cancel)},
      {"Debug is ........: ", trueFalse(s.Debug)},
      {"Color is ........: ", s.Color},
      {"Cursor is .......: ", number(s.Cursor)},
      {"Console is ......: ", onOff(s.Console)},
      {"Alternate is ....: ", onOff(s.Alternate)},
      {"AltFile is ......: ", s.AltFile},
      {"Device is .......: ", s.Device},
      {"Printer is ......: ", onOff(s.Printer)},
      {"PrintFile is ....: ", s.PrintFile},
      {"Margin is .......: ", number(s.Margin)},
      {"Bell is .........: ", onOff(s.Bell)},
      {"Confirm is ......: ", onOff(s.Confirm)},
      {"Escape is .......: ", onOff(s.Escape)},
      {"Insert is .......: ", onOff(s.Insert)},
      {"Intensity is ....: ", onOff(s.Intensity)},
      {"Scoreboard is ...: ", onOff(s.Scoreboard)},
      {"Delimeters is ...: ", onOff(s.Delimeters)},
      {"Delimchars is ...: ", s.Delimchars},
      {"Wrap is .........: ", onOff(s.Wrap)},
      {"Message is ......: ", number(s.Message)},
      {"MCenter is ......: ", onOff(s.MCenter)},
  };
  // The array's order is the order in the log, so moving a row moves its line.
  for (const auto& [label, value] : rows) out->push_back(label + value);
}

std::string traceLine(const std::string& name, int line, const std::string& module) {
  return padRight(name, 21) + " : " + lineNumberText(line) + " in Module: " + module;
}

// The log file, opened as the ErrorLogFile setting asks; false when neither
// it nor the fall-back "error.log" can be had. *end is where writing starts.
bool openLog(const Settings& set, File* file, uint64_t* end) {
  int os = 0;
  *end = 0;
  const std::string& name = set.ErrorLogFile;
  if (!name.empty()) {
    // An existing log that cannot be opened or measured is closed and left alone. It is not
    // created anew under the same name; the fall-back file is tried next.
    if (set.ErrorLogAppend && fileExists(name)) {
      if (file->open(name, false, Share::kExclusive, &os) && file->size(end)) return true;
      file->close();
    } else if (file->create(name, &os)) {
      return true;
    }
  }
  // When the setting already names the fall-back, in upper or lower case, there is no second file
  // to try. Going on would create the very log that could not be opened for appending. An empty
  // setting goes straight to the fall-back.
  if (lower(name) == kFallbackLog) return false;
  return file->create(kFallbackLog, &os);
}

LogSnapshot takeSnapshot(const ErrorRecord& record) {
  LogSnapshot snap;
  // The clock is read once, so date and time belong to the same moment even around midnight.
  LocalTime now = localNow();
  snap.year = now.date.year;
  snap.month = now.date.month;
  snap.day = now.date.day;
  snap.hour = now.hour;
  snap.minute = now.minute;
  snap.second = now.second;
  snap.freeMemoryKB = freeMemoryKB();
  snap.application = programPath();
  snap.operatingSystem = operatingSystemText();
  snap.compiler = compilerText();
  snap.currentArea = currentAreaNumber();
  // Numbers without an area are skipped, so the list can have gaps; each entry therefore carries
  // its own number.
  for (int n = 1; n <= kLogLastArea; ++n) {
    Area* area = areaAt(static_cast<uint32_t>(n));
    if (!area) continue;
    LogArea a;
    a.number = n;
    a.alias = area->alias();
    // An open table always stands on a record (1 and up, the empty
    // position included); 0 is an area whose open failed and is being
    // reported now: it holds no table.
    if (!area->reportRecordNumber(&a.recordNumber) || a.recordNumber == 0) continue;
    Value v;
    // The position keeps its initial value unless the area answers with a number. The key
    // expression is asked for only when the position is above 0, that is, when an order controls
    // the area.
    if (area->orderInfo(OrderInfo::kControllingPosition, &v) && v.isNumber()) a.orderPosition = static_cast<int>(v.asInt());
    if (a.orderPosition > 0 && area->orderInfo(OrderInfo::kKeyExpression, &v) && v.isText()) a.keyExpression = v.str();
    snap.areas.push_back(std::move(a));
  }
  snap.callers = callersOf(record);
  // A MAXCOL of 0 means there is no screen. Rows and screen text then keep their initial values,
  // and errorLogLines tests maxCol before it uses them.
  snap.maxCol = MAXCOL();
  if (snap.maxCol > 0) {
    snap.maxRow = MAXROW();
    snap.screen = SAVESCREEN();
  }
  return snap;
}

}  // namespace

std::string centred(const std::string& text, int width, char fill) {
  // The size is made an int first so that a text wider than the field gives a negative space and
  // comes back unchanged. An odd space puts the extra fill on the right: 16 characters in 79 leave
  // 63, split into 31 and 32.
  int space = width - static_cast<int>(text.size());
  if (space <= 0) return text;
  int leftSide = space / 2;
  return std::string(leftSide, fill) + text + std::string(space - leftSide, fill);
}

std::string lineNumberText(int64_t n) {
  // The field is seven characters wide and "999,999" fills it exactly. This limit also keeps the
  // unsigned subtraction in the last line from wrapping.
  if (n < 0 || n > 999999) return std::string(7, '*');
  std::string digits = std::to_string(n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three.
    // For 12345 that holds at index 2, which gives "12,345" and one leading space.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return std::string(7 - text.size(), ' ') + text;
}

std::vector<LogProcedure> callersOf(const ErrorRecord& record) {
  std::vector<LogProcedure> callers;
  // The chain may be shorter now than when the failure was recorded, so the smaller depth keeps
  // callEntryAt within the present chain. With depth 5 the loop visits entries 3, 2, 1 and 0; with
  // depth 1 or 0 it visits none.
  size_t depth = record.chainDepth < callDepth() ? record.chainDepth : callDepth();
  // The failed operation sat at depth - 1; its caller is next.
  for (size_t d = depth > 1 ? depth - 1 : 0; d-- > 0;) {
    const CallEntry& e = callEntryAt(d);
    // The first entry without a name ends the list, even if entries further out have one.
    if (!e.name || !*e.name) break;
    callers.push_back(LogProcedure{e.name, e.line, e.module ? e.module : ""});
  }
  return callers;
}

// Works only from its arguments and the version constants. The live state was gathered by
// takeSnapshot, so the same inputs give the same lines.
std::vector<std::string> errorLogLines(const ErrorRecord& r, const Settings& set, const LogSnapshot& snap) {
  std::vector<std::string> out;
  const bool screen = snap.maxCol > 0;
  char time[32];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", snap.hour, snap.minute, snap.second);

  out.push_back(centred(" Error log file ", kBannerWidth, '*'));
  out.push_back("");
  out.push_back("Date ............: " + dateText(dayNumber(snap.year, snap.month, snap.day), set.DateFormat));
  out.push_back(std::string("Time ............: ") + time);
  out.push_back("Available Memory : " + number(static_cast<int64_t>(snap.freeMemoryKB)));
  out.push_back("Multi Threading  : No");
  out.push_back("VM Optimization  : 0");
  out.push_back("Application      : " + snap.application);
  out.push_back("Operating System : " + snap.operatingSystem);
  out.push_back("Compiler         : " + snap.compiler);
  // The product name varies in length, so the label is filled to 19 characters, the width of the
  // written-out labels around it.
  out.push_back(padRight(std::string(kProductName) + " Version : ", 19) + kVersionText);
  out.push_back(std::string("Build Date       : ") + kBuildDate);
  out.push_back("Current Area ....:" + number(snap.currentArea));
  out.push_back("");
  out.push_back(centred(" Environmental Information ", kBannerWidth, '-'));
  out.push_back("");
  settingLines(set, &out);
  out.push_back("");

  // Without a screen there is no width to centre in, so the title goes out plain.
  out.push_back(screen ? centred("Detailed Work Area Items", snap.maxCol, '=') : "Detailed Work Area Items ");
  out.push_back("");
  for (const LogArea& a : snap.areas) {
    out.push_back("Work Area No ....: " + number(a.number));
    out.push_back("Alias ...........: " + a.alias);
    out.push_back("Current Recno ...: " + number(a.recordNumber));
    out.push_back("Current Filter ..: ");
    out.push_back("Relation Exp. ...: ");
    out.push_back("Index Order .....: " + number(a.orderPosition));
    out.push_back("Active Key ......: " + a.keyExpression);
    out.push_back("");
  }
  out.push_back("");

  const std::string internal = " Internal Error Handling Information  ";
  out.push_back(screen ? centred(internal, snap.maxCol, '+') : internal);
  out.push_back("");
  out.push_back("Subsystem Call ..: " + r.SubSystem);
  out.push_back("System Code .....: " + number(r.SubCode));
  out.push_back("Default Status ..: " + trueFalse(r.CanDefault));
  out.push_back("Description .....: " + r.Description);
  out.push_back("Operation .......: " + r.Operation);
  out.push_back("Arguments .......: " + operandList(r.Args));
  out.push_back("Involved File ...: " + r.FileName);
  out.push_back("Dos Error Code ..: " + number(r.OsCode));
  out.push_back("");

  out.push_back(" Trace Through:");
  out.push_back(std::string(16, '-'));
  // The failed procedure comes from the record and its callers from the snapshot, innermost first.
  out.push_back(traceLine(r.ProcName, r.ProcLine, r.ModuleName));
  for (const LogProcedure& p : snap.callers) out.push_back(traceLine(p.name, p.line, p.module));
  out.push_back("");
  out.push_back("");

  // maxCol and maxRow are the last indices, counted from 0, so the sizes are one more: 79 and 24
  // give 80 columns and 25 rows.
  const size_t cols = screen ? static_cast<size_t>(snap.maxCol) + 1 : 0;
  const size_t rows = screen && snap.maxRow >= 0 ? static_cast<size_t>(snap.maxRow) + 1 : 0;
  // Each screen cell takes two bytes, so 80 by 25 needs 4000. A shorter screen text takes the "not
  // available" branch, which keeps the index below in range.
  if (screen && snap.screen.size() >= rows * cols * 2) {
    out.push_back(centred(" Video Screen Dump ", snap.maxCol, '#'));
    out.push_back("");
    const std::string border = "+" + std::string(cols, '-') + "+";
    out.push_back(border);
    for (size_t row = 0; row < rows; ++row) {
      std::string line = "|";
      // Only the first byte of each cell is printed. Row 1, column 2 of an 80-column screen is
      // cell 82, at byte 164.
      for (size_t col = 0; col < cols; ++col) line += snap.screen[(row * cols + col) * 2];
      out.push_back(line + "|");
    }
    out.push_back(border);
    out.push_back("");
    out.push_back("");
  } else {
    out.push_back(" Video Screen Dump not available");
  }
  return out;
}

bool LOGERROR(const ErrorRecord& record) {
  const Settings& set = settings();
  // The screen is taken before the file is touched, as the user last saw it.
  LogSnapshot snap = takeSnapshot(record);
  File file;
  uint64_t end = 0;
  // With neither file to be had the log is given up without raising a failure of its own; the
  // result is false in both cases.
  if (!openLog(set, &file, &end)) return false;
  std::string text;
  for (const std::string& line : errorLogLines(record, set, snap)) {
    text += line;
    text += "\r\n";
  }
  // The whole log goes out in one write, at the old end of an appended file or at 0 in a newly
  // created one.
  file.writeAt(end, text.data(), text.size());
  file.close();
  return false;
}

}  // namespace cnm
