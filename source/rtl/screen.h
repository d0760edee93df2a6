// The cell screen: rows x columns cells of one character byte and one colour
// attribute each, a cursor, the rectangle changed since the last transfer
// to the terminal, and the display nesting count. Plain memory, no I/O.
//
// Cells and rectangles are the console device's (platform/console_device.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_device.h"

namespace cnm {

class Screen {
 public:
  Screen() = default;
  // A screen of blanks in `attr`; the cursor at (0, 0), shape 1, nothing
  // changed. A size of 0 x 0 is no screen at all.
  void reset(int rows, int cols, uint8_t attr);

  // Takes over the cells a console already shows (rows * cols of them, row
  // after row); cells of another count leave the screen as it is.
  void load(const std::vector<Cell>& cells);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  bool present() const { return rows_ > 0 && cols_ > 0; }

  // REQUIRES: the position is on the screen.
  const Cell& at(int row, int col) const { return cells_[static_cast<size_t>(row) * cols_ + col]; }

  // Writes bytes from (row, col) along the row in `attr`; what passes the
  // right edge or lies off the screen is cut.
  void putText(int row, int col, std::string_view bytes, uint8_t attr);
  // Sets every cell of the rectangle (clipped to the screen).
  void fill(Rect r, Cell c);
  // Moves the whole screen up by n rows; the freed rows become blanks in `attr`.
  void scrollUp(int n, uint8_t attr);

  // The rectangle clipped to the screen.
  Rect clip(Rect r) const;
  // The cells of a rectangle (clipped) as two bytes per cell, character then
  // attribute, row after row.
  std::string save(Rect r) const;
  // Puts back what save() gave for the same rectangle; a short text fills
  // only the cells it covers.
  void restore(Rect r, std::string_view cells);

  // The cursor. setCursor clips to the screen.
  int row() const { return row_; }
  int col() const { return col_; }
  void setCursor(int row, int col);
  // Shapes: 0 hidden; 1, 2, 3, 4 shown (13 %, 50 %, 99 %, 66 % of the cell).
  // Any other value counts as 1.
  int shape() const { return shape_; }
  void setShape(int shape);

  // The changed rectangle; taking it empties it.
  Rect changed() const { return changed_; }
  Rect takeChanged();
  void markAll();
  // The transfer that shows `changed` and the cursor.
  ConsoleTransfer transferOf(Rect changed) const;

  // Display nesting: while above 0, transfers wait.
  void dispBegin() { ++nesting_; }
  void dispEnd() {
    if (nesting_ > 0) --nesting_;
  }
  int dispCount() const { return nesting_; }
  void endAllNesting() { nesting_ = 0; }

 private:
  void mark(Rect r);

  int rows_ = 0, cols_ = 0;
  std::vector<Cell> cells_;
  int row_ = 0, col_ = 0;
  int shape_ = 1;
  Rect changed_;
  int nesting_ = 0;
};

}  // namespace cnm
