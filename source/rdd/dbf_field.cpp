// DBF: field values. The conversion between a field's bytes in the record
// buffer and a field value, in both directions, and the blank record.
//
//   kind       stored as                                   read as
//   character  bytes, left-aligned, space-padded           text, full length
//   numeric    numeric text form, right-aligned            number (see below)
//   date       8: YYYYMMDD (spaces: empty); 3: day number   date
//   logical    "T" / "F"                                   T t Y y true
//   integer    signed little-endian, 1/2/3/4/8 bytes        number
//   double     IEEE 754, 8 bytes little-endian              number
//   memo       block number (the memo layer converts it)    -
#include <cmath>
#include <cstring>

#include "frame/date.h"
#include "frame/numtext.h"
#include "rdd/coding.h"
#include "rdd/dbf1.h"
#include "rdd/dbf_field.h"
#include "rdd/dbf_format.h"
#include "rdd/engine_codes.h"

namespace cnm {
namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int64_t signedLE(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1: return static_cast<int8_t>(p[0]);
    case 2: return static_cast<int16_t>(getLE16(p));
    case 3: {
      uint32_t v = getLE24(p);
      return (v & 0x800000u) ? static_cast<int64_t>(v) - 0x1000000 : static_cast<int64_t>(v);
    }
    case 4: return static_cast<int32_t>(getLE32(p));
    default: return static_cast<int64_t>(getLE64(p));
  }
}

int integerWidth(int bytes) {
  switch (bytes) {
    case 1: return 4;
    case 2: return 6;
    case 8: return 20;
    default: return 10;
  }
}

double doubleLE(const uint8_t* p) {
  uint64_t bits = getLE64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace

FieldNumber parseFieldNumber(const char* text, size_t length) {
  FieldNumber out;
  size_t i = 0;
  while (i < length && isWhite(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  double realMagnitude = 0;
  bool overflow = false;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + digit;
    realMagnitude = realMagnitude * 10 + digit;
  }
  if (i < length && text[i] == '.') {
    ++i;
    uint64_t fraction = 0;
    double scale = 1;
    for (int kept = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (kept < 18) {  // later digits are below what a double holds
        fraction = fraction * 10 + static_cast<unsigned>(text[i] - '0');
        scale *= 10;
        ++kept;
      }
    }
    double whole = overflow ? realMagnitude : static_cast<double>(magnitude);
    double value = whole + static_cast<double>(fraction) / scale;
    out.isDouble = true;
    out.real = negative ? -value : value;
    return out;
  }
  constexpr uint64_t kInt64Max = static_cast<uint64_t>(INT64_MAX);
  if (!overflow && (magnitude <= kInt64Max || (negative && magnitude == kInt64Max + 1))) {
    out.integer = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return out;
  }
  out.isDouble = true;
  out.real = negative ? -realMagnitude : realMagnitude;
  return out;
}

int integerBytesNeeded(int64_t v) {
  if (v >= -128 && v <= 127) return 1;
  if (v >= -32768 && v <= 32767) return 2;
  if (v >= -8388608 && v <= 8388607) return 3;
  if (v >= INT32_MIN && v <= INT32_MAX) return 4;
  return 8;
}

void DBF::fillBlankRecord(uint8_t* out) const {
  std::memset(out, ' ', recordLength_);
  for (const FieldInfo& f : fieldList()) {
    bool zeros = f.kind == FieldKind::kInteger || f.kind == FieldKind::kDouble ||
                 (f.kind == FieldKind::kDate && f.length == 3) || (f.kind == FieldKind::kMemo && f.length == 4);
    if (zeros) std::memset(out + f.offset, 0, f.length);
  }
}

// ---- Reading ------------------------------------------------------------------------------

// A record not loaded yet, in a view of the file, is not loaded for one
// field: its bytes alone are copied (a seek reads one field of a record
// found at random). Elsewhere the record is loaded whole, once for all its
// fields.
bool DBF::readsFieldAlone(const FieldInfo& f) const {
  return !bufferValid_ && records_.mapped() && f.length != 0 && !eof() && currentRecord_ <= recordCount_;
}

const uint8_t* DBF::fieldWhereItLies(const FieldInfo& f) {
  if (!readsFieldAlone(f)) {
    if (!ensureBuffer()) return nullptr;
    return recordBuffer_.data() + f.offset;
  }
  if (fieldBuffer_.size() < f.length) fieldBuffer_.resize(f.length);
  RecordFailure failure;
  if (!records_.readPart(currentRecord_, f.offset, f.length, fieldBuffer_.data(), &failure)) {
    recordFailure(failure);
    return nullptr;
  }
  return fieldBuffer_.data();
}

bool DBF::peekField(uint32_t n, uint16_t position, std::string_view* bytes) const {
  if (n < 1 || n > recordCount_ || position < 1 || position > fieldList().size()) return false;
  const uint8_t* record = records_.inView(n);
  if (!record) return false;
  const FieldInfo& f = fieldList()[position - 1];
  *bytes = std::string_view(reinterpret_cast<const char*>(record) + f.offset, f.length);
  return true;
}

void DBF::prefetchField(uint32_t n, uint16_t position) const {
  std::string_view bytes;
  if (peekField(n, position, &bytes)) prefetchBytes(bytes.data(), bytes.size());
}

bool DBF::readField(uint16_t position, Value* value) {
  if (position < 1 || position > fieldList().size()) return false;
  const FieldInfo& f = fieldList()[position - 1];
  if (f.kind == FieldKind::kCharacter && readsFieldAlone(f)) {
    // Straight from where the bytes lie into the value's text.
    RecordFailure failure;
    auto take = [&](const uint8_t* bytes) { value->setText(reinterpret_cast<const char*>(bytes), f.length); };
    return records_.takePart(currentRecord_, f.offset, f.length, &fieldBuffer_, &failure, take) ||
           recordFailure(failure);
  }
  const uint8_t* p = fieldWhereItLies(f);
  if (!p) return false;
  const char* text = reinterpret_cast<const char*>(p);
  switch (f.kind) {
    case FieldKind::kCharacter:
      // Reuse the text buffer of a value read before (no allocation per read).
      value->setText(text, f.length);
      return true;
    case FieldKind::kNumeric: {
      FieldNumber n = parseFieldNumber(text, f.length);
      double real = n.isDouble ? n.real : static_cast<double>(n.integer);
      if (f.decimals > 0) {
        int width = f.length - f.decimals - 1;
        *value = Value::real(real, width < 0 ? 0 : width, f.decimals);
      } else if (f.length <= 9) {
        *value = n.isDouble ? Value::real(n.real, f.length, 0) : Value::integer(n.integer, f.length);
      } else {
        *value = Value::real(real, f.length, 0);
      }
      return true;
    }
    case FieldKind::kDate:
      *value = Value::date(f.length == 3 ? static_cast<int64_t>(getLE24(p)) : dayNumberFromDigits(text));
      return true;
    case FieldKind::kLogical:
      *value = Value::logical(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
      return true;
    case FieldKind::kInteger:
      *value = Value::integer(signedLE(p, f.length), integerWidth(f.length));
      return true;
    case FieldKind::kDouble:
      *value = Value::real(doubleLE(p), f.decimals > 0 ? 20 - (f.decimals + 1) : 20, f.decimals);
      return true;
    case FieldKind::kMemo:
      break;
  }
  raise(gen::kDataType, sub::kDataType, 0);
  return false;
}

// ---- Writing ------------------------------------------------------------------------------

bool DBF::writeField(uint16_t position, const Value& value) {
  if (position < 1 || position > fieldList().size()) return false;
  if (!ensureBuffer()) return false;
  if (!onRecord_) return true;  // the empty position takes no values
  if (!recordChanged_ && !beginChange()) return false;
  bool converted = false;
  storeValue(fieldList()[position - 1], value, &converted);
  // The flag byte takes its plain form after a successful conversion.
  if (converted) recordBuffer_[0] = deletedFlag_ ? dbf::kDeletedFlag : dbf::kLiveFlag;
  return true;
}

bool DBF::storeValue(const FieldInfo& f, const Value& value, bool* converted) {
  uint8_t* p = recordBuffer_.data() + f.offset;
  *converted = false;
  bool typeOk = false;
  bool widthOk = true;
  switch (f.kind) {
    case FieldKind::kCharacter:
      if (value.isText()) {
        typeOk = true;
        size_t n = value.str().size() < f.length ? value.str().size() : f.length;
        std::memcpy(p, value.str().data(), n);
        if (n < f.length) std::memset(p + n, ' ', f.length - n);
      }
      break;
    case FieldKind::kNumeric:
      if (value.isNumber()) {
        typeOk = true;
        widthOk = numericText(value, f.length, f.decimals, &numberText_);
        if (numberText_.size() != f.length) {
          numberText_.assign(f.length, '*');
          widthOk = false;
        }
        std::memcpy(p, numberText_.data(), f.length);
      }
      break;
    case FieldKind::kDate:
      if (value.isDate()) {
        typeOk = true;
        if (f.length == 3)
          putLE24(p, static_cast<uint32_t>(value.dayNumber() & 0xFFFFFF));
        else
          dateDigits(value.dayNumber(), reinterpret_cast<char*>(p));
      }
      break;
    case FieldKind::kLogical:
      if (value.isLogical()) {
        typeOk = true;
        p[0] = value.asLogical() ? 'T' : 'F';
      }
      break;
    case FieldKind::kInteger:
      if (value.isNumber()) {
        typeOk = true;
        int64_t v = 0;
        if (value.isDouble()) {
          double d = std::trunc(value.asDouble());
          // Outside the signed 64-bit range (or not a number) nothing fits.
          widthOk = d >= -9223372036854775808.0 && d < 9223372036854775808.0;
          if (widthOk) v = static_cast<int64_t>(d);
        } else {
          v = value.asInt();
        }
        if (widthOk) widthOk = integerBytesNeeded(v) <= f.length;
        if (widthOk) {
          uint64_t bits = static_cast<uint64_t>(v);
          for (uint16_t i = 0; i < f.length; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
        }
      }
      break;
    case FieldKind::kDouble:
      if (value.isNumber()) {
        typeOk = true;
        double d = value.asDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        putLE64(p, bits);
      }
      break;
    case FieldKind::kMemo:
      break;  // only a memo layer stores memo texts
  }
  if (!typeOk) {
    raise(gen::kDataType, sub::kDataType, kCanDefault);
    return false;
  }
  if (!widthOk) {
    raise(gen::kDataWidth, sub::kDataWidth, kCanDefault);
    return false;
  }
  *converted = true;
  return true;
}

}  // namespace cnm
