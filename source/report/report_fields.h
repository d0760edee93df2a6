// The text the match report gives a field of a product: each kind of field
// as a person reads it, in UTF-8, as one CSV field.
//
//   KIND             TEXT
//   character, memo  the text from the table's code page, trailing blanks
//                    removed
//   numeric (N, F)   the number as stored, without its padding blanks
//   integer, double  the number in decimal; a double with its decimals
//   date             YYYY-MM-DD; empty for the blank date (and for digits
//                    that form no date)
//   logical          true (T t Y y), false (F f N n), empty for anything
//                    else (a blank, "?")
//
// Most kinds are read from the field's stored bytes; memo, integer and
// double fields and three-byte dates from the field's value, which the
// caller reads (readField) when fieldTextNeedsValue says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/value.h"
#include "rdd/area.h"
#include "rtl/codepage.h"
#include "rtl/csv.h"

namespace cnm {

// Whether the field's text comes from its value rather than its bytes.
bool fieldTextNeedsValue(const FieldInfo& field);

// The room the text of `field` takes at most; `value`: its value when
// fieldTextNeedsValue, else ignored.
size_t fieldTextRoom(const FieldInfo& field, const Value& value);

// Text in `page` with trailing blanks removed, as a CSV field; room:
// csvTextRoom(bytes.size()).
char* putText(char* out, std::string_view bytes, CodePage page);
// The decimal digits of `value` (at most 20).
char* putDigits(char* out, uint64_t value);

// Trailing blanks (spaces) removed.
std::string_view trimmedRight(std::string_view text);

// The kinds other than character and numeric fields, for putFieldText.
char* putOtherFieldText(char* out, const FieldInfo& field, std::string_view record, const Value& value,
                        CodePage page);

// Puts the text of `field` at `out` (no comma) and gives the end. `record`
// is the whole record as stored (the field at its offset), followed by
// kScanSlack bytes that may be read (text_scan.h); `value` the field's
// value when fieldTextNeedsValue. Character and numeric fields, the bulk
// of most tables, are written inline.
// REQUIRES: fieldTextRoom(field, value) + kScanSlack bytes of room.
inline char* putFieldText(char* out, const FieldInfo& field, std::string_view record, const Value& value,
                          CodePage page) {
  if (field.kind == FieldKind::kCharacter || field.kind == FieldKind::kNumeric)
    return putPaddedCsvText(out, record.data() + field.offset, field.length, page, field.kind == FieldKind::kNumeric);
  return putOtherFieldText(out, field, record, value, page);
}

}  // namespace cnm
