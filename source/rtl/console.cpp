// The console operations on the cell screen, the transfer to the console
// device, and opening and closing.
#include "rtl/console.h"

#include <algorithm>
#include <cstdio>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "frame/settings.h"
#include "frame/switches.h"
#include "platform/console_device.h"
#include "platform/file.h"
#include "rtl/color.h"
#include "rtl/console_output.h"
#include "rtl/console_writer.h"
#include "rtl/keyboard.h"
#include "rtl/screen.h"

namespace cnm {
namespace {

constexpr char kNewline[] = "\r\n";  // the console's newline text
constexpr char kPlainNewline[] = "\n";

struct ConsoleState {
  bool open = false;
  bool onDevice = false;  // the screen is the console device's
  Screen screen;
  std::string colorText;
  ColorTable colors = kDefaultColors;
  std::function<void(const ConsoleTransfer&)> sink;  // where transfers go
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
// position, in one transfer; nothing while display nesting is on.
void transfer() {
  ConsoleState& c = con();
  if (!c.screen.present() || c.screen.dispCount() > 0 || !c.sink) return;
  c.sink(c.screen.transferOf(c.screen.takeChanged()));
}

// The console's cursor moved under a plain write: take its position over.
void takeOverCursor(int fd) {
  ConsoleState& c = con();
  int row = 0, col = 0;
  if (!c.onDevice || !consoleDeviceCursorAfterWrite(fd, &row, &col)) return;
  c.screen.setCursor(row, col);
}

void openOnDevice(const ConsoleInfo& info) {
  ConsoleState& c = con();
  c.screen.reset(info.rows, info.cols, standardColor());
  c.screen.load(info.cells);
  c.onDevice = true;
  c.sink = consoleDeviceTransfer;
  if (info.keyboard) keyboardAttach(consoleDeviceRead);
  c.screen.setCursor(info.cursorRow, info.cursorCol);
  setErrorOutputObserver([] { takeOverCursor(errorOutputFd()); });
}

// Standard output is written directly; what others left in the C library's
// buffer goes first, so the order of lines holds in a pipe too.
void writeStdout(std::string_view text) {
  std::fflush(stdout);
  writeToDescriptor(kStandardOutput, text);
}

// The console's writer for standard output, installed as the frame's while
// the console is open: OUTSTD, the minimal failure handler and the index
// driver's notes all print through it. When standard output is the
// console, the screen's cursor follows the text.
void printStandardOutput(std::string_view text) {
  writeStdout(text);
  takeOverCursor(kStandardOutput);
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
  keyboardDetach();
  keyboardReset();
  ConsoleInfo info;
  if (consoleDeviceOpen(!findSwitch("NOMOUSE").has_value(), &info) && info.rows > 0 && info.cols > 0) {
    openOnDevice(info);
  } else {
    c.screen.reset(0, 0, standardColor());
  }
  c.screen.setShape(1);
  settings().Cursor = 1;
  setEntryPoll(entryPoll);
  setStandardOutputWriter(printStandardOutput);
  c.open = true;
  transfer();
}

void consoleOpenForTests(int rows, int cols, std::function<void(const ConsoleTransfer&)> sink) {
  consoleClose();
  ConsoleState& c = con();
  keyboardDetach();
  keyboardReset();
  c.screen.reset(rows, cols, standardColor());
  c.sink = std::move(sink);
  setStandardOutputWriter(printStandardOutput);
  c.open = true;
}

void consoleClose() {
  ConsoleState& c = con();
  if (!c.open) return;
  c.screen.endAllNesting();
  transfer();
  if (c.onDevice) setErrorOutputObserver(nullptr);
  setStandardOutputWriter(nullptr);
  setEntryPoll(nullptr);
  keyboardDetach();
  consoleDeviceClose();
  c.screen.reset(0, 0, standardColor());
  c.sink = nullptr;
  c.onDevice = false;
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
  printStandardOutput(joinValues(values));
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
