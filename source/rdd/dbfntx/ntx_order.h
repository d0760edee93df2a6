// One order of a work area: its key expression, its key type and length,
// its index file with the page cache, and its position in key order.
//
// Key bytes by key type (K is the key length):
//
//   character  the value's bytes, padded with spaces to K or cut to K
//   numeric    the number's text in K characters with the key decimals,
//              leading spaces turned into "0"; for a negative number the
//              sign becomes "0" too and every digit c becomes 0x5C - c, so
//              that negative keys sort first and larger magnitudes earlier
//   date       eight digits: year, month, day (eight spaces when empty)
//   logical    "T" or "F"
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "expr/expr.h"
#include "frame/value.h"
#include "rdd/dbfntx/ntx_keys.h"
#include "rdd/dbfntx/ntx_page.h"
#include "rdd/dbfntx/ntx_seek.h"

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

// Year, month and day of a day number (Julian day).
void civilFromDayNumber(int64_t dayNumber, int* year, int* month, int* day);

struct Order {
  std::string name;  // upper case
  bool nameGiven = false;
  std::string keyText;
  std::shared_ptr<const CompiledExpression> key;  // compiled key, or null
  Value keyBlock;                                 // the caller's block when the text did not compile
  std::string forText;
  std::shared_ptr<const CompiledExpression> forCondition;  // or null
  KeyType keyType = KeyType::kNone;
  uint16_t keySize = 0;
  uint16_t keyDecimals = 0;
  bool unique = false;
  bool descending = false;  // as stored
  bool custom = false;
  std::unique_ptr<PageFile> file;
  std::unique_ptr<TreeCursor> cursor;
  // The cursor stands on the key of the table's current record (cleared
  // by any change of the tree or a movement outside the order).
  bool positionValid = false;
  // Remembered at beginChange for key maintenance.
  bool remembered = false;
  std::string rememberedKey;
  bool rememberedFor = true;

  TreeShape shape() const {
    TreeShape s;
    s.descending = descending;
    s.characterKeys = keyType == KeyType::kCharacter;
    s.unique = unique;
    return s;
  }
  // Makes the cursor for the file set up.
  void startCursor() {
    cursor = std::make_unique<TreeCursor>(file.get(), descending, keyType == KeyType::kCharacter, true);
  }
};

}  // namespace cnm::ntx
