// Key search and in-order stepping over the B-tree of an NTX file. Every
// page is asked of the page file (PageFile::peek, a sight checked after
// it is read), which alone knows whether the cache or the view answered; a
// seek that comes again may be answered by the memo beside the cursor
// (ntx_search_memo.h) without reaching it.
//
// The cursor keeps a key stack: one (page, position) entry per level from
// the root down. Below the top, an entry says which child the path went
// into; the top entry locates the current key (in a leaf, or in a branch
// page when stepping came back up to it).
//
// Key comparison: the stored key (K bytes) against a search value of
// length L (at most K) compares the first L bytes as unsigned bytes. For a
// character order equal leading bytes are equal; for other key types a
// shorter value sorts before the keys it is a prefix of. A descending
// order reverses the outcome.
//
// After a search for the first match (findLast false) the current key is
// the first key in order whose first L bytes are equal to or greater than
// the value, and `found` tells whether they are equal:
//
//   keys "12    3", "123   7"     value "1"   -> key 1, found
//                                 value "124" -> none, not found, pastLast
//                                 value "122" -> key 2, not found
//
// A search for the last match ends on the last key whose first L bytes are
// equal to or less than the value.
#pragma once

#include <cstdint>
#include <vector>

#include "rdd/dbfntx/ntx_page_file.h"

namespace cnm::ntx {

struct StackEntry {
  uint32_t page = 0;
  uint16_t position = 0;
};

class TreeCursor {
 public:
  TreeCursor(PageFile* file, bool descending, bool characterKeys);

  // Every operation returns false on a page failure (see the file status)
  // and then leaves the cursor on no key, with an empty stack: a failed
  // step never leaves a position behind for the next one to build on.
  //
  // Runs the key search from the root. `value` holds at least `length`
  // bytes (length <= K).
  bool search(const uint8_t* value, size_t length, bool findLast, bool* found);
  // First / last key in order; none on an empty tree.
  bool first();
  bool last();
  // The next / previous key in order; none (with the position flags set)
  // past either end, or when the cursor stands on no key. Steps in one
  // direction since the cursor was last placed (search, first, last) that
  // outnumber the keys the file's pages can hold mean pages shared within
  // the tree: corruption, so that no walk runs longer than the file allows.
  bool next();
  bool previous();
  // Positions on the key with exactly these K bytes and this record
  // number; *found false when the tree does not hold it. Steps over equal
  // keys as next() does, with its bound.
  bool locate(const uint8_t* key, uint32_t recordNumber, bool* found);

  bool hasKey() const { return hasKey_; }
  const uint8_t* key() const { return key_.data(); }
  uint32_t recordNumber() const { return recordNumber_; }
  // Set together whenever a search or step ends on no key.
  bool beforeFirst() const { return !hasKey_; }
  bool pastLast() const { return !hasKey_; }
  void clear();

  // Comparison of a stored key with a value of `length` bytes, in tree order.
  int compare(const uint8_t* key, const uint8_t* value, size_t length) const;

  const std::vector<StackEntry>& stack() const { return stack_; }
  PageFile* file() const { return file_; }
  size_t keySize() const { return keySize_; }

  // The search made a page at a time (a look-ahead spreads it over time,
  // so that the page it asks for next arrives meanwhile): beginSearch()
  // (which may place the cursor below the root at once, from the file's
  // top levels: ntx_top_levels.h), then searchStep() with the same value
  // until it says kDone (the cursor then stands where
  // search() leaves it, *found set) or kFailed (as a failed search leaves
  // it). nextPage() is the page the next step reads.
  enum class Step { kMore, kDone, kFailed };
  void beginSearch(const uint8_t* value, size_t length, bool findLast);
  Step searchStep(const uint8_t* value, size_t length, bool findLast, bool* found);
  uint32_t nextPage() const { return nextPage_; }

  // Puts the cursor where a search left it before (a search remembered,
  // ntx_search_memo.h): the key stack `path`, and the key and record
  // number when it stood on a key. Reads no page.
  void restore(const StackEntry* path, size_t depth, const uint8_t* key, uint32_t recordNumber);

 private:
  // Follows first (leftmost) or last (rightmost) children from `offset`
  // down to a leaf, pushing entries; the leaf entry is the gap before its
  // first key or after its last.
  bool descend(uint32_t offset, bool rightmost);
  // From the top entry taken as a gap at its position: on to the first key
  // at or after it, or back to the last key before it.
  bool settleForward();
  bool settleBackward();
  bool takeCurrent();
  bool push(uint32_t offset, uint16_t position);
  bool stepForward();
  bool stepBackward();
  // Counts one step of a walk in `direction` (+1 or -1); false (corruption)
  // past the file's key capacity.
  bool countStep(int direction);
  // Clears the cursor and gives false: the end of every failed operation.
  bool failed();
  // The search itself, from the root.
  bool searchTree(const uint8_t* value, size_t length, bool findLast, bool* found);

  PageFile* file_;
  bool descending_;
  bool characterKeys_;
  size_t keySize_;
  std::vector<StackEntry> stack_;
  std::vector<uint8_t> key_;
  uint32_t recordNumber_ = 0;
  bool hasKey_ = false;
  uint32_t nextPage_ = 0;  // of a search made a page at a time
  // The walk since the cursor was last placed: its direction, its steps,
  // and the key capacity of the file when last asked (asked again only
  // when the steps pass it, since the file may have grown).
  int walkDirection_ = 0;
  uint64_t walkSteps_ = 0;
  uint64_t walkLimit_ = 0;
};

// Deepest tree the cursor follows; a deeper path means a cycle of pages.
inline constexpr size_t kMaxDepth = 64;

}  // namespace cnm::ntx
