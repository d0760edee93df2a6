#include "rtl/csv.h"

#include <cstring>
#include <utility>

namespace cnm {

namespace {

bool isSpecial(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

// The bytes of `text` from `from` on, converted, with every double quote
// doubled.
char* putQuotedRest(char* out, std::string_view bytes, size_t from, CodePage page) {
  size_t plain = from;  // the bytes since the last quote go out converted
  for (size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] != '"') continue;
    out = putUtf8(out, bytes.substr(plain, i + 1 - plain), page);
    *out++ = '"';
    plain = i + 1;
  }
  return putUtf8(out, bytes.substr(plain), page);
}

}  // namespace

bool csvNeedsQuotes(std::string_view text) {
  for (char c : text)
    if (isSpecial(c)) return true;
  return false;
}

void appendCsvField(std::string* line, std::string_view text, bool first) {
  if (!first) line->push_back(',');
  size_t at = line->size();
  line->resize(at + csvFieldRoom(text.size()));
  char* end = putCsvField(line->data() + at, text);
  line->resize(static_cast<size_t>(end - line->data()));
}

char* putCsvField(char* out, std::string_view text) {
  if (!csvNeedsQuotes(text)) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  *out++ = '"';
  for (char c : text) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

char* putCsvText(char* out, std::string_view bytes, CodePage page) {
  // Converted as it comes; the first byte that calls for quotes sends the
  // field back to its start, to go out again in quotes.
  char* start = out;
  size_t i = putUtf8UntilSpecial(&out, bytes, page);
  if (i == bytes.size()) return out;
  out = start;
  *out++ = '"';
  out = putQuotedRest(out, bytes, 0, page);
  *out++ = '"';
  return out;
}

CsvBuffer::CsvBuffer(size_t capacity) : data_(new char[capacity]), capacity_(capacity) {}

void CsvBuffer::grow(size_t bytes) {
  size_t capacity = capacity_;
  while (capacity - size_ < bytes) capacity *= 2;
  std::unique_ptr<char[]> grown(new char[capacity]);
  std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

}  // namespace cnm
