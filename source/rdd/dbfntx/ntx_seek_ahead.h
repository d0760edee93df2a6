// Searches made ahead of the seeks that will ask for them, so that the
// seeks find their outcome in the memo (ntx_search_memo.h).
//
// Why: a seek that misses the memo waits for one page of the tree after
// another, each a fetch from memory, and then for the record it found.
// A caller that knows which values it will seek soon (the job knows the
// next products' codes) names each value some seeks ahead; every call
// moves each search begun before on by one page, whose fetch the previous
// call started. By the time the seek comes, its pages, its memo slot and
// its record have been fetched while other work ran.
//
// What it may do: only what a search does (peek pages, which the page
// file checks as always), and keep outcomes in the memo, under the memo's
// contract. It runs only while the pages come from a view of the file and
// the tree stays in one generation; a search whose tree changed is dropped,
// and a page failure drops the search and leaves the file's status as it
// was: the seek itself meets the failure and reports it.
//
//   ring   kAhead searches, oldest first from next_: each checks the memo
//          (one call), then reads one page per call from the root down
//          until it ends on a key, which the memo then keeps.
//
// Leading parts: a caller that seeks the value's leading parts after a
// miss, longest first while they miss (the job's matching loop), says so.
// When the search misses, every part that no key begins with ends its
// search exactly where the value's ended (each key compares with it as
// with the value), so its outcome is kept at once; whether some key begins
// with a part shows in the two keys beside that place (the keys beginning
// with a part lie together, and the place is among them or beside them).
// The longest part one of the two begins with is the first to hit: its
// search goes on in the same place of the ring. Only for an ascending
// order of text keys whose search ended inside a leaf (both keys on it);
// elsewhere the seeks search themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "rdd/dbfntx/ntx_page_file.h"
#include "rdd/dbfntx/ntx_search_memo.h"
#include "rdd/dbfntx/ntx_seek.h"

namespace cnm::ntx {

class SeekAhead {
 public:
  // Searches at once, one begun per call: each takes a memo check and a
  // call per page of the tree (up to nine pages before a search still
  // under way is given up).
  static constexpr size_t kAhead = 10;
  static constexpr size_t kMaxValue = 28;

  SeekAhead(PageFile* file, SearchMemo* memo, bool descending, bool characterKeys);
  SeekAhead(const SeekAhead&) = delete;
  SeekAhead& operator=(const SeekAhead&) = delete;

  // Moves every search under way on by one step, then begins one for the
  // first match of `value` (`length` bytes, as a seek makes them), and
  // for its leading parts after a miss when `leadingParts` (see above).
  // The record numbers of the searches that ended on a key in this call
  // go to found[0 .. n-1]; gives n.
  size_t expect(const uint8_t* value, size_t length, uint32_t found[kAhead], bool leadingParts = false);

 private:
  struct Search {
    bool active = false;
    bool memoChecked = false;
    bool leadingParts = false;
    uint8_t length = 0;
    uint8_t value[kMaxValue];
    size_t slot = SearchMemo::kNoSlot;  // the value's memo slot
    uint64_t generation = 0;
    std::unique_ptr<TreeCursor> cursor;
  };

  // One step of `s`; true with *recordNumber when it ended on a key.
  bool advance(Search* s, uint32_t* recordNumber);
  // After the miss of `s` (ended on a key inside a leaf): the outcomes of
  // the leading parts that miss too are kept, and `s` goes on with the
  // longest part that hits, if any.
  void followLeadingParts(Search* s, bool statusWasOk);

  PageFile* file_;
  SearchMemo* memo_;
  bool partsFollowable_;  // an ascending order of text keys
  std::array<Search, kAhead> ring_;
  size_t next_ = 0;
};

}  // namespace cnm::ntx
