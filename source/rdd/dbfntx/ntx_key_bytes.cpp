// Key bytes of values (see ntx_key_bytes.h).
#include "rdd/dbfntx/ntx_key_bytes.h"

#include <cstdio>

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

void civilFromDayNumber(int64_t dayNumber, int* year, int* month, int* day) {
  // Julian day number to the Gregorian calendar.
  int64_t a = dayNumber + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  *day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  *month = static_cast<int>(m + 3 - 12 * (m / 10));
  *year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

namespace {

void numericKey(const Value& value, size_t keySize, int decimals, std::string* out) {
  numericText(value, static_cast<int>(keySize), decimals, out);
  bool negative = value.asDouble() < 0 && out->find('-') != std::string::npos;
  for (char& c : *out) {
    if (c == ' ' || (negative && c == '-')) c = '0';
  }
  if (negative)
    for (char& c : *out)
      if (c >= '0' && c <= '9') c = static_cast<char>(0x5C - c);
}

void dateKey(const Value& value, std::string* out) {
  if (value.dayNumber() <= 0) {
    out->assign(8, ' ');
    return;
  }
  int y = 0;
  int m = 0;
  int d = 0;
  civilFromDayNumber(value.dayNumber(), &y, &m, &d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", y % 10000, m, d);
  out->assign(text, 8);
}

}  // namespace

bool keyBytes(const Value& value, size_t keySize, int decimals, std::string* out) {
  switch (keyTypeOf(value)) {
    case KeyType::kCharacter: *out = value.str(); break;
    case KeyType::kNumeric: numericKey(value, keySize, decimals, out); break;
    case KeyType::kDate: dateKey(value, out); break;
    case KeyType::kLogical: out->assign(1, value.asLogical() ? 'T' : 'F'); break;
    case KeyType::kNone: return false;
  }
  out->resize(keySize, ' ');
  return true;
}

bool searchBytes(const Value& value, size_t keySize, int decimals, std::string* out, size_t* length) {
  if (!keyBytes(value, keySize, decimals, out)) return false;
  *length = value.isText() && value.str().size() < keySize ? value.str().size() : keySize;
  return true;
}

}  // namespace cnm::ntx
