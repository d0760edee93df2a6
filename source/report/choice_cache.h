// The choice counts of the match report, kept by matched prefix, so that a
// prefix many products share is walked once (choice_count.h).
//
// Prefixes of one to four digits (at most 11,110 of them) each have a place
// of their own and are never dropped: their runs of correspondence rows are
// the long ones, up to the whole table for a single digit. Longer prefixes
// share a hashed table of 524,288 places of 4 bytes (2 MB, taken from the
// system as places are first written), twice as many as the seek memo of
// the index keeps searches: where codes are many (half as many as the
// correspondence rows) a prefix sought again is still mostly found here,
// and most prefixes are walked once. The places come in buckets of 16, one
// cache line each: a prefix is looked for in its home bucket only, and when
// all 16 places are taken the count that was cheapest to make (the shortest
// walk) gives way.
//
// A prefix is numbered (its digits times 16, plus its length: under 2^38),
// and the number is mixed by a one-to-one function of 38 bits; the low 15
// bits of the mix are the home bucket, the high 23 bits its tag, so that
// bucket and tag name the prefix exactly. A place, 32 bits:
//
//   bits  0..3   the count, 1..10 (0: the place is free)
//   bits  4..7   the walk's cost: the bit length of its step count, at
//                most 15
//   bits  8..31  the tag
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/zeroed_memory.h"

namespace cnm {

class ChoiceCache {
 public:
  ChoiceCache();
  ChoiceCache(const ChoiceCache&) = delete;
  ChoiceCache& operator=(const ChoiceCache&) = delete;

  // The count kept for `prefix`, 0 when none is. A prefix that is not 1 to
  // 10 digits is never kept.
  int find(std::string_view prefix) const;
  // Keeps `count` (1..10) for `prefix`; `steps` is the walk it took.
  void keep(std::string_view prefix, int count, uint64_t steps);
  // Starts fetching the place find(prefix) will look at: called a while
  // before, it hides the memory's latency (the table is larger than the
  // processor's caches). Changes nothing.
  void prefetch(std::string_view prefix) const;

 private:
  // Where the home bucket of a long prefix's number begins among the
  // hashed places, and its tag.
  static size_t bucketAt(uint64_t number, uint32_t* tag);

  static constexpr int kShortDigits = 4;
  static constexpr size_t kShortPlaces = 10 + 100 + 1000 + 10000;
  static constexpr unsigned kBucketBits = 15;
  static constexpr size_t kBucketPlaces = 16;

  uint8_t shortCounts_[kShortPlaces] = {};
  ZeroedMemory hashedMemory_;  // taken at the first long prefix kept; 64-byte aligned
  uint32_t* hashed_ = nullptr;
};

}  // namespace cnm
