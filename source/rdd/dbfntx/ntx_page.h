// One page of an NTX file in memory, and a sight of one where it lies.
//
// A page is always reached through its slotOffsets (see ntx_format.h for
// the layout): pages written by other programs keep their slots in any
// order. A Page is a buffer of the page cache (ntx_page_cache.h), which the
// tree changes in place; a PageSight reads a page without copying it, be it
// a cached page or the page's bytes in a view of the file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "rdd/coding.h"
#include "rdd/dbfntx/ntx_format.h"

namespace cnm::ntx {

// One page buffer: the page's offset, a changed flag, a holder count, the
// key count and the 1024 bytes. Item accessors go through slotOffsets.
class Page {
 public:
  Page(uint16_t keySize, uint16_t maxItems) : keySize_(keySize), maxItems_(maxItems) {}

  uint32_t offset = 0;  // 0: the buffer holds no page
  bool changed = false;
  int holders = 0;
  uint16_t keyCount = 0;
  uint8_t data[kBlockSize] = {};

  uint16_t keySize() const { return keySize_; }
  uint16_t maxItems() const { return maxItems_; }

  // Byte offset of the slot located by slotOffsets entry i (0..maxItems).
  size_t slot(size_t i) const { return getLE16(data + kSlotOffsets + 2 * i); }
  uint32_t child(size_t i) const { return getLE32(data + slot(i) + kChildPage); }
  uint32_t recordNumber(size_t i) const { return getLE32(data + slot(i) + kRecordNumber); }
  const uint8_t* key(size_t i) const { return data + slot(i) + kKeyBytes; }
  // A page whose entry-0 child is 0 is a leaf (an empty root is one too).
  bool isLeaf() const { return child(0) == 0; }

  void setChild(size_t i, uint32_t page) { putLE32(data + slot(i) + kChildPage, page); }
  // Writes the item located by entry i.
  void setItem(size_t i, uint32_t childPage, uint32_t recordNumber, const uint8_t* key);

  // All zeros but slotOffsets, which locate the slots in order.
  void initialise();
  // Inserts an item at position p: entries p..n move up by one and the new
  // item takes the spare slot entry n + 1 located. REQUIRES: keyCount <
  // maxItems, p <= keyCount.
  void insertAt(size_t p, uint32_t childPage, uint32_t recordNumber, const uint8_t* key);
  // Removes the key at position p: entries p + 1..n move down by one and
  // the removed entry becomes entry n (the first spare). The child of the
  // removed key is dropped. REQUIRES: p < keyCount.
  void removeAt(size_t p);

  // Whether keyCount and every slotOffsets entry lie within the page with
  // no two slots overlapping. Checked on every page read from disk.
  bool wellFormed() const;
  // The same check of 1024 bytes where they lie, keyCount as given.
  static bool wellFormed(const uint8_t* data, uint16_t keyCount, uint16_t keySize, uint16_t maxItems);

 private:
  uint16_t keySize_;
  uint16_t maxItems_;
};

// A page read where it lies, for searching without copying it: a page of
// the cache, or the page's bytes in the view of the file. The bytes of a
// view may change under it, so every access is checked on its own: an
// entry that leads outside the page marks the page bad and reads as a zero
// item instead. Whoever reads a sight asks PageFile::checkSight() before
// acting on what it read. Valid until the next page operation of its file
// (the sight carries the file's count of such operations, which
// checkSight compares in builds with assertions).
class PageSight {
 public:
  PageSight() = default;
  PageSight(const uint8_t* data, uint16_t keyCount, uint16_t keySize, uint16_t maxItems, uint64_t epoch)
      : data_(data),
        epoch_(epoch),
        keyCount_(keyCount),
        lastEntry_(std::min<size_t>(maxItems, (kBlockSize - kSlotOffsets) / 2 - 1)),
        lowestSlot_(kSlotOffsets + 2 * (static_cast<size_t>(maxItems) + 1)) {
    // Items lie from lowestSlot_ up to kBlockSize - keySize - 8. With no
    // room for one, every slot fails the check of item(): s - SIZE_MAX
    // wraps to s + 1, which is above a span of 0.
    if (lowestSlot_ + keySize + 8 <= kBlockSize)
      slotSpan_ = kBlockSize - keySize - 8 - lowestSlot_;
    else
      lowestSlot_ = SIZE_MAX;
  }

  uint16_t keyCount() const { return keyCount_; }
  uint32_t child(size_t i) const { return getLE32(item(i) + kChildPage); }
  uint32_t recordNumber(size_t i) const { return getLE32(item(i) + kRecordNumber); }
  const uint8_t* key(size_t i) const { return item(i) + kKeyBytes; }
  bool isLeaf() const { return child(0) == 0; }
  bool bad() const { return bad_; }
  uint64_t epoch() const { return epoch_; }

 private:
  // The item located by slotOffsets entry i, or a zero item (page marked
  // bad) when the entry or the slot lies outside the page.
  const uint8_t* item(size_t i) const {
    if (i <= lastEntry_) {
      size_t s = getLE16(data_ + kSlotOffsets + 2 * i);
      if (s - lowestSlot_ <= slotSpan_) return data_ + s;
    }
    return badItem();
  }
  const uint8_t* badItem() const;

  const uint8_t* data_ = nullptr;
  uint64_t epoch_ = 0;
  uint16_t keyCount_ = 0;
  // The entries of slotOffsets that may be read (0 .. lastEntry_, no
  // further than the page), and the item area: slots lowestSlot_ ..
  // lowestSlot_ + slotSpan_.
  size_t lastEntry_ = 0;
  size_t lowestSlot_ = 0;
  size_t slotSpan_ = 0;
  mutable bool bad_ = false;
};

}  // namespace cnm::ntx
