// The outcome of recent key searches of one order, so that a value sought
// again (many products share a code) costs one cache line instead of a
// descent through the tree.
//
// Contract: search() ends with the cursor exactly where
// TreeCursor::search would leave it (the same key stack, key, record
// number and `found`), and says the same. It answers from the memo only a
// search of the same value, length and direction made while the tree was
// as it is now: any change of the tree (a new generation of the page file:
// a write lock, a dropped cache) makes every entry stale. Anything else
// runs on the cursor and is kept.
//
// The table: direct-mapped by a hash of the value and direction, one
// 64-byte entry per slot (one cache line):
//
//   OFFSET SIZE FIELD
//        0   20 pages         the key stack's page offsets, root first
//       20    4 epoch         the memo's epoch when made; 0: empty
//       24    4 recordNumber  of the key the search ended on
//       28    1 valueLength   L
//       29    1 depth         entries of the key stack
//       30    1 flags         1 findLast, 2 found, 4 ended on a key,
//                             8 made ahead (only counted: SearchCounts)
//       31    5 positions     the key stack's positions
//       36   28 bytes         found: the key (whose first L bytes are the
//                             value); not found: the value, then the key
//                             when the search ended on one
//
// What does not fit is not kept: stacks deeper than five, positions past
// 255, a value and key longer than 28 bytes. The epoch moves on with each
// new generation, so stale entries need no clearing (but once in 2^32).
// The table is sized to the tree at the first search (about eight entries
// per page, 64 to 262,144 entries: at most 16 MB), in memory the system
// gives page by page as entries are written (and in large pages where it
// can); without that memory every search runs on the cursor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/zeroed_memory.h"
#include "rdd/dbfntx/ntx_page_file.h"
#include "rdd/dbfntx/ntx_seek.h"

namespace cnm::ntx {

class SearchMemo {
 public:
  explicit SearchMemo(PageFile* file) : file_(file) {}
  SearchMemo(const SearchMemo&) = delete;
  SearchMemo& operator=(const SearchMemo&) = delete;

  // TreeCursor::search on `cursor` (a cursor of this memo's file),
  // answered from the memo when it can be (see above).
  bool search(TreeCursor* cursor, const uint8_t* value, size_t length, bool findLast, bool* found);

  // For searches made ahead of time (ntx_seek_ahead.h), first matches only.
  // The slot of `value` is worked out once, when its search begins
  // (kNoSlot before the table is made, or for a value too long to keep),
  // and handed to the other calls, which work it out themselves for
  // kNoSlot: prefetchSlot starts fetching it into the processor's cache;
  // answers tells whether the memo answers a search of `value` (and
  // *recordNumber, 0 when it ends on no key); remember keeps the outcome
  // of a search `cursor` made, as search() keeps its own.
  static constexpr size_t kNoSlot = SIZE_MAX;
  size_t slotOf(const uint8_t* value, size_t length) const;
  void prefetchSlot(size_t slot) const;
  bool answers(size_t slot, const uint8_t* value, size_t length, uint32_t* recordNumber);
  void remember(size_t slot, const TreeCursor& cursor, const uint8_t* value, size_t length, bool found);

 private:
  static constexpr size_t kMaxEntries = size_t{1} << 18;  // 16 MB
  static constexpr size_t kMinEntries = 64;
  static constexpr size_t kDepth = 5;
  static constexpr size_t kBytes = 28;
  static constexpr uint8_t kFindLast = 1, kFound = 2, kHasKey = 4, kMadeAhead = 8;
  struct Entry {
    uint32_t pages[kDepth];
    uint32_t epoch;
    uint32_t recordNumber;
    uint8_t valueLength;
    uint8_t depth;
    uint8_t flags;
    uint8_t positions[kDepth];
    uint8_t bytes[kBytes];
  };
  static_assert(sizeof(Entry) == 64);

  // The slot of this search, the table made and the epoch brought up to
  // date first; null when the search cannot be kept.
  Entry* slotFor(const uint8_t* value, size_t length, bool findLast);
  // The same for a first match whose slot may be known already.
  Entry* firstMatchSlot(size_t slot, const uint8_t* value, size_t length);
  // Makes the table on first use and moves the epoch on when the tree
  // changed; false when there is no table.
  bool bringUpToDate();
  size_t slotIndex(const uint8_t* value, size_t length, bool findLast) const;
  bool holds(const Entry& e, const uint8_t* value, size_t length, bool findLast) const;
  void keep(Entry* e, const TreeCursor& cursor, const uint8_t* value, size_t length, bool findLast, bool found,
            bool madeAhead);
  // Where the key lies in an entry's bytes: after the value unless found.
  static size_t keyAt(bool found, size_t length) { return found ? 0 : length; }

  PageFile* file_;
  ZeroedMemory memory_;
  Entry* table_ = nullptr;  // in memory_
  size_t entries_ = 0;
  uint32_t epoch_ = 1;
  uint64_t generation_ = 0;
};

}  // namespace cnm::ntx
