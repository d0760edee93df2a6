// The console device on Windows: the Win32 console.
//
// The screen is the console's whole screen buffer, read back at opening
// and written with WriteConsoleOutputA; keys and mouse events are the
// console's input records, read up to 32 at a time and translated by the
// tables of platform/console_keys; break events come through the console
// control handler, which runs on a thread of its own and only raises a
// flag.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/console_device.h"
#include "platform/console_keys.h"

namespace cnm {
namespace {

constexpr DWORD kBatch = 32;                // input records read at once
constexpr size_t kCellsPerCall = 16 * 1024;  // cells one console call moves at most
constexpr DWORD kCloseGraceMs = 4500;        // how long a closing console waits for the shutdown

volatile LONG g_break = 0;
HANDLE g_shutdownDone = nullptr;  // set when the device closes

struct ConsoleState {
  bool open = false;
  bool handlerInstalled = false;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool keyboard = false;
  DWORD savedMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO savedInfo{};
  CONSOLE_CURSOR_INFO savedCursor{};
  bool haveSavedCursor = false;
  int shownShape = -1;  // what the console shows (-1: not known)
  int shownRow = -1, shownCol = -1;
  INPUT_RECORD batch[kBatch];
  DWORD batchCount = 0, batchNext = 0;
  int repeatLeft = 0;        // presses left of the current key record
  DWORD mouseButtons = 0;    // buttons held at the last mouse record
};

ConsoleState& con() {
  static ConsoleState state;
  return state;
}

// Ctrl+Break and the console closing raise the break flag. Ctrl+C does too:
// with the console's own handling of Ctrl+C switched off it is a key and
// never comes here; when it does come (//NOMOUSE keeps that handling, and
// an interrupt from outside arrives this way) the run ends through the
// cancel, with its tables closed, instead of being cut off at once.
BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      InterlockedExchange(&g_break, 1);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      // The system ends the process once this returns: give the main thread
      // the time to close the tables first.
      InterlockedExchange(&g_break, 1);
      if (g_shutdownDone) WaitForSingleObject(g_shutdownDone, kCloseGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

SHORT toShort(int v) { return static_cast<SHORT>(std::clamp(v, 0, 0x7FFF)); }

// Cursor heights of the shapes 1 to 4, in percent of the cell.
DWORD cursorHeight(int shape) {
  switch (shape) {
    case 2: return 50;
    case 3: return 99;
    case 4: return 66;
    default: return 13;
  }
}

// Reads the whole buffer, a band of rows per call.
std::vector<Cell> readCells(HANDLE out, int rows, int cols) {
  std::vector<Cell> cells(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  int band = std::max(1, static_cast<int>(kCellsPerCall / static_cast<size_t>(cols)));
  std::vector<CHAR_INFO> buf(static_cast<size_t>(band) * static_cast<size_t>(cols));
  for (int top = 0; top < rows; top += band) {
    int n = std::min(band, rows - top);
    SMALL_RECT r{0, toShort(top), toShort(cols - 1), toShort(top + n - 1)};
    if (!ReadConsoleOutputA(out, buf.data(), COORD{toShort(cols), toShort(n)}, COORD{0, 0}, &r)) return {};
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < cols; ++x) {
        const CHAR_INFO& ci = buf[static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)];
        Cell& c = cells[static_cast<size_t>(top + y) * static_cast<size_t>(cols) + static_cast<size_t>(x)];
        c.ch = static_cast<uint8_t>(ci.Char.AsciiChar);
        c.attr = static_cast<uint8_t>(ci.Attributes & 0xFF);
      }
    }
  }
  return cells;
}

// Writes the cells of `r` in one call; a rectangle too large for one call
// goes out in bands of rows.
void writeCells(HANDLE out, const ConsoleTransfer& t, Rect r) {
  int width = r.right - r.left + 1;
  int band = std::max(1, static_cast<int>(kCellsPerCall / static_cast<size_t>(width)));
  int height = r.bottom - r.top + 1;
  if (height <= band) band = height;
  std::vector<CHAR_INFO> buf(static_cast<size_t>(band) * static_cast<size_t>(width));
  for (int top = r.top; top <= r.bottom; top += band) {
    int n = std::min(band, r.bottom - top + 1);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < width; ++x) {
        const Cell& c = t.cells[static_cast<size_t>(top + y) * static_cast<size_t>(t.cols) +
                                static_cast<size_t>(r.left + x)];
        CHAR_INFO& ci = buf[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        ci.Char.AsciiChar = static_cast<CHAR>(c.ch);
        ci.Attributes = c.attr;
      }
    }
    SMALL_RECT region{toShort(r.left), toShort(top), toShort(r.right), toShort(top + n - 1)};
    WriteConsoleOutputA(out, buf.data(), COORD{toShort(width), toShort(n)}, COORD{0, 0}, &region);
  }
}

// Makes sure records wait in the batch; false when none do.
bool fillBatch(ConsoleState& c) {
  if (c.batchNext < c.batchCount) return true;
  c.batchNext = c.batchCount = 0;
  // A wait of no time first: some consoles take the keys typed at their
  // terminal into the input queue only when someone waits for input.
  WaitForSingleObject(c.in, 0);
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(c.in, &waiting) || waiting == 0) return false;
  DWORD got = 0;
  if (!ReadConsoleInputA(c.in, c.batch, kBatch, &got) || got == 0) return false;
  c.batchCount = got;
  return true;
}

}  // namespace

bool consoleDeviceOpen(bool mouse, ConsoleInfo* info) {
  *info = ConsoleInfo{};
  ConsoleState& c = con();
  if (!g_shutdownDone) g_shutdownDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (g_shutdownDone) ResetEvent(g_shutdownDone);
  InterlockedExchange(&g_break, 0);
  c.handlerInstalled = SetConsoleCtrlHandler(onControl, TRUE) != 0;
  c.batchCount = c.batchNext = 0;
  c.repeatLeft = 0;
  c.mouseButtons = 0;
  c.shownShape = c.shownRow = c.shownCol = -1;

  c.in = GetStdHandle(STD_INPUT_HANDLE);
  c.out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  if (c.out == INVALID_HANDLE_VALUE) return false;
  if (!GetConsoleScreenBufferInfo(c.out, &c.savedInfo)) {
    CloseHandle(c.out);
    c.out = INVALID_HANDLE_VALUE;
    return false;
  }
  c.open = true;
  c.haveSavedCursor = GetConsoleCursorInfo(c.out, &c.savedCursor) != 0;

  // The visible window moves to the top left corner of the buffer, which
  // keeps its own size: the screen is the whole buffer.
  const CONSOLE_SCREEN_BUFFER_INFO& s = c.savedInfo;
  SMALL_RECT window{0, 0, std::min<SHORT>(s.srWindow.Right, static_cast<SHORT>(s.dwSize.X - 1)),
                    std::min<SHORT>(s.srWindow.Bottom, static_cast<SHORT>(s.dwSize.Y - 1))};
  SetConsoleWindowInfo(c.out, TRUE, &window);
  SetConsoleScreenBufferSize(c.out, s.dwSize);

  info->rows = s.dwSize.Y;
  info->cols = s.dwSize.X;
  info->cursorRow = s.dwCursorPosition.Y;
  info->cursorCol = s.dwCursorPosition.X;
  info->cells = readCells(c.out, info->rows, info->cols);

  // The keyboard: mouse input only, which switches off line editing, echo
  // and the console's handling of Ctrl+C; with //NOMOUSE only the mouse
  // goes off. Standard input that is no console gives no keys.
  c.keyboard = GetConsoleMode(c.in, &c.savedMode) != 0;
  if (c.keyboard) SetConsoleMode(c.in, mouse ? ENABLE_MOUSE_INPUT : c.savedMode & ~static_cast<DWORD>(ENABLE_MOUSE_INPUT));
  info->keyboard = c.keyboard;
  return true;
}

void consoleDeviceClose() {
  ConsoleState& c = con();
  if (c.open) {
    const CONSOLE_SCREEN_BUFFER_INFO& s = c.savedInfo;
    SetConsoleScreenBufferSize(c.out, s.dwSize);
    SMALL_RECT window{0, 0, static_cast<SHORT>(s.srWindow.Right - s.srWindow.Left),
                      static_cast<SHORT>(s.srWindow.Bottom - s.srWindow.Top)};
    SetConsoleWindowInfo(c.out, TRUE, &window);
    // The console is left as it was found: cursor shape and keyboard mode.
    if (c.haveSavedCursor) SetConsoleCursorInfo(c.out, &c.savedCursor);
    if (c.keyboard) SetConsoleMode(c.in, c.savedMode);
    CloseHandle(c.out);
    c.out = INVALID_HANDLE_VALUE;
    c.open = false;
    c.keyboard = false;
  }
  if (c.handlerInstalled) SetConsoleCtrlHandler(onControl, FALSE);
  c.handlerInstalled = false;
  if (g_shutdownDone) SetEvent(g_shutdownDone);
}

void consoleDeviceTransfer(const ConsoleTransfer& t) {
  ConsoleState& c = con();
  if (!c.open) return;
  Rect r = t.changed;
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, t.rows - 1);
  r.right = std::min(r.right, t.cols - 1);
  if (!r.empty()) writeCells(c.out, t, r);
  if (t.shape != c.shownShape) {
    CONSOLE_CURSOR_INFO ci{cursorHeight(t.shape), t.shape != 0};
    SetConsoleCursorInfo(c.out, &ci);
    c.shownShape = t.shape;
  }
  if (t.shape != 0 && (t.row != c.shownRow || t.col != c.shownCol)) {
    SetConsoleCursorPosition(c.out, COORD{toShort(t.col), toShort(t.row)});
    c.shownRow = t.row;
    c.shownCol = t.col;
  }
}

InputEvent consoleDeviceRead() {
  ConsoleState& c = con();
  if (!c.keyboard) return InputEvent{};
  if (!fillBatch(c)) return InputEvent{};
  const INPUT_RECORD& rec = c.batch[c.batchNext];
  InputEvent ev{InputEvent::kIgnored, 0, 0, 0, 0};
  if (rec.EventType == KEY_EVENT && rec.Event.KeyEvent.bKeyDown) {
    const KEY_EVENT_RECORD& k = rec.Event.KeyEvent;
    if (c.repeatLeft == 0) c.repeatLeft = std::max<int>(k.wRepeatCount, 1);
    int code = console_keys::keyCode(k.wVirtualKeyCode, static_cast<uint8_t>(k.uChar.AsciiChar), k.dwControlKeyState);
    if (code != 0) ev = InputEvent{InputEvent::kKey, code, 0, 0, 0};
    // A record with a repeat count of N gives its key on N calls.
    if (--c.repeatLeft > 0 && code != 0) return ev;
    c.repeatLeft = 0;
  } else if (rec.EventType == MOUSE_EVENT) {
    const MOUSE_EVENT_RECORD& m = rec.Event.MouseEvent;
    ev = console_keys::mouseEvent(m.dwButtonState, c.mouseButtons, m.dwEventFlags, m.dwMousePosition.Y,
                                  m.dwMousePosition.X);
    if (!(m.dwEventFlags & console_keys::kMouseWheeled)) c.mouseButtons = m.dwButtonState;
  }
  ++c.batchNext;
  return ev;
}

bool consoleDeviceTakeBreak() { return InterlockedExchange(&g_break, 0) != 0; }
void consoleDeviceRaiseBreak() { InterlockedExchange(&g_break, 1); }

bool consoleDeviceCursorAfterWrite(int fd, int* row, int* col) {
  ConsoleState& c = con();
  if (!c.open) return false;
  HANDLE h = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (fd != 1 && fd != 2) h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;  // not the console
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(c.out, &info)) return false;
  *row = info.dwCursorPosition.Y;
  *col = info.dwCursorPosition.X;
  c.shownRow = *row;
  c.shownCol = *col;
  return true;
}

std::string_view consoleDeviceName() { return "wincon"; }

}  // namespace cnm
