// The text console: a cell screen with a cursor, the console writer, and the
// keyboard with its type-ahead buffer and timed wait.
//
// The screen and the keyboard are the console device's (the terminal, or
// the Win32 console); without one (cron, CI, a pipe) the screen is 0 x 0,
// no key ever comes, and the text QOUT would have put on the screen goes to
// standard output as plain lines.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/value.h"
#include "platform/console_device.h"
#include "platform/key_codes.h"  // the key codes INKEY gives

namespace cnm {

// ---- Opening and closing (called by the frame) -----------------------------
// Opens the console device: a screen of its size (with the cells it shows,
// where it can give them back), the cursor where the device has it, the
// keyboard with mouse events unless //NOMOUSE, the break events, the
// frame's keyboard poll. Without a console: no screen, no keyboard.
void consoleOpen();
// Sends what is pending, puts the console back as it was found (the screen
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

// Test support: a console with a screen of rows x columns and no device;
// every transfer goes to `sink`, and there is no keyboard unless the test
// attaches one (rtl/keyboard.h).
void consoleOpenForTests(int rows, int cols, std::function<void(const ConsoleTransfer&)> sink);

}  // namespace cnm
