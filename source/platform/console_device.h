// The console device: the screen and keyboard the console layer draws on
// and reads from. One device per process, chosen at build time: a terminal
// on POSIX systems, the Win32 console on Windows.
//
// The console layer keeps every cell in memory and hands the device one
// transfer per screen operation; the device shows the changed cells and
// the cursor. Input comes back one event at a time, already translated to
// the key codes of platform/key_codes.h.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace cnm {

// One character cell: a character byte (code page 437) and a colour
// attribute (low four bits the foreground, high four bits the background;
// colour bits 1 blue, 2 green, 4 red, 8 bright).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// A rectangle of cells, corners included. Empty: top > bottom.
struct Rect {
  int top = 0, left = 0, bottom = -1, right = -1;
  bool empty() const { return top > bottom || left > right; }
};

// One transfer to the device: the cells of `changed` (taken from `cells`,
// the whole screen row after row), then the cursor shape (0 hidden, 1-4
// shown) and the cursor position.
struct ConsoleTransfer {
  const Cell* cells = nullptr;
  int rows = 0, cols = 0;
  Rect changed;
  int shape = 1;
  int row = 0, col = 0;
};

// What the device found at opening.
struct ConsoleInfo {
  int rows = 0, cols = 0;            // the screen buffer; 0 x 0: no screen
  int cursorRow = 0, cursorCol = 0;  // where the console's cursor stands
  // The cells already on the screen, rows * cols of them; empty when the
  // device cannot read them back (the screen then starts blank).
  std::vector<Cell> cells;
  bool keyboard = false;             // keys can come
};

// One input event.
struct InputEvent {
  enum Kind { kNone, kKey, kMouse, kIgnored };
  Kind kind = kNone;  // kNone: nothing waiting; kIgnored: input taken, no key
  int code = 0;
  int mask = 0;          // the event-mask bit of a mouse event
  int row = 0, col = 0;  // mouse position, 0-based
};

// Opens the device: screen, keyboard (mouse events too unless `mouse` is
// false) and the break events. False when there is no console; the break
// events are still caught then. Standard output and the error output
// become plain writes that may fail: a reader that went away loses text,
// the process goes on.
bool consoleDeviceOpen(bool mouse, ConsoleInfo* info);
// Puts the console back as it was found (the screen contents stay) and
// lets it go; the break events are no longer caught. Safe to call when
// nothing is open.
void consoleDeviceClose();

// Shows one transfer. REQUIRES: an open device.
void consoleDeviceTransfer(const ConsoleTransfer& t);

// The next input event, without waiting.
InputEvent consoleDeviceRead();

// Reads and clears the break flag, which the break events raise (an
// interrupt from outside, the console closing).
bool consoleDeviceTakeBreak();
// Raises the break flag, as a break event does.
void consoleDeviceRaiseBreak();

// After plain text went to descriptor `fd` (standard output, the error
// output): when `fd` is this console, gives where its cursor stands now.
bool consoleDeviceCursorAfterWrite(int fd, int* row, int* col);

// The device's name, written with //INFO.
std::string_view consoleDeviceName();

}  // namespace cnm
