/*
 * Walks the text byte by byte, moving its own copy of the cursor and gathering printable bytes
 * into a chunk. endChunk writes the chunk, scrolls if the cursor has left the screen and hands the
 * position back to the screen, so the two cursors agree whenever a chunk ends.
 */
#include "rtl/console_writer.h"

#include <string>

namespace cnm {
namespace {

class Writer {
 public:
  Writer(Screen& s, uint8_t attr, const ChunkObserver& observer)
      : s_(s), attr_(attr), observer_(observer), row_(s.row()), col_(s.col()) {}

  void run(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(text[i]);
      switch (b) {
        case 7:  // bell
          break;
        case 8:  // backspace
          // The chunk still lands correctly after this move, because endChunk uses the start
          // position saved with its first byte.
          if (col_ > 0) {
            --col_;
          } else if (row_ > 0) {
            --row_;
            col_ = s_.cols() - 1;
          }
          endChunk();
          break;
        case 10:  // line feed
          ++row_;
          col_ = 0;
          endChunk();
          break;
        case 13:  // carriage return, or CR LF as one line feed
          col_ = 0;
          // The line feed is consumed here; otherwise the pair would end two chunks.
          if (i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            ++row_;
          }
          endChunk();
          break;
        default:
          if (chunk_.empty()) {
            chunkRow_ = row_;
            chunkCol_ = col_;
          }
          chunk_ += static_cast<char>(b);
          // Wrapping ends the chunk, so one never spans two rows.
          if (++col_ >= s_.cols()) {
            col_ = 0;
            ++row_;
            endChunk();
          } else if (chunk_.size() >= kChunkBytes) {
            endChunk();
          }
          break;
      }
    }
    endChunk();
  }

 private:
  void endChunk() {
    if (!chunk_.empty()) {
      // Written before scrolling, since the saved position refers to the unscrolled screen.
      s_.putText(chunkRow_, chunkCol_, chunk_, attr_);
      if (observer_) observer_(chunkRow_, chunkCol_, chunk_);
      chunk_.clear();
    }
    int last = s_.rows() - 1;
    // With 25 rows, row 25 scrolls by 1 and becomes 24.
    if (row_ > last) {
      s_.scrollUp(row_ - last, attr_);
      row_ = last;
      col_ = 0;
    }
    s_.setCursor(row_, col_);
  }

  Screen& s_;
  uint8_t attr_;
  const ChunkObserver& observer_;
  int row_, col_;
  std::string chunk_;
  int chunkRow_ = 0, chunkCol_ = 0;
};

}  // namespace

void consoleWrite(Screen& screen, std::string_view text, uint8_t attr, const ChunkObserver& observer) {
  if (!screen.present()) return;
  Writer(screen, attr, observer).run(text);
}

}  // namespace cnm
