// The top two levels of a tree, flattened for searching: the keys of the
// root and of its children in key order, in one array, each with the path
// a search takes through those two pages when it stops at that key.
//
// Why: every search reads the root and a child of it before the pages
// that differ from search to search. A binary search over the flattened
// keys costs a fraction of those two page reads (each a page looked up,
// checked and searched through its slot table).
// Why not three: a third level flattened too (some 28,000 keys in a
// tree of a million) saved 4 % of the job's instructions, yet the seeks
// of a million spread codes ran 4 % slower: its binary search meets its
// cache misses then and there, where the page it replaces, searched ahead
// of the seek (ntx_seek_ahead.h), was fetched while other work ran.
//
//   keys    the in-order sequence c0 keys, r0, c1 keys, r1, ..., cR keys
//           (ci the root's children, ri its keys), K bytes each
//   heads   each key's first eight bytes as a big-endian number (zeros
//           past a shorter key), which decide most comparisons alone
//   places  one per key and one past the last: where a search stops in
//           the root (position i) and in child ci (position j), and the
//           page below, ci's child j. A search that stops at a key of ci
//           stops at i and at its position j; one that stops at ri stops
//           at i and past ci's keys; past every key, at R and past cR's.
//
// A search stopping at the first key its predicate rejects in each page,
// and the flattened sequence sorted, the first rejected key of the
// sequence gives the same path as the two page searches: so the summary
// is made only of a tree whose two top levels hold keys in order, of
// well-formed branch pages below a branch root.
//
// When: only for a file read through its view and used exclusively (its
// pages change only under our own write lock, which moves the file to a
// new generation), never while a write lock is held (the tree may change
// between the searches made under it), and only once a generation has
// seen kSearchesFirst searches, so that a tree changing between seeks
// does not pay for it.
// Making it reads the pages quietly: a page that fails leaves the file's
// status as it was and no summary (the searches then meet the failure
// themselves), for the rest of the generation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cnm::ntx {

class PageFile;

class TopLevels {
 public:
  static constexpr uint32_t kSearchesFirst = 32;

  // `searchesFirst`: the searches of a generation before the summary is
  // made (at least 1).
  explicit TopLevels(uint32_t searchesFirst = kSearchesFirst) : searchesFirst_(searchesFirst) {}

  // Where a search stops in the root and in the child below it, and the
  // page it reads next.
  struct Place {
    uint32_t child = 0;   // the root's child the search goes into
    uint32_t next = 0;    // that child's child, read next
    uint16_t rootPosition = 0;
    uint16_t childPosition = 0;
  };

  // Counts a search of `file` and, when the summary serves it, gives the
  // place of the first key (the last with findLast) for `value` of
  // `length` bytes, compared as the tree compares (ntx_key_order.h).
  bool find(PageFile* file, const uint8_t* value, size_t length, bool findLast, bool descending,
            bool characterKeys, Place* place);

 private:
  bool build(PageFile* file, bool descending, bool characterKeys);
  // Appends the keys and places of the child page at `offset`, reached at
  // root position `rootPosition`; false when it cannot be had or is not a
  // branch.
  bool addChild(PageFile* file, uint32_t offset, uint16_t rootPosition);

  uint32_t searchesFirst_;
  uint64_t generation_ = 0;
  uint32_t searches_ = 0;
  bool built_ = false;  // tried in this generation
  bool usable_ = false;
  size_t keySize_ = 0;
  bool descending_ = false;
  bool characterKeys_ = false;
  std::vector<uint8_t> keys_;
  std::vector<uint64_t> heads_;
  std::vector<Place> places_;
};

}  // namespace cnm::ntx
