/*
 * Builds the escape sequences that bring a terminal from what it shows to what a transfer asks
 * for. renderTransfer() draws the changed cells, then settles the cursor's shape and position, and
 * uses the other functions for colours, shapes and characters. The caller's TerminalView carries
 * the known state from one call to the next, so the returned string has to reach the terminal, in
 * order, for the view to stay true.
 */
#include "platform/posix/screen_render.h"

#include <algorithm>
#include <cstdio>

#include "platform/posix/cp437.h"

namespace cnm {
namespace {

constexpr char kHide[] = "\x1b[?25l";
constexpr char kShow[] = "\x1b[?25h";

// Swaps bits 1 and 4 and drops the bright bit: 6 (red and green) becomes 3.
int ansiColor(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

void appendMove(std::string& out, int row, int col) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  out += buf;
}

}  // namespace

std::string colorSequence(uint8_t attr) {
  // Attribute 0x1E has foreground 14 and background 1, which gives 0;93;44.
  int fg = attr & 0x0F, bg = attr >> 4;
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[0;%d;%dm", (fg & 8 ? 90 : 30) + ansiColor(fg),
                (bg & 8 ? 100 : 40) + ansiColor(bg));
  return buf;
}

std::string shapeSequence(int shape) {
  switch (shape) {
    case 0: return kHide;
    case 2: return std::string(kShow) + "\x1b[1 q";
    case 3: return std::string(kShow) + "\x1b[2 q";
    case 4: return std::string(kShow) + "\x1b[1 q";
    default: return std::string(kShow) + "\x1b[3 q";
  }
}

void appendGlyph(std::string& out, uint8_t b, bool utf8) {
  if (utf8) {
    appendUtf8(out, cp437ToUnicode(b));
  } else if (b == 0) {
    out += ' ';
  } else if (b < 32 || b == 127) {
    out += '?';
  } else {
    out += static_cast<char>(b);
  }
}

std::string renderTransfer(const ConsoleTransfer& t, bool utf8, TerminalView& view) {
  std::string out;
  Rect changed = t.changed;
  // The bounds are inclusive; a rectangle wholly off the screen becomes empty and draws nothing.
  changed.top = std::max(changed.top, 0);
  changed.left = std::max(changed.left, 0);
  changed.bottom = std::min(changed.bottom, t.rows - 1);
  changed.right = std::min(changed.right, t.cols - 1);
  bool drawn = !changed.empty();
  if (drawn) {
    if (view.shape != 0) out += kHide;  // no flicker of a cursor running along
    // Starts at a value no attribute has, so the first cell sets its colour; later cells send one
    // only when it changes, across rows too.
    int attr = -1;
    for (int y = changed.top; y <= changed.bottom; ++y) {
      appendMove(out, y, changed.left);
      for (int x = changed.left; x <= changed.right; ++x) {
        const Cell& c = t.cells[static_cast<size_t>(y) * static_cast<size_t>(t.cols) + static_cast<size_t>(x)];
        if (c.attr != attr) {
          attr = c.attr;
          out += colorSequence(c.attr);
        }
        appendGlyph(out, c.ch, utf8);
      }
    }
    // Drawing moved the cursor, so its place counts as unknown and the move below is sent again.
    view.row = view.col = -1;
  }
  if (t.shape != view.shape) {
    out += shapeSequence(t.shape);
    // A cursor hidden for drawing comes back either through the new shape's sequence or through
    // kShow below; shape 0 stays hidden.
    view.shape = t.shape;
  } else if (drawn && view.shape != 0) {
    out += kShow;
  }
  bool present = t.rows > 0 && t.cols > 0;
  if (present && (t.row != view.row || t.col != view.col)) {
    appendMove(out, t.row, t.col);
    view.row = t.row;
    view.col = t.col;
  }
  return out;
}

}  // namespace cnm
