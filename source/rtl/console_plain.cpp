// Placeholder console until the terminal console lands: no screen, no
// keyboard; QOUT goes to standard output as plain lines.
#include <unistd.h>

#include "rtl/console.h"
#include "rtl/text.h"

namespace cnm {
namespace {

// Dates, nil, arrays and blocks fall through to an empty text.
std::string toText(const Value& v) {
  if (v.isText()) return v.str();
  if (v.isLogical()) return v.asLogical() ? ".T." : ".F.";
  if (v.isNumber()) return STR(v).str();
  return "";
}

// The newline leads, so a line stays open for a following QQOUT. The separator depends on position
// alone: an empty text between two others leaves two blanks.
void writeOut(std::span<const Value> values, bool newline) {
  std::string out = newline ? "\n" : "";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ' ';
    out += toText(values[i]);
  }
  // Newline and values are gathered first and handed over in one call, past the C library's own
  // buffer.
  ssize_t ignored = ::write(STDOUT_FILENO, out.data(), out.size());
  (void)ignored;
}

}  // namespace

void consoleOpen() {}
void consoleClose() {}
void consoleReleaseFiles() {}
void SCROLL() {}
void SETPOS(int, int) {}
bool READKILL(const Value&) { return false; }
void QOUT(std::span<const Value> values) { writeOut(values, true); }
void QQOUT(std::span<const Value> values) { writeOut(values, false); }
void OUTSTD(std::span<const Value> values) { writeOut(values, false); }
// Returns at once even when asked to wait without limit.
int INKEY(std::optional<double>, std::optional<int>) { return 0; }
// The last row of a screen with no rows, 0 - 1; code that loops from 0 to MAXROW() does nothing.
int MAXROW() { return -1; }
int MAXCOL() { return -1; }
int ROW() { return 0; }
int COL() { return 0; }
// The same shape consoleOpen sets in console.cpp.
int SETCURSOR(std::optional<int>) { return 1; }
std::string SAVESCREEN(std::optional<int>, std::optional<int>, std::optional<int>, std::optional<int>) { return ""; }
void RESTSCREEN(int, int, int, int, std::string_view) {}
void DISPBOX(int, int, int, int, std::string_view, std::string_view) {}
void DISPOUTAT(int, int, std::string_view, std::string_view) {}
void DISPBEGIN() {}
void DISPEND() {}
int DISPCOUNT() { return 0; }
int MROW() { return 0; }
int MCOL() { return 0; }

}  // namespace cnm
