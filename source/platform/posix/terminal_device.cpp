// The console device on a POSIX system: the controlling terminal.
//
// The screen is drawn with ANSI sequences (screen_render), keys come from
// the terminal's bytes (key_decoder), break signals raise the break flag
// (signals). The terminal cannot give back what it shows, so the screen
// starts blank; its cursor position comes from the terminal's answer to a
// position request, or is taken as the start of the last row.
#include <csignal>
#include <string>

#include "platform/clock.h"
#include "platform/console_device.h"
#include "platform/posix/key_decoder.h"
#include "platform/posix/screen_render.h"
#include "platform/posix/signals.h"
#include "platform/posix/tty.h"

namespace cnm {
namespace {

constexpr int kFallbackRows = 24, kFallbackCols = 80;
constexpr int kReportWaitMs = 500;  // how long a terminal may take to answer
constexpr size_t kReadBytes = 64;   // one fetch: a burst of keys or a paste
constexpr size_t kMaxPending = 4096;

struct TerminalState {
  bool open = false;
  bool utf8 = false;
  TerminalView view;
  KeyDecoder decoder;
};

TerminalState& term() {
  static TerminalState state;
  return state;
}

// Asks the terminal where its cursor is. Keys that arrive meanwhile stay
// for the keyboard. Only in raw mode: otherwise the answer would be echoed.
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
  if (!got.empty()) term().decoder.feed(got, elapsedMs());
  return found;
}

}  // namespace

bool consoleDeviceOpen(bool mouse, ConsoleInfo* info) {
  *info = ConsoleInfo{};
  installConsoleSignals();
  // Standard output and the error output are plain writes that may fail: a
  // reader that went away (a closed pipe) loses the text, as a closed handle
  // does, instead of ending the process before the tables are closed.
  std::signal(SIGPIPE, SIG_IGN);
  TerminalState& t = term();
  t.view = TerminalView{};
  t.decoder = KeyDecoder();
  if (!tty::open()) return false;
  int rows = kFallbackRows, cols = kFallbackCols;
  tty::size(&rows, &cols);
  t.utf8 = tty::localeIsUtf8();
  t.decoder = KeyDecoder(t.utf8);
  // The keyboard is the terminal too, whatever standard input is: the
  // screen and the keyboard come and go together.
  tty::enterRawMode(mouse);
  int row = rows - 1, col = 0;
  queryCursor(&row, &col);
  info->rows = rows;
  info->cols = cols;
  info->cursorRow = row;
  info->cursorCol = col;
  info->keyboard = true;
  t.open = true;
  return true;
}

void consoleDeviceClose() {
  TerminalState& t = term();
  if (t.open) tty::close();
  t.open = false;
  t.decoder.clear();
  removeConsoleSignals();
}

void consoleDeviceTransfer(const ConsoleTransfer& transfer) {
  TerminalState& t = term();
  if (!t.open) return;
  std::string bytes = renderTransfer(transfer, t.utf8, t.view);
  if (!bytes.empty()) tty::write(bytes);
}

InputEvent consoleDeviceRead() {
  TerminalState& t = term();
  if (!t.open) return InputEvent{};
  InputEvent ev = t.decoder.next(elapsedMs());
  if (ev.kind == InputEvent::kNone && t.decoder.pending() < kMaxPending) {
    char buf[kReadBytes];
    size_t n = tty::read(buf, sizeof buf, 0);
    if (n > 0) {
      t.decoder.feed(std::string_view(buf, n), elapsedMs());
      ev = t.decoder.next(elapsedMs());
    }
  }
  return ev;
}

bool consoleDeviceTakeBreak() { return takeBreakSignal(); }
void consoleDeviceRaiseBreak() { raiseBreakSignal(); }

bool consoleDeviceCursorAfterWrite(int fd, int* row, int* col) {
  TerminalState& t = term();
  if (!t.open || !tty::isThisTerminal(fd)) return false;
  if (!queryCursor(row, col)) return false;
  // The text may have scrolled the terminal or written over cells: nothing
  // to redo, as the cell copy stands for what the program drew.
  t.view.row = *row;
  t.view.col = *col;
  return true;
}

std::string_view consoleDeviceName() { return "tty"; }

}  // namespace cnm
