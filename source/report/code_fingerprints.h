// An 8-bit fingerprint of every correspondence row's CN code, by record
// number, taken as the job normalises the working copy (record order, one
// pass), so that the choice count (choice_count.h) tells most codes apart
// without reading their records: different fingerprints are different
// codes; equal ones are compared in full.
//
// One byte per row, in memory the system gives page by page as rows are
// noted: 1 MB for a million rows. Rows past kMaxRows are not kept (their
// records are read instead). Two codes share a fingerprint once in 255
// times, and are then read.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/zeroed_memory.h"

namespace cnm {

class CodeFingerprints {
 public:
  static constexpr uint32_t kMaxRows = 1u << 22;

  // Notes the (normalised, trimmed) code of record n.
  void note(uint32_t n, std::string_view code);
  // The fingerprint of record n, 0 when none was noted.
  uint8_t of(uint32_t n) const { return n >= 1 && n <= rows_ ? prints_[n - 1] : 0; }
  // Starts fetching the fingerprint of record n, to be read a while later
  // (see ChoiceCounter::prepare). Changes nothing.
  void prefetch(uint32_t n) const {
    if (n >= 1 && n <= rows_) __builtin_prefetch(prints_ + (n - 1));
  }

  // The fingerprint of a code; never 0.
  static uint8_t fingerprint(std::string_view code);

 private:
  ZeroedMemory memory_;
  uint8_t* prints_ = nullptr;
  uint32_t rows_ = 0;  // room for records 1 .. rows_
};

}  // namespace cnm
