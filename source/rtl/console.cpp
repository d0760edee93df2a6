// The console operations on the cell screen, the transfer to the terminal,
// and opening and closing.
#include "rtl/console.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "frame/settings.h"
#include "frame/switches.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/tty.h"
#include "rtl/color.h"
#include "rtl/console_output.h"
#include "rtl/console_writer.h"
#include "rtl/key_decoder.h"
#include "rtl/keyboard.h"
#include "rtl/screen.h"
#include "rtl/screen_render.h"

namespace cnm {
namespace {

constexpr int kStdout = 1;
constexpr int kFallbackRows = 24, kFallbackCols = 80;
constexpr int kReportWaitMs = 500;   // how long a terminal may take to answer
constexpr char kNewline[] = "\r\n";  // the console's newline text
constexpr char kPlainNewline[] = "\n";

struct ConsoleState {
  bool open = false;
  bool onTerminal = false;  // the screen is the terminal
  Screen screen;
  std::string colorText;
  ColorTable colors = kDefaultColors;
  TerminalView view;
  bool utf8 = false;
  std::function<void(std::string_view)> sink;  // where transfers go
};

ConsoleState& con() {
  static ConsoleState state;
  return state;
}

Screen& screen() { return con().screen; }

// The colour table follows the Color setting.
const ColorTable& colors() {
  ConsoleState& c = con();
  if (c.colorText != settings().Color) {
    c.colorText = settings().Color;
    c.colors = parseColorTable(c.colorText);
  }
  return c.colors;
}

uint8_t standardColor() { return colors()[0]; }

// The attribute of a colour text's first pair; the standard colour for "".
uint8_t colorOf(std::string_view text) {
  if (text.empty()) return standardColor();
  return parseColorPair(text.substr(0, text.find(',')));
}

// After each screen operation: the changed cells, then cursor shape and
// position, in one write; nothing while display nesting is on.
void transfer() {
  ConsoleState& c = con();
  if (!c.screen.present() || c.screen.dispCount() > 0 || !c.sink) return;
  std::string bytes = renderTransfer(c.screen, c.screen.takeChanged(), c.utf8, c.view);
  if (!bytes.empty()) c.sink(bytes);
}

// Asks the terminal where its cursor is. Keys that arrive meanwhile go to
// the keyboard. Only in raw mode: otherwise the answer would be echoed.
bool queryCursor(int* row, int* col) {
  if (!tty::inRawMode() || !tty::write("\x1b[6n")) return false;
  std::string got;
  uint64_t deadline = elapsedMs() + kReportWaitMs;
  bool found = false;
  while (!found && !tty::hungUp()) {
    uint64_t now = elapsedMs();
    if (now >= deadline) break;
    char buf[64];
    size_t n = tty::read(buf, sizeof buf, static_cast<int>(deadline - now));
    if (n == 0) continue;
    got.append(buf, n);
    found = takeCursorReport(&got, row, col);
  }
  if (!got.empty()) keyboardFeed(got.data(), got.size());
  return found;
}

// The terminal's cursor moved under a plain write: take its position over.
void takeOverCursor(int fd) {
  ConsoleState& c = con();
  if (!c.onTerminal || !tty::isThisTerminal(fd)) return;
  int row = 0, col = 0;
  if (!queryCursor(&row, &col)) return;
  c.screen.setCursor(row, col);
  c.view.row = c.screen.row();
  c.view.col = c.screen.col();
  // The text scrolled the terminal or wrote over cells: nothing to redo, as
  // the cell copy stands for what the program drew, not what others wrote.
}

void openOnTerminal() {
  ConsoleState& c = con();
  int rows = kFallbackRows, cols = kFallbackCols;
  tty::size(&rows, &cols);
  c.screen.reset(rows, cols, standardColor());
  c.utf8 = tty::localeIsUtf8();
  c.onTerminal = true;
  c.sink = [](std::string_view bytes) { tty::write(bytes); };
  // The keyboard is the terminal too, whatever standard input is: the
  // screen and the keyboard come and go together.
  tty::enterRawMode(!findSwitch("NOMOUSE").has_value());
  keyboardAttach([](char* buf, size_t n) { return tty::read(buf, n, 0); }, c.utf8);
  int row = rows - 1, col = 0;
  queryCursor(&row, &col);
  c.screen.setCursor(row, col);
  setErrorOutputObserver([] { takeOverCursor(errorOutputFd()); });
}

// Standard output is written directly; what others left in the C library's
// buffer goes first, so the order of lines holds in a pipe too.
void writeStdout(std::string_view text) {
  std::fflush(stdout);
  tty::writeFd(kStdout, text);
}

void writeScreenText(std::string_view text) {
  consoleWrite(screen(), text, standardColor());
  transfer();
}

// QOUT and QQOUT: to the screen (or, with no screen, standard output) and
// to the files that are on.
void output(std::span<const Value> values, bool newline) {
  std::string text = joinValues(values);
  if (settings().Console) {
    if (screen().present()) {
      writeScreenText((newline ? std::string(kNewline) : std::string()) + text);
    } else {
      writeStdout((newline ? std::string(kPlainNewline) : std::string()) + text);
    }
  }
  std::string fileText = (newline ? std::string(kNewline) : std::string()) + text;
  std::string printerText = newline ? std::string(kNewline) + std::string(std::max(settings().Margin, 0), ' ') + text : text;
  writeOutputFiles(fileText, printerText);
}

}  // namespace

// ---- Opening and closing -------------------------------------------------------

void consoleOpen() {
  ConsoleState& c = con();
  if (c.open) return;
  installConsoleSignals();
  // Standard output and the error output are plain writes that may fail: a
  // reader that went away (a closed pipe) loses the text, as a closed handle
  // does, instead of ending the process before the tables are closed.
  std::signal(SIGPIPE, SIG_IGN);
  keyboardDetach();
  keyboardReset();
  c.view = TerminalView{};
  if (tty::open()) {
    openOnTerminal();
  } else {
    c.screen.reset(0, 0, standardColor());
  }
  c.screen.setShape(1);
  settings().Cursor = 1;
  setEntryPoll(entryPoll);
  c.open = true;
  transfer();
}

void consoleOpenForTests(int rows, int cols, std::function<void(std::string_view)> sink) {
  consoleClose();
  ConsoleState& c = con();
  keyboardDetach();
  keyboardReset();
  c.view = TerminalView{};
  c.screen.reset(rows, cols, standardColor());
  c.sink = std::move(sink);
  c.utf8 = false;
  c.open = true;
}

void consoleClose() {
  ConsoleState& c = con();
  if (!c.open) return;
  c.screen.endAllNesting();
  transfer();
  if (c.onTerminal) {
    setErrorOutputObserver(nullptr);
    tty::close();
  }
  setEntryPoll(nullptr);
  keyboardDetach();
  removeConsoleSignals();
  c.screen.reset(0, 0, standardColor());
  c.sink = nullptr;
  c.onTerminal = false;
  c.open = false;
}

void consoleReleaseFiles() { closeOutputFiles(); }

// ---- Operations of the job ------------------------------------------------------

void SCROLL() {
  ProcScope scope("SCROLL");
  Screen& s = screen();
  s.fill(Rect{0, 0, s.rows() - 1, s.cols() - 1}, Cell{' ', standardColor()});
  transfer();
}

void SETPOS(int row, int col) {
  ProcScope scope("SETPOS");
  screen().setCursor(row, col);
  transfer();
}

bool READKILL(const Value&) {
  ProcScope scope("READKILL");
  return false;
}

void QOUT(std::span<const Value> values) {
  ProcScope scope("QOUT");
  output(values, true);
}

void QQOUT(std::span<const Value> values) {
  ProcScope scope("QQOUT");
  output(values, false);
}

void OUTSTD(std::span<const Value> values) {
  ProcScope scope("OUTSTD");
  writeStdout(joinValues(values));
  takeOverCursor(kStdout);
}

// ---- Operations of the failure report --------------------------------------------

int MAXROW() { return screen().rows() - 1; }
int MAXCOL() { return screen().cols() - 1; }
int ROW() { return screen().row(); }
int COL() { return screen().col(); }

int SETCURSOR(std::optional<int> shape) {
  ProcScope scope("SETCURSOR");
  int old = screen().shape();
  if (shape) {
    screen().setShape(*shape);
    settings().Cursor = screen().shape();
    transfer();
  }
  return old;
}

std::string SAVESCREEN(std::optional<int> top, std::optional<int> left, std::optional<int> bottom,
                       std::optional<int> right) {
  ProcScope scope("SAVESCREEN");
  return screen().save(Rect{top.value_or(0), left.value_or(0), bottom.value_or(MAXROW()), right.value_or(MAXCOL())});
}

void RESTSCREEN(int top, int left, int bottom, int right, std::string_view cells) {
  ProcScope scope("RESTSCREEN");
  screen().restore(Rect{top, left, bottom, right}, cells);
  transfer();
}

void DISPBOX(int top, int left, int bottom, int right, std::string_view frame, std::string_view color) {
  ProcScope scope("DISPBOX");
  Screen& s = screen();
  if (top > bottom || left > right) return;
  uint8_t attr = colorOf(color);
  auto part = [&](size_t i) { return static_cast<uint8_t>(i < frame.size() ? frame[i] : ' '); };
  // Frame characters: top left, top, top right, right, bottom right,
  // bottom, bottom left, left; a ninth fills the inside.
  if (frame.size() > 8 && bottom - top >= 2 && right - left >= 2)
    s.fill(Rect{top + 1, left + 1, bottom - 1, right - 1}, Cell{part(8), attr});
  for (int x = left + 1; x < right; ++x) {
    s.fill(Rect{top, x, top, x}, Cell{part(1), attr});
    s.fill(Rect{bottom, x, bottom, x}, Cell{part(5), attr});
  }
  for (int y = top + 1; y < bottom; ++y) {
    s.fill(Rect{y, left, y, left}, Cell{part(7), attr});
    s.fill(Rect{y, right, y, right}, Cell{part(3), attr});
  }
  s.fill(Rect{top, left, top, left}, Cell{part(0), attr});
  s.fill(Rect{top, right, top, right}, Cell{part(2), attr});
  s.fill(Rect{bottom, right, bottom, right}, Cell{part(4), attr});
  s.fill(Rect{bottom, left, bottom, left}, Cell{part(6), attr});
  transfer();
}

void DISPOUTAT(int row, int col, std::string_view text, std::string_view color) {
  ProcScope scope("DISPOUTAT");
  screen().putText(row, col, text, colorOf(color));
  transfer();
}

void DISPBEGIN() { screen().dispBegin(); }

void DISPEND() {
  screen().dispEnd();
  transfer();
}

int DISPCOUNT() { return screen().dispCount(); }

}  // namespace cnm
