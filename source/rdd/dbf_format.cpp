// Encoders and decoders of the table header and the field descriptors.
#include "rdd/dbf_format.h"

#include <cstring>

#include "rdd/coding.h"

namespace cnm::dbf {

HeaderImage decodeHeader(const uint8_t* p) {
  HeaderImage h;
  h.versionByte = p[kVersionOffset];
  h.updateYear = p[kUpdateYearOffset];
  h.updateMonth = p[kUpdateMonthOffset];
  h.updateDay = p[kUpdateDayOffset];
  h.recordCount = getLE32(p + kRecordCountOffset);
  h.headerLength = getLE16(p + kHeaderLengthOffset);
  h.recordLength = getLE16(p + kRecordLengthOffset);
  h.tableFlags = p[kTableFlagsOffset];
  h.codePageByte = p[kCodePageOffset];
  return h;
}

void encodeHeader(const HeaderImage& h, uint8_t* p) {
  std::memset(p, 0, kHeaderSize);
  p[kVersionOffset] = h.versionByte;
  p[kUpdateYearOffset] = h.updateYear;
  p[kUpdateMonthOffset] = h.updateMonth;
  p[kUpdateDayOffset] = h.updateDay;
  putLE32(p + kRecordCountOffset, h.recordCount);
  putLE16(p + kHeaderLengthOffset, h.headerLength);
  putLE16(p + kRecordLengthOffset, h.recordLength);
  p[kTableFlagsOffset] = h.tableFlags;
  p[kCodePageOffset] = h.codePageByte;
}

bool isAcceptedVersion(uint8_t v) {
  return v == kVersionPlain || v == kVersion30 || v == kVersionMemo || v == kVersionF5;
}

bool endsFieldList(const uint8_t* p, uint8_t versionByte) {
  if (p[kFieldNameOffset] == kDescriptorEnd) return true;
  return versionByte == kVersion30 && p[kFieldTypeOffset] == 0;
}

bool decodeDescriptor(const uint8_t* p, FieldInfo* field) {
  // Byte 10 of the name always counts as 0: at most 10 characters.
  size_t nameLength = 0;
  while (nameLength < kFieldNameSize - 1 && p[kFieldNameOffset + nameLength] != 0) ++nameLength;
  field->name.assign(reinterpret_cast<const char*>(p + kFieldNameOffset), nameLength);
  uint8_t length = p[kFieldLengthOffset];
  uint8_t decimals = p[kFieldDecimalsOffset];
  field->decimals = 0;
  switch (p[kFieldTypeOffset]) {
    case 'C':
      field->kind = FieldKind::kCharacter;
      field->length = static_cast<uint16_t>(length + 256 * decimals);
      break;
    case 'N':
    case 'F':
      field->kind = FieldKind::kNumeric;
      field->length = length;
      field->decimals = decimals;
      break;
    case 'D':
      field->kind = FieldKind::kDate;
      field->length = length == 3 ? 3 : 8;
      break;
    case 'L':
      field->kind = FieldKind::kLogical;
      field->length = 1;
      break;
    case 'M':
      field->kind = FieldKind::kMemo;
      field->length = length;
      break;
    case 'I':
      field->kind = FieldKind::kInteger;
      field->length = (length == 1 || length == 2 || length == 3 || length == 4 || length == 8) ? length : 4;
      break;
    case '2':
    case '4':
      field->kind = FieldKind::kInteger;
      field->length = static_cast<uint16_t>(p[kFieldTypeOffset] - '0');
      break;
    case 'B':
    case '8':
      field->kind = FieldKind::kDouble;
      field->length = 8;
      field->decimals = decimals;
      break;
    default:
      return false;
  }
  return true;
}

char typeLetter(FieldKind kind) {
  switch (kind) {
    case FieldKind::kCharacter: return 'C';
    case FieldKind::kNumeric: return 'N';
    case FieldKind::kDate: return 'D';
    case FieldKind::kLogical: return 'L';
    case FieldKind::kMemo: return 'M';
    case FieldKind::kInteger: return 'I';
    case FieldKind::kDouble: return 'B';
  }
  return 0;
}

void encodeDescriptor(const FieldInfo& field, uint8_t* p) {
  std::memset(p, 0, kDescriptorSize);
  size_t n = field.name.size() < kFieldNameSize - 1 ? field.name.size() : kFieldNameSize - 1;
  std::memcpy(p + kFieldNameOffset, field.name.data(), n);
  p[kFieldTypeOffset] = static_cast<uint8_t>(typeLetter(field.kind));
  p[kFieldLengthOffset] = static_cast<uint8_t>(field.length & 0xFF);
  if (field.kind == FieldKind::kCharacter)
    p[kFieldDecimalsOffset] = static_cast<uint8_t>(field.length >> 8);
  else
    p[kFieldDecimalsOffset] = static_cast<uint8_t>(field.decimals);
}

uint32_t createdHeaderLength(size_t fieldCount, uint8_t versionByte) {
  return static_cast<uint32_t>(kHeaderSize + kDescriptorSize * fieldCount + (versionByte == kVersion30 ? 1 : 2));
}

}  // namespace cnm::dbf
