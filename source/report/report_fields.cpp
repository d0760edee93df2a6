#include "report/report_fields.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "frame/date.h"
#include "rtl/csv.h"

namespace cnm {
namespace {

// Digits of a number with at least `width` of them (leading zeros).
char* putZeroFilled(char* out, uint64_t value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || n < width);
  while (n > 0) *out++ = digits[--n];
  return out;
}

char* putRaw(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Whether eight stored characters are the digits of a valid date, as the
// table reads them (anything else is the blank date). Checked as one word: each byte's high half must be 3, and
// stay 3 with 6 added to its low half (no byte carries into the next).
bool storedDateValid(const char* stored) {
  constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ull, kThrees = 0x3030303030303030ull,
                     kSixes = 0x0606060606060606ull;
  uint64_t word;
  std::memcpy(&word, stored, 8);
  if ((word & kHighHalves) != kThrees || ((word + kSixes) & kHighHalves) != kThrees) return false;
  auto digit = [stored](int i) { return stored[i] - '0'; };
  return isValidDate(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3), digit(4) * 10 + digit(5),
                     digit(6) * 10 + digit(7));
}

// A date as YYYY-MM-DD from its eight stored digits, when they form one.
char* putStoredDate(char* out, const char* stored) {
  if (!storedDateValid(stored)) return out;
  std::memcpy(out, stored, 4);
  out[4] = '-';
  std::memcpy(out + 5, stored + 4, 2);
  out[7] = '-';
  std::memcpy(out + 8, stored + 6, 2);
  return out + 10;
}

char* putDayNumber(char* out, int64_t dayNumber) {
  CivilDate d;
  if (!civilDate(dayNumber, &d)) return out;
  out = putZeroFilled(out, static_cast<uint64_t>(d.year), 4);
  *out++ = '-';
  out = putZeroFilled(out, static_cast<uint64_t>(d.month), 2);
  *out++ = '-';
  return putZeroFilled(out, static_cast<uint64_t>(d.day), 2);
}

char* putLogical(char* out, char stored) {
  switch (stored) {
    case 'T': case 't': case 'Y': case 'y': return putRaw(out, "true");
    case 'F': case 'f': case 'N': case 'n': return putRaw(out, "false");
    default: return out;
  }
}

constexpr size_t kNumberRoom = 64;

char* putNumberValue(char* out, const Value& v) {
  if (!v.isDouble()) {
    int64_t n = v.asInt();
    if (n < 0) *out++ = '-';
    return putDigits(out, n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
  }
  char text[kNumberRoom];
  int decimals = v.decimals() > 0 ? v.decimals() : 0;
  int n = decimals > 0 ? std::snprintf(text, sizeof text, "%.*f", decimals, v.asDouble())
                       : std::snprintf(text, sizeof text, "%.15g", v.asDouble());
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return out;  // beyond any field's width
  return putRaw(out, std::string_view(text, static_cast<size_t>(n)));
}

}  // namespace

std::string_view trimmedRight(std::string_view text) {
  // Eight bytes at a time from the end: fields are often mostly padding.
  // In the last word that is not all blanks, its blanks at the end are its
  // highest bytes (little-endian): the leading zero bits of the word
  // against blanks count them.
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  size_t n = text.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + n - 8, 8);
    uint64_t differs = word ^ kBlanks;
    if (differs != 0) return text.substr(0, n - static_cast<size_t>(std::countl_zero(differs) / 8));
    n -= 8;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

char* putDigits(char* out, uint64_t value) {
  // Counted first, then written in place two at a time from the end, from
  // a table of the hundred pairs.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  int count = 1;
  for (uint64_t rest = value; rest >= 10; rest /= 10) ++count;
  char* end = out + count;
  char* p = end;
  while (value >= 100) {
    p -= 2;
    std::memcpy(p, kPairs + (value % 100) * 2, 2);
    value /= 100;
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + value * 2, 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return end;
}

char* putText(char* out, std::string_view bytes, CodePage page) {
  return putCsvText(out, trimmedRight(bytes), page);
}

bool fieldTextNeedsValue(const FieldInfo& field) {
  return field.kind == FieldKind::kMemo || field.kind == FieldKind::kInteger || field.kind == FieldKind::kDouble ||
         (field.kind == FieldKind::kDate && field.length != 8);
}

size_t fieldTextRoom(const FieldInfo& field, const Value& value) {
  switch (field.kind) {
    case FieldKind::kCharacter:
    case FieldKind::kNumeric: return csvTextRoom(field.length);
    case FieldKind::kMemo: return value.isText() ? csvTextRoom(value.str().size()) : 0;
    case FieldKind::kDate:
    case FieldKind::kLogical: return 10;
    case FieldKind::kInteger:
    case FieldKind::kDouble: return kNumberRoom;
  }
  return 0;
}

char* putOtherFieldText(char* out, const FieldInfo& field, std::string_view record, const Value& value,
                        CodePage page) {
  std::string_view stored = record.substr(field.offset, field.length);
  switch (field.kind) {
    case FieldKind::kCharacter:
    case FieldKind::kNumeric: return putFieldText(out, field, record, value, page);
    case FieldKind::kLogical: return stored.empty() ? out : putLogical(out, stored[0]);
    case FieldKind::kDate:
      if (field.length == 8) return putStoredDate(out, stored.data());
      return value.isDate() ? putDayNumber(out, value.dayNumber()) : out;
    case FieldKind::kMemo: return value.isText() ? putText(out, value.str(), page) : out;
    case FieldKind::kInteger:
    case FieldKind::kDouble: return value.isNumber() ? putNumberValue(out, value) : out;
  }
  return out;
}

}  // namespace cnm
