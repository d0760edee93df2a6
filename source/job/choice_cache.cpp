/*
 * Keeps a count from 1 to 10 for a prefix of 1 to 10 digits. Short prefixes index an array
 * directly; longer ones share a hashed table of packed 32-bit places, made at the first need. A 0
 * from find means no count is known, which can also happen after keep, since a later prefix may
 * take the place.
 */
#include "job/choice_cache.h"

#include <algorithm>
#include <bit>

namespace cnm {
namespace {

// A place holds, from the low bits up, the count, cost, offset and tag. A kept count is at least
// 1, so a used place is never 0.
constexpr uint32_t kCountMask = 0xF;
constexpr unsigned kCostShift = 4;
constexpr uint32_t kCostMask = 0x1F;
constexpr unsigned kOffsetShift = 9;
constexpr uint32_t kOffsetMask = 0x7;
constexpr unsigned kTagShift = 12;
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
  // The length keeps leading zeros apart: "12" gives 194, "012" gives 195.
  return digits * 16 + prefix.size();
}

// The place of a short prefix: the places of shorter prefixes come first.
size_t shortPlace(uint64_t number) {
  size_t length = number % 16, first = 0, span = 10;
  for (size_t l = 1; l < length; ++l, span *= 10) first += span;
  // "12" comes after the ten one-digit places: 10 + 12 = 22.
  return first + number / 16;
}

// One to one on 38 bits: an odd multiplier, then a shift folded in.
uint64_t mix(uint64_t number) {
  uint64_t x = (number * 0x9E3779B97F4A7C15ull) & kNumberMask;
  return x ^ (x >> 19);
}

}  // namespace

ChoiceCache::ChoiceCache() = default;

int ChoiceCache::find(std::string_view prefix) const {
  uint64_t number = prefixNumber(prefix);
  if (number == 0) return 0;
  if (prefix.size() <= kShortDigits) return shortCounts_[shortPlace(number)];
  if (!hashed_) return 0;
  const uint64_t mixed = mix(number);
  const size_t mask = (size_t{1} << kHomeBits) - 1;
  const size_t home = mixed & mask;
  const auto tag = static_cast<uint32_t>(mixed >> kHomeBits);
  for (uint32_t offset = 0; offset < kWindow; ++offset) {
    uint32_t place = hashed_[(home + offset) & mask];
    // keep takes the first free place it meets, so the prefix cannot lie beyond one.
    if (place == 0) return 0;
    // The offset gives back the home place, and home and tag together are the whole mixed number,
    // so a match is exact.
    if (place >> kTagShift == tag && (place >> kOffsetShift & kOffsetMask) == offset)
      return static_cast<int>(place & kCountMask);
  }
  return 0;
}

void ChoiceCache::keep(std::string_view prefix, int count, uint64_t steps) {
  uint64_t number = prefixNumber(prefix);
  if (number == 0 || count < 1 || count > 10) return;
  if (prefix.size() <= kShortDigits) {
    shortCounts_[shortPlace(number)] = static_cast<uint8_t>(count);
    return;
  }
  if (!hashed_) {
    if (!hashedMemory_.allocate(sizeof(uint32_t) << kHomeBits)) return;
    hashed_ = static_cast<uint32_t*>(hashedMemory_.data());
  }
  const uint64_t mixed = mix(number);
  const size_t mask = (size_t{1} << kHomeBits) - 1;
  const size_t home = mixed & mask;
  const auto tag = static_cast<uint32_t>(mixed >> kHomeBits);
  // The cost is the bit width of the steps, at most 31: 1000 steps cost 10.
  const auto cost = static_cast<uint32_t>(std::min<uint64_t>(std::bit_width(steps), kCostMask));
  // This prefix's place, else a free one, else the cheapest count.
  uint32_t chosen = 0;
  uint32_t cheapest = UINT32_MAX;
  for (uint32_t offset = 0; offset < kWindow; ++offset) {
    uint32_t place = hashed_[(home + offset) & mask];
    if (place == 0 || (place >> kTagShift == tag && (place >> kOffsetShift & kOffsetMask) == offset)) {
      chosen = offset;
      break;
    }
    uint32_t placeCost = place >> kCostShift & kCostMask;
    // Among equal costs the nearest to home is replaced, even when the new count is cheaper.
    if (placeCost < cheapest) {
      cheapest = placeCost;
      chosen = offset;
    }
  }
  hashed_[(home + chosen) & mask] =
      tag << kTagShift | chosen << kOffsetShift | cost << kCostShift | static_cast<uint32_t>(count);
}

}  // namespace cnm
