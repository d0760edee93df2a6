// Header encoding and validation of NTX files.
#include "rdd/dbfntx/ntx_format.h"

#include <algorithm>
#include <cstring>

#include "rdd/coding.h"

namespace cnm::ntx {
namespace {

// Copies at most `size` bytes of text into a zero-padded field.
void putText(uint8_t* field, size_t size, const std::string& text) {
  // Clearing the whole field first supplies the zero padding. Text longer than the field is cut
  // without a terminator, which getText accepts by taking the full size.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// A zero-padded text field; a field filled to its end has no terminator.
std::string getText(const uint8_t* field, size_t size) {
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(field, 0, size));
  return std::string(reinterpret_cast<const char*>(field), end ? static_cast<size_t>(end - field) : size);
}

}  // namespace

void Header::encodeShort(uint8_t* bytes) const {
  putLE16(bytes + kSignature, signature);
  putLE16(bytes + kVersion, version);
  putLE32(bytes + kRootPage, rootPage);
  putLE32(bytes + kFreePage, freePage);
}

void Header::encode(uint8_t* block) const {
  // Must come before encodeShort, whose twelve bytes it would otherwise wipe; it also leaves the
  // reserved areas zero.
  std::memset(block, 0, kBlockSize);
  encodeShort(block);
  // The 8 bytes beyond the key are the slot's child page and record number, so a 10-byte key gives
  // 18.
  putLE16(block + kItemSize, static_cast<uint16_t>(keySize + 8));
  putLE16(block + kKeySize, keySize);
  putLE16(block + kKeyDecimals, keyDecimals);
  putLE16(block + kMaxItems, maxItems);
  putLE16(block + kHalfPage, static_cast<uint16_t>(maxItems / 2));
  putText(block + kKeyExpression, kMaxExpression, keyExpression);
  block[kUnique] = unique ? 1 : 0;
  block[kDescending] = descending ? 1 : 0;
  putText(block + kForExpression, kMaxExpression, forExpression);
  putText(block + kTagName, kMaxTagName, tagName);
  block[kCustom] = custom ? 1 : 0;
}

// The signature is left as it was; decode reads it separately.
void Header::decodeShort(const uint8_t* bytes) {
  version = getLE16(bytes + kVersion);
  rootPage = getLE32(bytes + kRootPage);
  freePage = getLE32(bytes + kFreePage);
}

void Header::decode(const uint8_t* block) {
  signature = getLE16(block + kSignature);
  decodeShort(block);
  keySize = getLE16(block + kKeySize);
  keyDecimals = getLE16(block + kKeyDecimals);
  maxItems = getLE16(block + kMaxItems);
  keyExpression = getText(block + kKeyExpression, kMaxExpression);
  unique = block[kUnique] != 0;
  descending = block[kDescending] != 0;
  forExpression = getText(block + kForExpression, kMaxExpression);
  tagName = getText(block + kTagName, kMaxTagName);
  custom = block[kCustom] != 0;
}

const char* headerProblem(const uint8_t* block) {
  if (getLE16(block + kSignature) >= kSignatureLimit) return "signature";
  if (block[kKeyExpression] < 0x20) return "key expression";
  // With 10-byte keys, 50 items end at 104 + 51 * 18 = 1022 and fit; 51 items end at 106 + 52 * 18
  // = 1042 and are refused.
  if (!layoutFits(getLE16(block + kMaxItems), getLE16(block + kKeySize))) return "page layout";
  // Offset 0 is the header block, so it cannot be a root. The free page may be 0, meaning an empty
  // list, and is tested for alignment only.
  if (getLE32(block + kRootPage) == 0 || getLE32(block + kRootPage) % kBlockSize != 0) return "root page";
  if (getLE32(block + kFreePage) % kBlockSize != 0) return "free page";
  return nullptr;
}

}  // namespace cnm::ntx
