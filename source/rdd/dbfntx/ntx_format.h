// The NTX index file: one order over one table, kept as a B-tree of
// fixed-length keys in 1024-byte blocks. All integers are little-endian and
// unsigned; text is single-byte characters.
//
// The file is a sequence of 1024-byte blocks. Block 0 is the header; every
// other block is a page, designated everywhere by its byte offset in the
// file (1024, 2048, ...). Offset 0 stands for "no page". Pages appear in the
// file in the order they were allocated, not in key order.
//
// Header (block 0):
//
//   OFFSET SIZE FIELD          CONTENTS
//        0    2 signature      0x0006, + 0x0001 with a FOR condition,
//                              + 0x0020 when the table uses lock scheme 4;
//                              a file with a bit above 0x003F is refused
//        2    2 version        bumped before every header write (16-bit wrap)
//        4    4 rootPage       offset of the root page
//        8    4 freePage       first page of the free list, 0 when empty
//       12    2 itemSize       K + 8 (written, never read)
//       14    2 keySize        K, 1..256
//       16    2 keyDecimals    decimals of a numeric key, else 0
//       18    2 maxItems       most keys a page holds (used as stored)
//       20    2 halfPage       maxItems / 2 (written, never read)
//       22  256 keyExpression  expression text, zero-padded (a 256-character
//                              text has no terminator); first byte >= 0x20
//      278    1 unique         non-zero: unique order
//      279    1 (reserved)     0
//      280    1 descending     non-zero: keys stored in descending order
//      281    1 (reserved)     0
//      282  256 forExpression  FOR condition text, zero-padded, or all zeros
//      538   12 tagName        order name, upper case, zero-padded; only when
//                              the name was given explicitly at creation
//      550    1 custom         non-zero: custom order
//      551  473 (reserved)     zeros
//
// The short header write covers the first 12 bytes only (signature,
// version, rootPage, freePage).
//
// Page (any block but 0):
//
//   OFFSET              SIZE                 FIELD
//        0                 2                 keyCount n, 0..maxItems
//        2                 2 x (maxItems+1)  slotOffsets: entry i (i < n)
//                                            locates the i-th key in key
//                                            order, entry n the slot holding
//                                            the rightmost child, entries
//                                            above n the spare slots
//   2 x maxItems + 4  (maxItems+1) x (K+8)   item slots
//   rest                                     unused
//
// Item slot (K + 8 bytes):
//
//   OFFSET SIZE FIELD
//        0    4 childPage     child page offset, 0 in leaves
//        4    4 recordNumber  1-based record number of the key's record
//        8    K key           the key bytes
//
// In a branch page the child of entry i holds the keys that sort before key
// i; the child of entry n holds the keys after the last one. Every key of
// the order is stored exactly once, in a leaf or in a branch. A page with no
// key occurs only as the root of an empty order and on the free list, where
// entry 0's childPage links to the next free page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cnm::ntx {

inline constexpr uint32_t kBlockSize = 1024;
inline constexpr size_t kMaxKeySize = 256;
inline constexpr size_t kMaxExpression = 256;
inline constexpr size_t kMaxTagName = 12;

// ---- Header offsets. ------------------------------------------------------------
inline constexpr size_t kSignature = 0;
inline constexpr size_t kVersion = 2;
inline constexpr size_t kRootPage = 4;
inline constexpr size_t kFreePage = 8;
inline constexpr size_t kShortHeaderSize = 12;
inline constexpr size_t kItemSize = 12;
inline constexpr size_t kKeySize = 14;
inline constexpr size_t kKeyDecimals = 16;
inline constexpr size_t kMaxItems = 18;
inline constexpr size_t kHalfPage = 20;
inline constexpr size_t kKeyExpression = 22;
inline constexpr size_t kUnique = 278;
inline constexpr size_t kDescending = 280;
inline constexpr size_t kForExpression = 282;
inline constexpr size_t kTagName = 538;
inline constexpr size_t kCustom = 550;

// Signature bits.
inline constexpr uint16_t kSignatureBase = 0x0006;
inline constexpr uint16_t kSignatureFor = 0x0001;
inline constexpr uint16_t kSignatureLockScheme4 = 0x0020;
inline constexpr uint16_t kSignatureLimit = 0x0040;  // refused from here up

// ---- Page offsets. --------------------------------------------------------------
inline constexpr size_t kKeyCount = 0;
inline constexpr size_t kSlotOffsets = 2;
// Within an item slot.
inline constexpr size_t kChildPage = 0;
inline constexpr size_t kRecordNumber = 4;
inline constexpr size_t kKeyBytes = 8;

// The most keys a page of key length K holds: 1022 div (K + 10) - 1, lowered
// by one when odd and above 2. REQUIRES: 1 <= keySize <= 256.
constexpr uint16_t maxItemsFor(size_t keySize) {
  size_t m = 1022 / (keySize + 10) - 1;
  if (m > 2 && (m & 1)) --m;
  return static_cast<uint16_t>(m);
}

// Byte offset, within a page, of item slot i in the identity order.
constexpr size_t slotStart(uint16_t maxItems) { return 2 * static_cast<size_t>(maxItems) + 4; }
constexpr size_t identitySlot(uint16_t maxItems, size_t keySize, size_t i) {
  return slotStart(maxItems) + i * (keySize + 8);
}

// Whether slotOffsets and maxItems + 1 slots of K + 8 bytes fit in a page.
constexpr bool layoutFits(uint16_t maxItems, size_t keySize) {
  return maxItems >= 2 && keySize >= 1 && keySize <= kMaxKeySize &&
         identitySlot(maxItems, keySize, static_cast<size_t>(maxItems) + 1) <= kBlockSize;
}

// The header fields, as held in memory.
struct Header {
  uint16_t signature = kSignatureBase;
  uint16_t version = 0;
  uint32_t rootPage = 0;
  uint32_t freePage = 0;
  uint16_t keySize = 0;
  uint16_t keyDecimals = 0;
  uint16_t maxItems = 0;
  std::string keyExpression;  // at most 256 bytes
  bool unique = false;
  bool descending = false;
  std::string forExpression;  // at most 256 bytes
  std::string tagName;        // at most 12 bytes; empty when not given
  bool custom = false;

  // Composes all 1024 header bytes (reserved areas zero).
  void encode(uint8_t* block) const;
  // Composes the 12 leading bytes.
  void encodeShort(uint8_t* bytes) const;
  // Takes every field from a 1024-byte block. Never fails: validation is
  // the caller's (see headerProblem).
  void decode(const uint8_t* block);
  // Takes version, rootPage and freePage from the 12 leading bytes.
  void decodeShort(const uint8_t* bytes);
};

// Why a header read from disk cannot be used, or nullptr when it can. Tests
// the signature and the first byte of the key expression, and (so that no
// page access can leave its buffer) that keySize and maxItems give a page
// layout that fits, and that rootPage and freePage are block offsets.
const char* headerProblem(const uint8_t* block);

}  // namespace cnm::ntx
