// The message box (ALERT): its layout as a pure computation, the handling of
// one key as a pure step, and the drawing and key loop (alert.cpp) that use
// them on the console. ALERT itself is declared in rtl/errorsys.h.
//
// Box layout for L message lines and buttons B1..Bn on a screen whose last
// row and column are MAXROW and MAXCOL (int() truncates toward zero):
//
//   width  = max(longest line + 2 (+ 4 more when L is 1), sum(len(Bi) + 4) + 2)
//   top    = int((MAXROW - (L + 4)) / 2 + 0.5)     bottom = top + L + 3
//   left   = int((MAXCOL - (width + 2)) / 2 + 0.5)  right  = left + width + 1
//   line i (1-based) at row top + i, column left + 1 + int((width - len) / 2 + 0.5)
//   buttons on row top + L + 2, each drawn as " text "; the first begins at
//   column left + 2 + int((width - sum(len(Bi) + 4)) / 2), each next one 4
//   columns after the last character of the previous text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cnm {

// Longest message line the box shows before breaking it.
inline constexpr size_t kAlertLineLimit = 58;

// The box colours: the frame, the lines and the other buttons; the current button.
inline constexpr const char kAlertBoxColor[] = "W+/R";
inline constexpr const char kAlertButtonColor[] = "W+/B";
// Single-line frame in code page 437 (top left, top, top right, right,
// bottom right, bottom, bottom left, left) and the fill character.
inline constexpr const char kAlertFrame[] = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";

struct AlertLayout {
  std::vector<std::string> lines;
  std::vector<std::string> choices;
  int width = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  std::vector<int> lineCols;  // column of each line's first character
  int buttonRow = 0;
  std::vector<int> buttonCols;  // column of each button's leading blank
};

// Splits the message at each ";" and breaks every line longer than
// kAlertLineLimit at the last blank or tab within its first kAlertLineLimit
// characters (after character kAlertLineLimit when there is none): the part
// up to and including the break, trailing blanks removed, stays; the rest
// becomes the next line and is broken the same way.
std::vector<std::string> splitAlertMessage(std::string_view message);

// The box for a message and its choices on a screen of MAXROW/MAXCOL. Empty
// choice texts are left out; no choice at all gives the single "Ok".
AlertLayout layoutAlert(std::string_view message, const std::vector<std::string>& choices, int maxRow, int maxCol);

// What one key does to the box.
enum class AlertKeyResult { kNone, kChosen, kEscape };

// Applies `key` (an INKEY code; mouse row and column matter only for a left
// click) with `*current` the 0-based current button. kChosen sets *chosen
// to the 1-based button; kEscape is Esc; kNone may have moved *current.
AlertKeyResult alertKey(const AlertLayout& layout, int key, int mouseRow, int mouseCol, int* current, int* chosen);

}  // namespace cnm
