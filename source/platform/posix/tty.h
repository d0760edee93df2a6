// The terminal backend: the controlling terminal that stands in for the
// console screen and keyboard.
//
// One terminal per process. open() takes it and notes its mode; raw mode
// turns off echo, line editing, signal keys and flow control (Ctrl+C, Ctrl+S
// and Ctrl+Q arrive as bytes) and keeps output processing, so a plain "\n"
// written by anyone still starts a new line. restore() puts back the mode
// noted at open(); it is idempotent, async-signal-safe, and registered to
// run at exit, so every way out leaves the terminal as it was found.
//
// Escape sequences this layer writes itself (screen contents are drawn by
// the caller):
//   ESC [ 6 n             ask for the cursor position; the terminal answers
//                         ESC [ row ; col R on its input (1-based)
//   ESC [ ? 1000 h / l    mouse button reports on / off
//   ESC [ ? 1006 h / l    mouse reports in the extended form ESC [ < ... M/m
//   ESC [ 0 m             colours back to the terminal's default
//   ESC [ ? 25 h          cursor shown
//   ESC [ 0 SP q          cursor shape back to the terminal's default
#pragma once

#include <cstddef>
#include <string_view>

namespace cnm::tty {

// Opens the terminal at `path` (the controlling terminal by default) for
// reading and writing. False when there is none (cron, CI, setsid), and when
// this process runs in the background of it (its process group is not the
// terminal's foreground group), where using it would stop the process.
bool open(const char* path = "/dev/tty");
bool isOpen();
// Restores the terminal and closes it.
void close();

// Rows and columns of the terminal window; false when unknown.
bool size(int* rows, int* cols);

// Raw mode as described above; with `mouse`, mouse reports are switched on
// too. REQUIRES: isOpen().
bool enterRawMode(bool mouse);
bool inRawMode();

// Puts back the terminal mode noted at open(), switches mouse reports off,
// shows the cursor and resets the colours (when this process wrote to the
// terminal). Safe to call any number of times, from a signal handler too.
void restore();

// Writes all of `bytes` in as few write() calls as the terminal accepts;
// false when the terminal is gone.
bool write(std::string_view bytes);

// Reads up to `n` bytes, waiting at most `timeoutMs` (0: only what is
// there). Gives the number read; 0 when nothing came or the terminal is gone.
size_t read(char* buf, size_t n, int timeoutMs);

// True once the terminal has hung up (closed window, lost connection).
bool hungUp();

// True when descriptor `fd` is this terminal (standard output or the error
// output written to the screen).
bool isThisTerminal(int fd);
// True when descriptor `fd` is any terminal.
bool isTerminal(int fd);

// True when the locale (LC_ALL, else LC_CTYPE, else LANG) names UTF-8.
bool localeIsUtf8();

}  // namespace cnm::tty
