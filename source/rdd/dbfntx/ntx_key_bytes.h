// Key bytes of values: the bytes a value gives as a key of an order.
//
// Key bytes by key type (K is the key length):
//
//   character  the value's bytes, padded with spaces to K or cut to K
//   numeric    the number's text in K characters with the key decimals,
//              leading spaces turned into "0"; for a negative number the
//              sign becomes "0" too and every digit c becomes 0x5C - c, so
//              that negative keys sort first and larger magnitudes earlier
//   date       eight digits: year, month, day (eight spaces when empty or
//              outside the years 1 to 9999)
//   logical    "T" or "F"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/value.h"

namespace cnm::ntx {

enum class KeyType { kCharacter, kNumeric, kDate, kLogical, kNone };

// The key type a value gives: character for text and memo, numeric, date,
// logical; kNone for anything else.
KeyType keyTypeOf(const Value& value);

// The key bytes of a value for a key of `keySize` bytes with `decimals`.
// False for a value of no key kind.
bool keyBytes(const Value& value, size_t keySize, int decimals, std::string* out);

// A seek's search value: a text shorter than K is padded with spaces and
// searched over its own length; anything else is the K key bytes of the
// value's own type, searched over K. False for a value of no key kind.
bool searchBytes(const Value& value, size_t keySize, int decimals, std::string* out, size_t* length);

}  // namespace cnm::ntx
