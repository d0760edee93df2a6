// An independent reader of index files for the tests: parses the bytes of
// a file with its own offsets (not the engine's) and checks the whole tree.
//
//   - the file length is a multiple of 1024; header fields are sane
//   - every page's keyCount and slot offsets lie within the page
//   - keys in order over the whole tree (unsigned bytes, reversed when
//     descending); equal keys in record order (optional)
//   - every leaf at one depth; every page reachable exactly once
//   - non-root pages hold 1..maxItems keys (at least maxItems / 2 when asked)
//   - the free list holds empty pages outside the tree, no cycle; every
//     page of the file is in the tree or on the free list (optional)
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace cnm::test {

struct NtxKey {
  std::string key;
  uint32_t recordNumber = 0;
  bool operator==(const NtxKey& o) const { return key == o.key && recordNumber == o.recordNumber; }
};

struct NtxCheckOptions {
  bool equalKeysInRecordOrder = true;
  bool requireHalfFull = true;
  bool everyPageAccounted = true;
};

struct NtxCheck {
  std::string error;  // empty when the tree is sound
  std::vector<NtxKey> keys;
  int depth = 0;
  size_t treePages = 0;
  size_t freePages = 0;
  uint32_t rootPage = 0;
  uint16_t keySize = 0;
  uint16_t maxItems = 0;
};

class NtxChecker {
 public:
  NtxChecker(std::string bytes, NtxCheckOptions options) : b_(std::move(bytes)), opt_(options) {}

  NtxCheck run() {
    if (b_.size() < 1024 || b_.size() % 1024 != 0) return fail("file length " + std::to_string(b_.size()));
    r_.rootPage = le32(b_, 4);
    r_.keySize = static_cast<uint16_t>(le16(b_, 14));
    r_.maxItems = static_cast<uint16_t>(le16(b_, 18));
    descending_ = b_[280] != 0;
    if (r_.keySize < 1 || r_.keySize > 256) return fail("key size");
    if (le16(b_, 12) != r_.keySize + 8u) return fail("item size");
    if (le16(b_, 20) != r_.maxItems / 2u) return fail("half page");
    walk(r_.rootPage, 0, true);
    if (!r_.error.empty()) return r_;
    // Free list.
    std::set<uint32_t> freeSeen;
    for (uint32_t f = le32(b_, 8); f != 0; f = le32(b_, f + le16(b_, f + 2))) {
      if (f % 1024 || f + 1024 > b_.size()) return fail("free page offset " + std::to_string(f));
      if (seen_.count(f) || !freeSeen.insert(f).second) return fail("free page in tree or twice");
      if (le16(b_, f) != 0) return fail("free page with keys");
    }
    r_.freePages = freeSeen.size();
    if (opt_.everyPageAccounted && seen_.size() + freeSeen.size() != b_.size() / 1024 - 1)
      return fail("pages neither in the tree nor free");
    return r_;
  }

 private:
  NtxCheck fail(const std::string& what) {
    if (r_.error.empty()) r_.error = what;
    return r_;
  }

  void walk(uint32_t page, int depth, bool isRoot) {
    if (!r_.error.empty()) return;
    if (page == 0 || page % 1024 || page + 1024 > b_.size()) return void(fail("page offset " + std::to_string(page)));
    if (!seen_.insert(page).second) return void(fail("page reached twice " + std::to_string(page)));
    ++r_.treePages;
    uint32_t n = le16(b_, page);
    if (n > r_.maxItems) return void(fail("key count above maxItems"));
    if (!isRoot && n == 0) return void(fail("empty page below the root " + std::to_string(page)));
    if (!isRoot && opt_.requireHalfFull && n < r_.maxItems / 2u)
      return void(fail("underfull page " + std::to_string(page) + " with " + std::to_string(n)));
    size_t item = r_.keySize + 8u;
    auto slot = [&](uint32_t i) { return page + le16(b_, page + 2 + 2 * i); };
    for (uint32_t i = 0; i <= n; ++i) {
      size_t s = le16(b_, page + 2 + 2 * i);
      if (s < 2 + 2 * (r_.maxItems + 1u) || s + item > 1024) return void(fail("slot offset out of the page"));
    }
    bool leaf = le32(b_, slot(0)) == 0;
    for (uint32_t i = 0; i <= n; ++i) {
      uint32_t child = le32(b_, slot(i));
      if (leaf && child != 0) return void(fail("leaf with a child"));
      if (!leaf && child == 0) return void(fail("branch without a child"));
      if (!leaf) walk(child, depth + 1, false);
      if (i < n) visitKey(b_.substr(slot(i) + 8, r_.keySize), le32(b_, slot(i) + 4));
      if (!r_.error.empty()) return;
    }
    if (leaf) {
      if (leafDepth_ < 0) leafDepth_ = depth;
      if (leafDepth_ != depth) return void(fail("leaves at different depths"));
      r_.depth = depth + 1;
    }
  }

  void visitKey(std::string key, uint32_t recordNumber) {
    if (!r_.keys.empty()) {
      const NtxKey& prev = r_.keys.back();
      int c = std::memcmp(prev.key.data(), key.data(), key.size());
      if (descending_) c = -c;
      if (c > 0) return void(fail("keys out of order at record " + std::to_string(recordNumber)));
      if (c == 0 && opt_.equalKeysInRecordOrder && prev.recordNumber >= recordNumber)
        return void(fail("equal keys out of record order"));
    }
    r_.keys.push_back(NtxKey{std::move(key), recordNumber});
  }

  std::string b_;
  NtxCheckOptions opt_;
  NtxCheck r_;
  bool descending_ = false;
  int leafDepth_ = -1;
  std::set<uint32_t> seen_;
};

inline NtxCheck checkNtxFile(const std::string& path, NtxCheckOptions options = {}) {
  return NtxChecker(readText(path), options).run();
}

}  // namespace cnm::test
