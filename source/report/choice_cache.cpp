/*
 * Maps a digit prefix to a small count through two stores: a byte array indexed directly for one
 * to four digits, and a bucketed table for five to ten. Lookup and storing both start from
 * prefixNumber, where 0 means the prefix is not cacheable. The bucketed table is allocated by the
 * first long prefix kept; until then, or when allocation fails, find gives 0 for long prefixes and
 * the caller has to count again.
 */
#include "report/choice_cache.h"

#include <algorithm>
#include <bit>

namespace cnm {
namespace {

constexpr uint32_t kCountMask = 0xF;
constexpr unsigned kCostShift = 4;
constexpr uint32_t kCostMask = 0xF;
constexpr unsigned kTagShift = 8;
constexpr unsigned kNumberBits = 38;
constexpr uint64_t kNumberMask = (uint64_t{1} << kNumberBits) - 1;

// The prefix as a number (digits * 16 + length); 0 when it is not 1 to 10
// digits.
uint64_t prefixNumber(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > 10) return 0;
  uint64_t digits = 0;
  for (char c : prefix) {
    if (c < '0' || c > '9') return 0;
    digits = digits * 10 + static_cast<uint64_t>(c - '0');
  }
  return digits * 16 + prefix.size();
}

// The place of a short prefix: the places of shorter prefixes come first.
size_t shortPlace(uint64_t number) {
  // "12" is numbered 12 * 16 + 2 = 194: ten places precede the two-digit prefixes, so it gets 10 +
  // 12 = 22. "012" gets 110 + 12 = 122, so leading zeros stay distinct.
  size_t length = number % 16, first = 0, span = 10;
  for (size_t l = 1; l < length; ++l, span *= 10) first += span;
  return first + number / 16;
}

// One to one on 38 bits: an odd multiplier, then a shift folded in.
uint64_t mix(uint64_t number) {
  uint64_t x = (number * 0x9E3779B97F4A7C15ull) & kNumberMask;
  return x ^ (x >> 19);
}

}  // namespace

ChoiceCache::ChoiceCache() = default;

size_t ChoiceCache::bucketAt(uint64_t number, uint32_t* tag) {
  const uint64_t mixed = mix(number);
  *tag = static_cast<uint32_t>(mixed >> kBucketBits);
  return (mixed & ((size_t{1} << kBucketBits) - 1)) * kBucketPlaces;
}

void ChoiceCache::prefetch(std::string_view prefix) const {
  if (!hashed_ || prefix.size() <= kShortDigits) return;
  uint64_t number = prefixNumber(prefix);
  uint32_t tag = 0;
  if (number != 0) __builtin_prefetch(hashed_ + bucketAt(number, &tag));
}

int ChoiceCache::find(std::string_view prefix) const {
  uint64_t number = prefixNumber(prefix);
  if (number == 0) return 0;
  if (prefix.size() <= kShortDigits) return shortCounts_[shortPlace(number)];
  if (!hashed_) return 0;
  uint32_t tag = 0;
  const uint32_t* bucket = hashed_ + bucketAt(number, &tag);
  for (size_t i = 0; i < kBucketPlaces; ++i) {
    uint32_t place = bucket[i];
    // Places of a bucket fill from the front and are never emptied, so a free one ends the search.
    if (place == 0) return 0;
    if (place >> kTagShift == tag) return static_cast<int>(place & kCountMask);
  }
  return 0;
}

void ChoiceCache::keep(std::string_view prefix, int count, uint64_t steps) {
  uint64_t number = prefixNumber(prefix);
  // The count has to fit its four bits and must not be 0, which both stores read as nothing kept.
  if (number == 0 || count < 1 || count > 10) return;
  if (prefix.size() <= kShortDigits) {
    shortCounts_[shortPlace(number)] = static_cast<uint8_t>(count);
    return;
  }
  if (!hashed_) {
    // After a failed allocation hashed_ stays null, and the next long prefix kept tries again.
    if (!hashedMemory_.allocate(sizeof(uint32_t) * kBucketPlaces << kBucketBits)) return;
    hashed_ = static_cast<uint32_t*>(hashedMemory_.data());
  }
  uint32_t tag = 0;
  uint32_t* bucket = hashed_ + bucketAt(number, &tag);
  const auto cost = static_cast<uint32_t>(std::min<uint64_t>(std::bit_width(steps), kCostMask));
  // This prefix's place, else a free one, else the cheapest count.
  size_t chosen = 0;
  uint32_t cheapest = UINT32_MAX;
  for (size_t i = 0; i < kBucketPlaces; ++i) {
    uint32_t place = bucket[i];
    if (place == 0 || place >> kTagShift == tag) {
      chosen = i;
      break;
    }
    uint32_t placeCost = place >> kCostShift & kCostMask;
    if (placeCost < cheapest) {
      cheapest = placeCost;
      chosen = i;
    }
  }
  // A count of 3 from 20 steps has cost 5, so the low byte is 0x53. The count, at least 1, keeps a
  // taken place from reading as free even when tag and cost are 0.
  bucket[chosen] = tag << kTagShift | cost << kCostShift | static_cast<uint32_t>(count);
}

}  // namespace cnm
