// Page buffers: items through slotOffsets, insertion and removal, the
// well-formedness check.
#include "rdd/dbfntx/ntx_page.h"

#include <algorithm>
#include <cstring>

namespace cnm::ntx {

// Changes page buffers in place and checks page bytes before they are used. Items are reached
// through slotOffsets, so insertAt() and removeAt() shift two-byte entries and leave the other
// items where they lie. Entries 0 to keyCount are in use and the later ones locate spare slots,
// which is why initialise() fills and wellFormed() checks the spare entries too.
void Page::setItem(size_t i, uint32_t childPage, uint32_t recno, const uint8_t* keyBytes) {
  uint8_t* p = data + slot(i);
  putLE32(p + kChildPage, childPage);
  putLE32(p + kRecordNumber, recno);
  std::memcpy(p + kKeyBytes, keyBytes, keySize_);
}

void Page::initialise() {
  std::memset(data, 0, sizeof data);
  keyCount = 0;
  for (size_t i = 0; i <= maxItems_; ++i)
    putLE16(data + kSlotOffsets + 2 * i, static_cast<uint16_t>(identitySlot(maxItems_, keySize_, i)));
}

void Page::insertAt(size_t p, uint32_t childPage, uint32_t recno, const uint8_t* keyBytes) {
  size_t n = keyCount;
  // Read before the shift overwrites entry n + 1. With n = 3 and p = 1, entries 1 to 3 move to 2
  // to 4, and entry 1 takes the slot entry 4 had.
  uint16_t spare = static_cast<uint16_t>(slot(n + 1));
  std::memmove(data + kSlotOffsets + 2 * (p + 1), data + kSlotOffsets + 2 * p, 2 * (n + 1 - p));
  putLE16(data + kSlotOffsets + 2 * p, spare);
  ++keyCount;
  setItem(p, childPage, recno, keyBytes);
}

void Page::removeAt(size_t p) {
  size_t n = keyCount;
  // With n = 3 and p = 1, entries 2 and 3 move down and entry 3 keeps the freed slot, which the
  // next insertAt() takes.
  uint16_t gone = static_cast<uint16_t>(slot(p));
  std::memmove(data + kSlotOffsets + 2 * p, data + kSlotOffsets + 2 * (p + 1), 2 * (n - p));
  putLE16(data + kSlotOffsets + 2 * n, gone);
  --keyCount;
}

bool Page::wellFormed() const { return wellFormed(data, keyCount, keySize_, maxItems_); }

bool Page::wellFormed(const uint8_t* data, uint16_t keyCount, uint16_t keySize, uint16_t maxItems) {
  if (keyCount > maxItems) return false;
  size_t itemSize = static_cast<size_t>(keySize) + 8;
  size_t lowest = kSlotOffsets + 2 * (static_cast<size_t>(maxItems) + 1);
  uint16_t starts[kBlockSize / 9 + 1];
  size_t count = static_cast<size_t>(maxItems) + 1;
  for (size_t i = 0; i < count; ++i) {
    size_t s = getLE16(data + kSlotOffsets + 2 * i);
    if (s < lowest || s + itemSize > kBlockSize) return false;
    starts[i] = static_cast<uint16_t>(s);
  }
  // Sorted, neighbours are enough to find an overlap: 10-byte keys make 18-byte items, so starts
  // 200 and 217 fail.
  std::sort(starts, starts + count);
  for (size_t i = 1; i < count; ++i)
    if (static_cast<size_t>(starts[i] - starts[i - 1]) < itemSize) return false;
  return true;
}

const uint8_t* PageSight::badItem() const {
  static const uint8_t kZeroItem[kBlockSize] = {};
  // The zero item has child 0, so a descent takes the page for a leaf and stops there.
  bad_ = true;
  return kZeroItem;
}

}  // namespace cnm::ntx
