// Turns the cell screen into the bytes a terminal (ANSI / xterm) needs:
// one transfer is one string, written with one write().
//
// Sequences used:
//   ESC [ row ; col H          cursor to a cell (1-based)
//   ESC [ 0 ; fg ; bg m        colours: fg 30-37 (90-97 bright), bg 40-47
//                              (100-107 bright); console colour bits
//                              blue 1, green 2, red 4 map to ANSI bits 4, 2, 1
//   ESC [ ? 25 l / h           cursor hidden / shown
//   ESC [ n SP q               cursor shape: 3 blinking underline (shape 1),
//                              1 or 2 block (shapes 2-4: a terminal has no
//                              partial cell heights)
//
// Cells hold bytes. On a UTF-8 terminal every byte goes out as its code page
// 437 character (box-drawing lines for 179, 191, 192, 196, 217, 218); on
// other terminals bytes go out unchanged, except the control bytes 0-31 and
// 127, which the terminal would take as commands: 0 shows as a blank and the
// others as "?".
#pragma once

#include <cstdint>
#include <string>

#include "platform/console_device.h"

namespace cnm {

// What the terminal shows now, as far as this process knows (-1: unknown).
struct TerminalView {
  int shape = -1;
  int row = -1;
  int col = -1;
};

// The bytes of one transfer: the changed cells, then the cursor shape if it
// changed, then the cursor position if it changed or cells were drawn.
// Updates `view` to what the terminal will show.
std::string renderTransfer(const ConsoleTransfer& t, bool utf8, TerminalView& view);

// The colour sequence of an attribute.
std::string colorSequence(uint8_t attr);

// The cursor shape sequence (shown or hidden and the shape).
std::string shapeSequence(int shape);

// Appends the bytes that show cell byte `b`.
void appendGlyph(std::string& out, uint8_t b, bool utf8);

}  // namespace cnm
