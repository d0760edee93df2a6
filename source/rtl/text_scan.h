// A look at a field's text sixteen bytes at a time, for writers that copy
// much short, padded text out (the match report's lines): where the text
// begins and ends once blanks are dropped, and whether it is plain, so
// that it can go out as it is.
//
// A byte is plain when it is ASCII (0x00..0x7F) and none of the four that
// a CSV field quotes (comma, double quote, CR, LF). Text that is not plain
// takes the slow way, a byte at a time (csv.h).
//
// Both functions read (and copyPadded writes) up to kScanSlack bytes past
// the end of the text: the caller keeps that many bytes after it, whatever
// they hold. They are inline: they run for each field of each line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cnm {

inline constexpr size_t kScanSlack = 16;

struct TextScan {
  size_t begin = 0;    // the first byte that is not a blank (0 when none)
  size_t end = 0;      // one past the last byte that is not a blank (0 when none)
  bool plain = true;   // every byte before `end` is plain
};

// The same a byte at a time: for processors without 16-byte vectors, and
// the model the vector code is tested against.
inline TextScan scanTextBytewise(const char* text, size_t size) {
  TextScan scan;
  while (scan.begin < size && text[scan.begin] == ' ') ++scan.begin;
  if (scan.begin == size) scan.begin = 0;  // all blanks: nothing left
  scan.end = size;
  while (scan.end > 0 && text[scan.end - 1] == ' ') --scan.end;
  for (size_t i = 0; i < scan.end && scan.plain; ++i) {
    const char c = text[i];
    scan.plain = static_cast<unsigned char>(c) < 0x80 && c != ',' && c != '"' && c != '\r' && c != '\n';
  }
  return scan;
}

inline char* copyBytewise(char* out, const char* from, size_t size) {
  std::memcpy(out, from, size);
  return out + size;
}

#if defined(__SSE2__)

namespace text_scan_internal {

// Bit i set for each byte i of the sixteen at `text` that is not a blank,
// and in *other for each that is not plain.
inline uint32_t strideBits(const char* text, uint32_t* other) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i special =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))),
                   _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
  // The high bit of each byte marks the bytes above 0x7F.
  *other = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(bytes, special)));
  return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')))) & 0xFFFFu;
}

}  // namespace text_scan_internal

// REQUIRES: text[0 .. size + kScanSlack) readable.
inline TextScan scanText(const char* text, size_t size) {
  using text_scan_internal::strideBits;
  TextScan scan;
  if (size <= 16) {  // most fields: one stride, no loop
    uint32_t other = 0;
    const uint32_t inText = (1u << size) - 1;
    const uint32_t filled = strideBits(text, &other) & inText;
    if (filled == 0) return scan;
    scan.begin = static_cast<size_t>(std::countr_zero(filled));
    scan.end = 32 - static_cast<size_t>(std::countl_zero(filled));
    scan.plain = (other & ((1u << scan.end) - 1)) == 0;
    return scan;
  }
  size_t firstOther = size;  // the first byte that is not plain
  bool filledSeen = false;
  for (size_t at = 0; at < size; at += 16) {
    uint32_t other = 0;
    const uint32_t inText = size - at >= 16 ? 0xFFFFu : (1u << (size - at)) - 1;
    const uint32_t filled = strideBits(text + at, &other) & inText;
    other &= inText;
    if (filled != 0) {
      if (!filledSeen) scan.begin = at + static_cast<size_t>(std::countr_zero(filled));
      filledSeen = true;
      scan.end = at + 32 - static_cast<size_t>(std::countl_zero(filled));
    }
    if (other != 0 && firstOther == size) firstOther = at + static_cast<size_t>(std::countr_zero(other));
  }
  scan.plain = firstOther >= scan.end;
  return scan;
}

// Copies `size` bytes to `out` and gives out + size.
// REQUIRES: from[0 .. size + kScanSlack) readable, out[0 .. size + kScanSlack) writable.
inline char* copyPadded(char* out, const char* from, size_t size) {
  for (size_t at = 0; at < size; at += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
  return out + size;
}

#else

inline TextScan scanText(const char* text, size_t size) { return scanTextBytewise(text, size); }
inline char* copyPadded(char* out, const char* from, size_t size) { return copyBytewise(out, from, size); }

#endif

// Text kept with kScanSlack bytes after it. Its room, once grown, is
// reused: assigning text no longer than before allocates nothing.
class PaddedText {
 public:
  PaddedText() { assign({}); }
  void assign(std::string_view text) {
    if (bytes_.size() < text.size() + kScanSlack) bytes_.resize(text.size() + kScanSlack);
    if (!text.empty()) std::memcpy(bytes_.data(), text.data(), text.size());
    size_ = text.size();
  }
  const char* data() const { return bytes_.data(); }
  size_t size() const { return size_; }

 private:
  std::string bytes_;
  size_t size_ = 0;
};

}  // namespace cnm
