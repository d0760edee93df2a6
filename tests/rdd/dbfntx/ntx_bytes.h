// A byte-level writer of index files for the tests: the header and pages
// are laid out at the offsets of ntx_format.h by hand, never through the
// engine's page layer, so that a test can write any tree, sound or not.
//
//   NtxBytes f(10, 4, "CODE");          // K = 10, maxItems 4
//   uint32_t leaf = f.addPage({{0, 1, "a"}, {0, 2, "b"}});
//   f.rootPage = f.addPage({{leaf, 3, "c"}}, otherLeaf);
//   f.write("x.ntx");
//
// Pages keep their slots in the identity order; a test patches page() bytes
// to break a page.
//
// The fuzz targets' seeds are written by tests/rdd/fuzz/make_seeds.py, in
// Python, with the same layout (ntx_bytes_test.cpp checks one seed of it
// byte for byte against this writer): a change to one is made to both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rdd/dbfntx/ntx_format.h"
#include "rdd/table_test_support.h"

namespace cnm::test {

struct NtxItem {
  uint32_t child = 0;
  uint32_t recordNumber = 0;
  std::string key;  // padded with spaces (cut) to K
};

class NtxBytes {
 public:
  NtxBytes(uint16_t keySize, uint16_t maxItems, const std::string& expression)
      : keySize_(keySize), maxItems_(maxItems), bytes_(ntx::kBlockSize, 0) {
    put16(ntx::kSignature, ntx::kSignatureBase);
    put16(ntx::kVersion, 1);
    put16(ntx::kItemSize, static_cast<uint16_t>(keySize + 8));
    put16(ntx::kKeySize, keySize);
    put16(ntx::kMaxItems, maxItems);
    put16(ntx::kHalfPage, static_cast<uint16_t>(maxItems / 2));
    for (size_t i = 0; i < expression.size() && i < ntx::kMaxExpression; ++i)
      bytes_[ntx::kKeyExpression + i] = static_cast<uint8_t>(expression[i]);
  }

  // Offset of the root page; the first page added unless set.
  uint32_t rootPage = 0;

  // The offset the next page added will get.
  uint32_t nextPage() const { return static_cast<uint32_t>(bytes_.size()); }

  // Appends a page holding `items` in key order and `rightmost` as the
  // child of entry n; returns its offset.
  uint32_t addPage(const std::vector<NtxItem>& items, uint32_t rightmost = 0) {
    size_t at = bytes_.size();
    bytes_.resize(at + ntx::kBlockSize, 0);
    put16(at + ntx::kKeyCount, static_cast<uint16_t>(items.size()));
    size_t first = 2 * static_cast<size_t>(maxItems_) + 4;
    for (size_t i = 0; i <= maxItems_; ++i)
      put16(at + ntx::kSlotOffsets + 2 * i, static_cast<uint16_t>(first + i * (keySize_ + 8u)));
    for (size_t i = 0; i <= items.size() && i <= maxItems_; ++i) {
      size_t slot = at + first + i * (keySize_ + 8u);
      if (i == items.size()) {
        put32(slot + ntx::kChildPage, rightmost);
        break;
      }
      put32(slot + ntx::kChildPage, items[i].child);
      put32(slot + ntx::kRecordNumber, items[i].recordNumber);
      std::string key = items[i].key;
      key.resize(keySize_, ' ');
      for (size_t k = 0; k < keySize_; ++k) bytes_[slot + ntx::kKeyBytes + k] = static_cast<uint8_t>(key[k]);
    }
    if (rootPage == 0) rootPage = static_cast<uint32_t>(at);
    return static_cast<uint32_t>(at);
  }

  // Sets slotOffsets entry i of the page at `page`.
  void setSlotOffset(uint32_t page, size_t i, uint16_t offset) { put16(page + ntx::kSlotOffsets + 2 * i, offset); }
  // Sets the child of item i (in identity slot order) of the page at `page`.
  void setChild(uint32_t page, size_t i, uint32_t child) {
    put32(page + 2 * static_cast<size_t>(maxItems_) + 4 + i * (keySize_ + 8u) + ntx::kChildPage, child);
  }

  Bytes build() {
    put32(ntx::kRootPage, rootPage);
    return bytes_;
  }
  void write(const std::string& path) { writeBytes(path, build()); }

 private:
  void put16(size_t at, uint16_t v) {
    bytes_[at] = static_cast<uint8_t>(v);
    bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void put32(size_t at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v));
    put16(at + 2, static_cast<uint16_t>(v >> 16));
  }

  uint16_t keySize_;
  uint16_t maxItems_;
  Bytes bytes_;
};

}  // namespace cnm::test
