// The bottom-up page fill of the bulk build: keys arrive in order and are
// placed left to right, full pages are saved at once, and a balancing pass
// down the right edge finishes the tree.
//
//   level 2            [ k3 ]
//                     /      |
//   level 1      [ k1 k2 ]   [ ... ]          a full page is saved as soon
//               /   |   |                     as the next key reaches its
//   level 0  [..] [..] [..]  [ ... ]          level; that key moves up and
//                                             carries the full page along
//
// Every page but the rightmost one of each level ends full. After the last
// key the rightmost pages are linked to the page above, and the walk from
// the root down the rightmost children balances each underfull rightmost
// child (fewer than halfPage keys) with its left sibling through the
// separating key, so that no page of the tree is left empty.
#pragma once

#include <cstdint>
#include <vector>

#include "rdd/dbfntx/ntx_page_file.h"
#include "rdd/dbfntx/ntx_sort.h"

namespace cnm::ntx {

class TreeWriter {
 public:
  // `file` is a freshly created file (its first page goes to 1024).
  // A unique writer keeps only the first of equal keys.
  TreeWriter(PageFile* file, bool unique);
  TreeWriter(const TreeWriter&) = delete;
  TreeWriter& operator=(const TreeWriter&) = delete;

  // Places the next key. REQUIRES: keys arrive in order (equal keys in
  // record order). False when a page could not be made or saved (see
  // file->status()).
  bool add(const uint8_t* key, uint32_t recordNumber);
  // Links the rightmost pages, runs the balancing pass and sets the file's
  // rootPage. Pages not saved yet stay changed in the page cache. An empty
  // tree is one page with no key.
  bool finish();

 private:
  // Writes `items` (child, record number, key) into the page in slot order
  // with `rightmost` as its rightmost child, and marks it changed.
  struct Item {
    uint32_t child;
    uint32_t recordNumber;
    const uint8_t* key;
  };
  void rewrite(Page* page, const std::vector<Item>& items, uint32_t rightmost);
  // Balances the rightmost child of `parent` with the child of its last key.
  bool balance(Page* parent);

  PageFile* file_;
  bool unique_;
  uint16_t keySize_;
  uint16_t maxItems_;
  std::vector<PageRef> levels_;  // the page being filled at each level
  std::vector<uint8_t> lastKey_;
  bool haveLastKey_ = false;
};

// The whole page-writing step: every key the finished sorter delivers goes
// into the tree. False on a page failure.
bool writeSortedKeys(KeySorter* sorter, PageFile* file, bool unique);

}  // namespace cnm::ntx
