// Lines of a CSV file as RFC 4180 has them: fields separated by commas,
// lines ended by CR LF, a field that holds a comma, a double quote, a
// carriage return or a line feed enclosed in double quotes with each of its
// double quotes doubled. Other fields are written as they are.
//
// Two ways to write: appendCsvField adds a field to a string; for many
// lines, CsvBuffer holds them in one block and the put functions write a
// field at a pointer with no check per byte, after room() has made sure of
// the space each of them names.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "rtl/codepage.h"
#include "rtl/text_scan.h"

namespace cnm {

inline constexpr std::string_view kCsvLineEnd = "\r\n";

// Whether a field with this text must be quoted.
bool csvNeedsQuotes(std::string_view text);

// Appends `text` as one field to *line: a comma first unless `first`,
// then the text, quoted when it needs to be.
void appendCsvField(std::string* line, std::string_view text, bool first = false);

// Room a field takes at most: the text with every byte doubled, in quotes.
inline constexpr size_t csvFieldRoom(size_t textBytes) { return 2 * textBytes + 2; }
// Room a field of text in a code page takes at most (see putCsvText): a
// byte becomes three at most, a double quote two.
inline constexpr size_t csvTextRoom(size_t textBytes) { return utf8Room(textBytes) + 2; }

// Puts `text` as a field at `out` (no comma) and gives the end.
// REQUIRES: csvFieldRoom(text.size()) bytes of room.
char* putCsvField(char* out, std::string_view text);
// Puts `bytes`, text in `page`, as a field in UTF-8 at `out` (no comma)
// and gives the end. The characters that call for quotes are ASCII, the
// same in every code page, so the bytes tell before they are converted.
// REQUIRES: csvTextRoom(bytes.size()) bytes of room.
char* putCsvText(char* out, std::string_view bytes, CodePage page);

// As putCsvText for text with its trailing blanks dropped (and its leading
// ones with `dropLeading`), for text and room padded as text_scan.h has
// it: plain text, the bulk of most tables, goes out in 16-byte strides.
// REQUIRES: text[0 .. size + kScanSlack) readable;
// csvTextRoom(size) + kScanSlack bytes of room.
inline char* putPaddedCsvText(char* out, const char* text, size_t size, CodePage page, bool dropLeading = false) {
  const TextScan scan = scanText(text, size);
  const size_t begin = dropLeading ? scan.begin : 0;
  if (scan.plain) [[likely]]
    return copyPadded(out, text + begin, scan.end - begin);
  return putCsvText(out, std::string_view(text + begin, scan.end - begin), page);
}

// Lines gathered in one block of memory that grows as needed.
class CsvBuffer {
 public:
  explicit CsvBuffer(size_t capacity = 64 * 1024);

  // Gives the end of what the buffer holds, with at least `bytes` bytes of
  // room after it. What is written there counts once commit() is told the
  // new end. Any pointer from before may be invalid after a room().
  char* room(size_t bytes) {
    if (capacity_ - size_ < bytes) grow(bytes);
    return data_.get() + size_;
  }
  void commit(char* end) { size_ = static_cast<size_t>(end - data_.get()); }

  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }

 private:
  // Makes room for `bytes` more, keeping what the buffer holds.
  void grow(size_t bytes);

  std::unique_ptr<char[]> data_;
  size_t capacity_;
  size_t size_ = 0;
};

}  // namespace cnm
