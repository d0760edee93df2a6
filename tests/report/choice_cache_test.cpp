// The cache of choice counts: a count kept is found again by its prefix and
// no other; short prefixes each have a place of their own; among the long
// ones, the count that was cheapest to make gives way first.
#include "report/choice_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace cnm {
namespace {

std::string digits(uint64_t n, size_t length) {
  std::string s = std::to_string(n);
  return std::string(length - s.size(), '0') + s;
}

TEST(ChoiceCacheTest, AKeptCountIsFoundByItsPrefixOnly) {
  ChoiceCache cache;
  EXPECT_EQ(cache.find("0111110"), 0);
  cache.keep("0111110", 3, 5);
  cache.keep("01", 10, 1000);
  cache.keep("1", 1, 1);
  EXPECT_EQ(cache.find("0111110"), 3);
  EXPECT_EQ(cache.find("01"), 10);
  EXPECT_EQ(cache.find("1"), 1);
  // The same digits with leading zeros or of another length are other
  // prefixes.
  for (const char* other : {"111110", "00111110", "01111100", "0", "001", "10"}) EXPECT_EQ(cache.find(other), 0) << other;
  cache.keep("0111110", 4, 5);  // kept again: the new count
  EXPECT_EQ(cache.find("0111110"), 4);
}

TEST(ChoiceCacheTest, WhatIsNoPrefixOfDigitsIsNeverKept) {
  ChoiceCache cache;
  for (const char* wrong : {"", "12a", "12 ", "12345678901"}) {
    cache.keep(wrong, 2, 1);
    EXPECT_EQ(cache.find(wrong), 0) << wrong;
  }
  cache.keep("123", 0, 1);
  cache.keep("1234567", 11, 1);
  EXPECT_EQ(cache.find("123"), 0);
  EXPECT_EQ(cache.find("1234567"), 0);
}

TEST(ChoiceCacheTest, EveryShortPrefixKeepsItsPlace) {
  ChoiceCache cache;
  for (size_t length = 1; length <= 4; ++length)
    for (uint64_t n = 0; n < 10000 && std::to_string(n).size() <= length; n += 7) cache.keep(digits(n, length), 1 + n % 10, 1);
  for (size_t length = 1; length <= 4; ++length)
    for (uint64_t n = 0; n < 10000 && std::to_string(n).size() <= length; n += 7)
      ASSERT_EQ(cache.find(digits(n, length)), static_cast<int>(1 + n % 10)) << digits(n, length);
}

TEST(ChoiceCacheTest, TheCheapestCountGivesWayFirst) {
  ChoiceCache cache;
  // Far more long prefixes than places: the one walk that cost a million
  // steps must survive all of them, the cheap ones need not.
  cache.keep("1234567890", 2, 1000000);
  int kept = 0;
  for (uint64_t n = 0; n < 2000000; ++n) cache.keep(digits(n * 7919 % 10000000000ull, 10), 1 + n % 10, 1);
  EXPECT_EQ(cache.find("1234567890"), 2);
  for (uint64_t n = 1999000; n < 2000000; ++n) kept += cache.find(digits(n * 7919 % 10000000000ull, 10)) != 0;
  EXPECT_GT(kept, 900);  // the latest are mostly there
}

TEST(ChoiceCacheTest, ManyLongPrefixesAreTold) {
  ChoiceCache cache;
  // As many as the table has places, of every length from 5 to 10.
  for (uint64_t n = 0; n < 100000; ++n) cache.keep(digits(n * 104729 % 100000, 5 + n % 6), 1 + n % 10, 1);
  int wrong = 0;
  for (uint64_t n = 0; n < 100000; ++n) {
    int found = cache.find(digits(n * 104729 % 100000, 5 + n % 6));
    wrong += found != 0 && found != static_cast<int>(1 + n % 10);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace cnm
