// Key bytes of values (see ntx_key_bytes.h).
#include "rdd/dbfntx/ntx_key_bytes.h"

#include <algorithm>
#include <cstring>

#include "frame/date.h"
#include "frame/numtext.h"

namespace cnm::ntx {

KeyType keyTypeOf(const Value& value) {
  switch (value.type()) {
    case Type::kCharacter: return KeyType::kCharacter;
    case Type::kNumber: return KeyType::kNumeric;
    case Type::kDate: return KeyType::kDate;
    case Type::kLogical: return KeyType::kLogical;
    default: return KeyType::kNone;
  }
}

namespace {

void numericKey(const Value& value, size_t keySize, int decimals, std::string* out) {
  numericText(value, static_cast<int>(keySize), decimals, out);
  // A negative value whose text shows no minus sign keeps its plain digits, so it is keyed like a
  // positive one.
  bool negative = value.asDouble() < 0 && out->find('-') != std::string::npos;
  for (char& c : *out) {
    if (c == ' ' || (negative && c == '-')) c = '0';
  }
  // Runs after the zero filling, so leading zeros are mapped too. In width 3, -5 becomes "005",
  // then bytes 2C 2C 27, and -12 becomes 2C 2B 2A, which sorts earlier. Mapped digits lie in
  // 23..2C, below "0" (30).
  if (negative)
    for (char& c : *out)
      if (c >= '0' && c <= '9') c = static_cast<char>(0x5C - c);
}

void dateKey(const Value& value, std::string* out) {
  char digits[8];
  dateDigits(value.dayNumber(), digits);
  out->assign(digits, sizeof digits);
}

}  // namespace

bool keyBytes(const Value& value, size_t keySize, int decimals, std::string* out) {
  switch (keyTypeOf(value)) {
    case KeyType::kCharacter: {
      // Cut or padded in place: a buffer used for key after key keeps its
      // size.
      const std::string& text = value.str();
      const size_t n = std::min(text.size(), keySize);
      // The buffer may still hold the previous key, so the copy and the fill together must
      // overwrite all keySize bytes.
      out->resize(keySize);
      std::memcpy(out->data(), text.data(), n);
      std::memset(out->data() + n, ' ', keySize - n);
      return true;
    }
    case KeyType::kNumeric: numericKey(value, keySize, decimals, out); break;
    case KeyType::kDate: dateKey(value, out); break;
    case KeyType::kLogical: out->assign(1, value.asLogical() ? 'T' : 'F'); break;
    case KeyType::kNone: return false;
  }
  // Brings the other kinds to the key length: an eight-digit date gains two spaces at length 10.
  out->resize(keySize, ' ');
  return true;
}

// "AB" against a 10-byte key gives ten bytes but a length of 2, so it can match as a prefix. On
// false, the length is not set.
bool searchBytes(const Value& value, size_t keySize, int decimals, std::string* out, size_t* length) {
  if (!keyBytes(value, keySize, decimals, out)) return false;
  *length = value.isText() && value.str().size() < keySize ? value.str().size() : keySize;
  return true;
}

}  // namespace cnm::ntx
