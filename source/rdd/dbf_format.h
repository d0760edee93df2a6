// The byte layout of a DBF table file, and its encoders and decoders.
//
// A table file is a 32-byte table header, one 32-byte descriptor per field,
// a terminator, the records one after another, then one end-of-file byte:
//
//   [header 32][descriptor 32] x n [0x0D][0x00][record] x count [0x1A]
//
// (a version byte 0x30 table leaves the 0x00 out). All integers are
// little-endian.
//
// Table header, at offset 0:
//
//   OFFSET SIZE FIELD          MEANING
//        0    1 versionByte    0x03, 0x30, 0x83 or 0xF5 are accepted
//        1    1 updateYear     year of the last header write - 1900 (8 bits)
//        2    1 updateMonth    1..12
//        3    1 updateDay      1..31
//        4    4 recordCount    as written; the engine derives the count
//                              from the file size instead
//        8    2 headerLength   bytes before the first record
//       10    2 recordLength   bytes per record, deletion flag included;
//                              must agree with the descriptors
//       12   16 reserved       zeros
//       28    1 tableFlags     bit 0 kept as read; bit 1 "has memo" when
//                              versionByte is 0x30
//       29    1 codePageByte   kept as read, never interpreted
//       30    2 reserved       zeros
//
// Field descriptor, 32 bytes each from offset 32, in field order:
//
//   OFFSET SIZE FIELD          MEANING
//        0   11 fieldName      up to 10 characters, zero-padded; byte 10
//                              always counts as 0
//       11    1 fieldType      type letter: C N F D L M I 2 4 B 8
//       12    4 reserved       zeros
//       16    1 fieldLength    length; the low byte of a "C" length
//       17    1 fieldDecimals  decimals; the high byte of a "C" length
//       18   14 reserved       zeros
//
// The descriptor list ends at the first slot whose first byte is 0x0D (and,
// with versionByte 0x30, also at a slot whose type byte is 0). At most
// (headerLength - 32) / 32 slots are read.
//
// Record: one deletion-flag byte (" " live, "*" deleted; "E" live and "D"
// deleted in the alternative marker style), then each field's bytes in
// descriptor order. Record n (1-based) starts at headerLength + (n - 1) *
// recordLength, computed in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rdd/area.h"

namespace cnm::dbf {

// ---- Table header --------------------------------------------------------------
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kVersionOffset = 0;
inline constexpr size_t kUpdateYearOffset = 1;
inline constexpr size_t kUpdateMonthOffset = 2;
inline constexpr size_t kUpdateDayOffset = 3;
inline constexpr size_t kRecordCountOffset = 4;
inline constexpr size_t kHeaderLengthOffset = 8;
inline constexpr size_t kRecordLengthOffset = 10;
inline constexpr size_t kTableFlagsOffset = 28;
inline constexpr size_t kCodePageOffset = 29;

// ---- Field descriptor ------------------------------------------------------------
inline constexpr size_t kDescriptorSize = 32;
inline constexpr size_t kFirstDescriptorOffset = 32;
inline constexpr size_t kFieldNameOffset = 0;
inline constexpr size_t kFieldNameSize = 11;
inline constexpr size_t kFieldTypeOffset = 11;
inline constexpr size_t kFieldLengthOffset = 16;
inline constexpr size_t kFieldDecimalsOffset = 17;

// ---- Marker bytes ------------------------------------------------------------------
inline constexpr uint8_t kDescriptorEnd = 0x0D;
inline constexpr uint8_t kEndOfFile = 0x1A;
inline constexpr uint8_t kLiveFlag = ' ';
inline constexpr uint8_t kDeletedFlag = '*';
inline constexpr uint8_t kAltLiveFlag = 'E';
inline constexpr uint8_t kAltDeletedFlag = 'D';

// The deletion state a record's flag byte holds: "*" deleted, " " (or any
// other byte) not; in the alternative marker style, which *altMarker
// reports, "D" deleted and "E" not.
inline bool decodeDeletionFlag(uint8_t flag, bool* altMarker) {
  *altMarker = flag == kAltDeletedFlag || flag == kAltLiveFlag;
  return *altMarker ? flag == kAltDeletedFlag : flag == kDeletedFlag;
}

// ---- Version bytes and flags -------------------------------------------------------
inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kVersion30 = 0x30;
inline constexpr uint8_t kVersion31 = 0x31;
inline constexpr uint8_t kVersionMemo = 0x83;
inline constexpr uint8_t kVersionF5 = 0xF5;
inline constexpr uint8_t kFlagKeptBit = 0x01;
inline constexpr uint8_t kFlagHasMemo = 0x02;

inline constexpr uint32_t kMaxRecordLength = 65535;

// The header fields as numbers.
struct HeaderImage {
  uint8_t versionByte = 0;
  uint8_t updateYear = 0;
  uint8_t updateMonth = 0;
  uint8_t updateDay = 0;
  uint32_t recordCount = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  uint8_t tableFlags = 0;
  uint8_t codePageByte = 0;
};

// Reads the 32 header bytes at p.
HeaderImage decodeHeader(const uint8_t* p);
// Writes the 32 header bytes to p (reserved bytes zero).
void encodeHeader(const HeaderImage& header, uint8_t* p);

// Whether the version byte is one the engine opens.
bool isAcceptedVersion(uint8_t versionByte);

// Whether the descriptor slot at p ends the field list.
bool endsFieldList(const uint8_t* p, uint8_t versionByte);

// Decodes the descriptor slot at p into a field: raw name (byte 10 counts
// as 0; trimming and upper-casing are defineField's), kind, length and
// decimals by the type letter's rules. False for a type letter the engine
// does not know (letters are taken as stored: lower case is refused).
bool decodeDescriptor(const uint8_t* p, FieldInfo* field);

// The type letter a created table stores for a field kind.
char typeLetter(FieldKind kind);

// Writes a 32-byte descriptor for `field` to p: the name (at most 10
// characters), the type letter, the length (its high byte in the decimals
// byte for "C") and the decimals.
void encodeDescriptor(const FieldInfo& field, uint8_t* p);

// Header length of a created table with n fields: 32 + 32n + 2, or + 1 for
// version byte 0x30 (no 0x00 after the terminator).
uint32_t createdHeaderLength(size_t fieldCount, uint8_t versionByte);

}  // namespace cnm::dbf
