/*
 * Keeps a character screen in memory as one row-major array of cells and remembers what has to be
 * shown again. Writes are cut to the screen first, then grow a single bounding rectangle in
 * changed_. takeChanged() hands that rectangle over and empties it, and transferOf() turns a
 * rectangle into a description for the console. reset() has to come before load(), which accepts
 * only as many cells as reset() laid out.
 */
#include "rtl/screen.h"

#include <algorithm>
#include <cstddef>

namespace cnm {

void Screen::reset(int rows, int cols, uint8_t attr) {
  if (rows <= 0 || cols <= 0) rows = cols = 0;
  rows_ = rows;
  cols_ = cols;
  cells_.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), Cell{' ', attr});
  row_ = col_ = 0;
  shape_ = 1;
  changed_ = Rect{};
  nesting_ = 0;
}

void Screen::load(const std::vector<Cell>& cells) {
  // The changed rectangle stays as it was, because these cells are already visible on the console.
  if (cells.size() == cells_.size()) cells_ = cells;
}

Rect Screen::clip(Rect r) const {
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, rows_ - 1);
  r.right = std::min(r.right, cols_ - 1);
  return r;
}

void Screen::mark(Rect r) {
  if (r.empty()) return;
  if (changed_.empty()) {
    changed_ = r;
    return;
  }
  // Two distant changes merge into one box that also covers the untouched cells between them.
  changed_.top = std::min(changed_.top, r.top);
  changed_.left = std::min(changed_.left, r.left);
  changed_.bottom = std::max(changed_.bottom, r.bottom);
  changed_.right = std::max(changed_.right, r.right);
}

void Screen::putText(int row, int col, std::string_view bytes, uint8_t attr) {
  if (row < 0 || row >= rows_ || bytes.empty()) return;
  if (col < 0) {
    // Widened to 64 bits before negating. At column -2, "hello" loses two bytes and "llo" starts
    // at column 0; at -5 nothing is left.
    if (static_cast<size_t>(-static_cast<int64_t>(col)) >= bytes.size()) return;
    bytes.remove_prefix(static_cast<size_t>(-col));
    col = 0;
  }
  if (col >= cols_) return;
  size_t n = std::min(bytes.size(), static_cast<size_t>(cols_ - col));
  Cell* out = &cells_[static_cast<size_t>(row) * cols_ + col];
  for (size_t i = 0; i < n; ++i) out[i] = Cell{static_cast<uint8_t>(bytes[i]), attr};
  mark(Rect{row, col, row, col + static_cast<int>(n) - 1});
}

void Screen::fill(Rect r, Cell c) {
  r = clip(r);
  if (r.empty()) return;
  for (int y = r.top; y <= r.bottom; ++y)
    std::fill_n(&cells_[static_cast<size_t>(y) * cols_ + r.left], r.right - r.left + 1, c);
  mark(r);
}

void Screen::scrollUp(int n, uint8_t attr) {
  if (!present() || n <= 0) return;
  n = std::min(n, rows_);
  size_t shift = static_cast<size_t>(n) * cols_;
  // Moving towards the front is sound for overlapping ranges. With n equal to rows_ nothing moves
  // and every cell becomes blank.
  std::move(cells_.begin() + static_cast<std::ptrdiff_t>(shift), cells_.end(), cells_.begin());
  std::fill(cells_.end() - static_cast<std::ptrdiff_t>(shift), cells_.end(), Cell{' ', attr});
  markAll();
}

std::string Screen::save(Rect r) const {
  r = clip(r);
  std::string out;
  if (r.empty()) return out;
  out.reserve(static_cast<size_t>(r.bottom - r.top + 1) * (r.right - r.left + 1) * 2);
  for (int y = r.top; y <= r.bottom; ++y) {
    for (int x = r.left; x <= r.right; ++x) {
      const Cell& c = at(y, x);
      out += static_cast<char>(c.ch);
      out += static_cast<char>(c.attr);
    }
  }
  return out;
}

void Screen::restore(Rect r, std::string_view cells) {
  r = clip(r);
  if (r.empty()) return;
  size_t i = 0;
  for (int y = r.top; y <= r.bottom; ++y) {
    for (int x = r.left; x <= r.right; ++x, i += 2) {
      // A short text still marks the whole rectangle, though the remaining cells keep their
      // contents.
      if (i + 1 >= cells.size()) {
        mark(r);
        return;
      }
      cells_[static_cast<size_t>(y) * cols_ + x] =
          Cell{static_cast<uint8_t>(cells[i]), static_cast<uint8_t>(cells[i + 1])};
    }
  }
  mark(r);
}

void Screen::setCursor(int row, int col) {
  // Without a screen the upper bound would be -1, below the lower bound, which std::clamp does not
  // allow.
  if (!present()) return;
  row_ = std::clamp(row, 0, rows_ - 1);
  col_ = std::clamp(col, 0, cols_ - 1);
}

void Screen::setShape(int shape) { shape_ = (shape >= 0 && shape <= 4) ? shape : 1; }

Rect Screen::takeChanged() {
  Rect r = changed_;
  changed_ = Rect{};
  return r;
}

void Screen::markAll() { mark(Rect{0, 0, rows_ - 1, cols_ - 1}); }

ConsoleTransfer Screen::transferOf(Rect changed) const {
  ConsoleTransfer t;
  // Points into cells_ instead of copying, so the transfer must be used before a reset() can
  // reallocate the buffer.
  t.cells = cells_.data();
  t.rows = rows_;
  t.cols = cols_;
  t.changed = clip(changed);
  t.shape = shape_;
  t.row = row_;
  t.col = col_;
  return t;
}

}  // namespace cnm
