// Key heads and their radix sort.
#include "rdd/dbfntx/ntx_key_heads.h"

#include <utility>

#include "rdd/dbfntx/ntx_key_order.h"

namespace cnm::ntx {
namespace {

// Eight bytes of `key` from `from`, big-endian, zeros past its end.
uint64_t word(const uint8_t* key, size_t keySize, size_t from) {
  return from < keySize ? bigEndianPrefix(key + from, keySize - from) : 0;
}

// One stable pass on the byte at `shift` of the word `part` selects;
// false (nothing moved) when every head has the same byte there.
template <uint64_t KeyHead::*part>
bool radixPass(const KeyHead* from, KeyHead* to, size_t count, unsigned shift) {
  size_t starts[256] = {};
  for (size_t i = 0; i < count; ++i) ++starts[(from[i].*part >> shift) & 0xff];
  if (starts[(from[0].*part >> shift) & 0xff] == count) return false;
  size_t at = 0;
  for (size_t& s : starts) at += std::exchange(s, at);
  for (size_t i = 0; i < count; ++i) to[starts[(from[i].*part >> shift) & 0xff]++] = from[i];
  return true;
}

}  // namespace

KeyHead keyHead(const uint8_t* key, size_t keySize, bool descending, uint32_t entry) {
  KeyHead h{word(key, keySize, 0), word(key, keySize, 8), entry};
  if (descending) {
    h.hi = ~h.hi;
    h.lo = ~h.lo;
  }
  return h;
}

KeyHead* sortKeyHeads(KeyHead* heads, KeyHead* scratch, size_t count) {
  if (count < 2) return heads;
  for (unsigned shift = 0; shift < 64; shift += 8)
    if (radixPass<&KeyHead::lo>(heads, scratch, count, shift)) std::swap(heads, scratch);
  for (unsigned shift = 0; shift < 64; shift += 8)
    if (radixPass<&KeyHead::hi>(heads, scratch, count, shift)) std::swap(heads, scratch);
  return heads;
}

}  // namespace cnm::ntx
