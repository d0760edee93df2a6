// The write-behind run of a table file.
#include "rdd/write_behind.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace cnm {

void WriteBehindRun::reset(uint16_t recordLength) {
  recordLength_ = recordLength;
  first_ = count_ = 0;
  bytes_.clear();
  bytes_.shrink_to_fit();
}

void WriteBehindRun::put(uint32_t n, const uint8_t* bytes, const uint8_t* gap) {
  assert(holds(n) || reaches(n) || empty());
  if (empty()) {
    first_ = n;
    count_ = 0;
  }
  if (!holds(n)) {
    // The buffer is made once, as large as a run may grow: a record joins
    // by a copy alone.
    if (bytes_.size() < kRunBytes) bytes_.resize(kRunBytes);
    size_t gapBytes = static_cast<size_t>(n - end()) * recordLength_;
    if (gapBytes != 0) std::memcpy(&bytes_[static_cast<size_t>(count_) * recordLength_], gap, gapBytes);
    count_ = n - first_ + 1;
  }
  std::memcpy(&bytes_[static_cast<size_t>(n - first_) * recordLength_], bytes, recordLength_);
}

bool WriteBehindRun::send(File* file, uint64_t offset, int* osCode, uint32_t* lastSent) {
  *osCode = 0;
  *lastSent = 0;
  if (empty()) return true;
  size_t written = 0;
  bool ok = file->writeAt(offset, bytes_.data(), static_cast<size_t>(count_) * recordLength_, osCode, &written);
  uint32_t whole = static_cast<uint32_t>(std::min<size_t>(written / recordLength_, count_));
  if (whole == 0) return ok;
  *lastSent = first_ + whole - 1;
  const size_t sent = static_cast<size_t>(whole) * recordLength_;
  std::memmove(bytes_.data(), bytes_.data() + sent, static_cast<size_t>(count_ - whole) * recordLength_);
  first_ += whole;
  count_ -= whole;
  return ok;
}

void WriteBehindRun::sendWhole(File* file, uint64_t offset) const {
  // The run may be caught being made (memory ran out while its buffer
  // was): only the records its buffer wholly holds go out.
  size_t bytes = std::min(static_cast<size_t>(count_) * recordLength_, bytes_.size());
  bytes -= bytes % recordLength_;
  int osCode = 0;
  if (bytes != 0) file->writeAt(offset, bytes_.data(), bytes, &osCode);
}

}  // namespace cnm
