// Copies of records for the buffered reads of a table used exclusively.
#include "rdd/record_cache.h"

#include <algorithm>
#include <cstring>

namespace cnm {

void RecordCache::reset(uint16_t recordLength, uint32_t recordsInFile) {
  recordLength_ = recordLength;
  recordsInFile_ = recordsInFile;
  bytes_.clear();
  bytes_.shrink_to_fit();
  record_.clear();
  record_.shrink_to_fit();
  lastUsed_.clear();
  lastUsed_.shrink_to_fit();
  lastRead_ = forwardSteps_ = 0;
}

// The test for lastRead_ != 0 keeps a first read of record 1 from counting as a forward step.
// Reads of 5, 6 and 7 give steps 0, 1 and 2, so the third asks for a window: 655 records when a
// record is 100 bytes.
uint32_t RecordCache::recordsToRead(uint32_t n) {
  forwardSteps_ = (lastRead_ != 0 && n == lastRead_ + 1) ? forwardSteps_ + 1 : 0;
  lastRead_ = n;
  return forwardSteps_ >= 2 ? std::max<uint32_t>(1, kWindowBytes / recordLength_) : 1;
}

ptrdiff_t RecordCache::slotOf(uint32_t n) const {
  if (record_.empty()) return -1;
  // Slots 2s and 2s + 1 make up set s: with 4 sets, record 6 belongs to set 2, slots 4 and 5.
  size_t first = (n % (record_.size() / 2)) * 2;
  for (size_t slot = first; slot < first + 2; ++slot)
    if (record_[slot] == n) return static_cast<ptrdiff_t>(slot);
  return -1;
}

const uint8_t* RecordCache::find(uint32_t n) {
  ptrdiff_t slot = slotOf(n);
  if (slot < 0) return nullptr;
  lastUsed_[static_cast<size_t>(slot) / 2] = static_cast<uint8_t>(slot % 2);
  return &bytes_[static_cast<size_t>(slot) * recordLength_];
}

void RecordCache::keep(uint32_t n, const uint8_t* bytes) {
  if (record_.empty()) {
    // Memory is taken at the first keep. A file of 1,000 records of 100 bytes gets 500 sets, a
    // slot for each record.
    size_t fileBytes = static_cast<size_t>(std::max<uint32_t>(recordsInFile_, 2)) * recordLength_;
    size_t sets = std::clamp<size_t>(std::min(kCacheBytes, fileBytes) / recordLength_ / 2, 1, 1 << 15);
    record_.assign(sets * 2, 0);
    lastUsed_.assign(sets, 0);
    bytes_.resize(sets * 2 * recordLength_);
  }
  // A record already held is overwritten in place; a second copy in the other slot would go stale,
  // since update changes only the slot that slotOf finds first.
  ptrdiff_t found = slotOf(n);
  size_t set = n % (record_.size() / 2);
  size_t slot = found >= 0 ? static_cast<size_t>(found) : set * 2 + (lastUsed_[set] ^ 1);
  lastUsed_[set] = static_cast<uint8_t>(slot % 2);
  record_[slot] = n;
  std::memcpy(&bytes_[slot * recordLength_], bytes, recordLength_);
}

void RecordCache::update(uint32_t n, const uint8_t* bytes) {
  ptrdiff_t slot = slotOf(n);
  if (slot >= 0) std::memcpy(&bytes_[static_cast<size_t>(slot) * recordLength_], bytes, recordLength_);
}

}  // namespace cnm
