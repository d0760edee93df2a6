// The text console: a cell screen with a cursor, the console writer, and the
// keyboard with its type-ahead buffer and timed wait.
//
// On a terminal the screen is the controlling terminal; without one (cron,
// CI, a pipe) the screen is 0 x 0, no key ever comes, and the text QOUT
// would have put on the screen goes to standard output as plain lines.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/value.h"

namespace cnm {

// ---- Opening and closing (called by the frame) -----------------------------
// Takes the controlling terminal: a screen of its size (blank; the cursor
// where the terminal reports it, else at the start of the last row), raw
// keyboard mode, mouse reports unless //NOMOUSE, the break signals, the
// frame's keyboard poll. Without a terminal: no screen, no keyboard.
void consoleOpen();
// Sends what is pending, puts the terminal back as it was found (the screen
// contents stay) and lets it go. Safe to call more than once.
void consoleClose();
// Closes the alternate, extra and printer files if any is open.
void consoleReleaseFiles();

// ---- Operations of the job --------------------------------------------------
// Every cell becomes a blank in the standard colour; the cursor stays.
void SCROLL();
void SETPOS(int row, int col);
// No data-entry form is ever active: changes nothing, gives false.
bool READKILL(const Value& killAll = Value());
// The newline text, then the values separated by one blank.
void QOUT(std::span<const Value> values = {});
inline void QOUT(std::initializer_list<Value> values) { QOUT(std::span<const Value>(values.begin(), values.size())); }
void QQOUT(std::span<const Value> values);
void OUTSTD(std::span<const Value> values);
// Waits for a key: no argument, do not wait; 0, wait without limit; n
// seconds, wait at most that long. Gives the key code or 0.
int INKEY(std::optional<double> seconds = std::nullopt, std::optional<int> eventMask = std::nullopt);

// ---- Operations of the failure report ---------------------------------------
int MAXROW();
int MAXCOL();
int ROW();
int COL();
// Gives the old cursor shape; sets a new one when given (0 hidden, 1-4 shown).
int SETCURSOR(std::optional<int> shape = std::nullopt);
// A rectangle of cells as two bytes per cell (character, attribute); with
// no arguments the whole screen.
std::string SAVESCREEN(std::optional<int> top = std::nullopt, std::optional<int> left = std::nullopt,
                       std::optional<int> bottom = std::nullopt, std::optional<int> right = std::nullopt);
void RESTSCREEN(int top, int left, int bottom, int right, std::string_view cells);
// A frame of eight characters plus a fill character, in a colour text.
void DISPBOX(int top, int left, int bottom, int right, std::string_view frame, std::string_view color);
// Text at a position in a colour text; the cursor does not move.
void DISPOUTAT(int row, int col, std::string_view text, std::string_view color);
void DISPBEGIN();
void DISPEND();
int DISPCOUNT();
// Row and column of the mouse in the last mouse record read.
int MROW();
int MCOL();

// Puts a key into the type-ahead buffer as if typed; false when it is full.
bool putKey(int key);

// Test support: a console with a screen of rows x columns and no terminal;
// every transfer goes to `sink`, and there is no keyboard unless the test
// attaches one (rtl/keyboard.h).
void consoleOpenForTests(int rows, int cols, std::function<void(std::string_view)> sink);

// Key codes the system relies on.
namespace key {
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kSpace = 32;
inline constexpr int kTab = 9;
inline constexpr int kShiftTab = 271;
inline constexpr int kLeft = 19;
inline constexpr int kRight = 4;
inline constexpr int kCtrlC = 3;
inline constexpr int kAltC = 302;
inline constexpr int kAltD = 288;
inline constexpr int kBreak = 256;
inline constexpr int kLeftClick = 1002;
}  // namespace key

}  // namespace cnm
