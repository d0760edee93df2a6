/*
 * Reduces a row's code to one byte, stored at its record number minus one in an array allocated by
 * the first note.
 */
#include "report/code_fingerprints.h"

namespace cnm {

uint8_t CodeFingerprints::fingerprint(std::string_view code) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a, folded to 1..255
  for (char c : code) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  h ^= h >> 32;
  h ^= h >> 16;
  // The remainder is 0 to 254; adding 1 leaves 0 to mean none noted.
  return static_cast<uint8_t>(1 + (h & 0xFFFF) % 255);
}

void CodeFingerprints::note(uint32_t n, std::string_view code) {
  if (n < 1 || n > kMaxRows) return;
  if (!prints_) {
    if (!memory_.allocate(kMaxRows)) return;
    prints_ = static_cast<uint8_t*>(memory_.data());
    rows_ = kMaxRows;
  }
  prints_[n - 1] = fingerprint(code);
}

}  // namespace cnm
