// Remembered key searches.
#include "rdd/dbfntx/ntx_search_memo.h"

#include <bit>
#include <cstring>

#include "platform/prefetch.h"
#include "rdd/dbfntx/ntx_key_order.h"

namespace cnm::ntx {

SearchMemo::Entry* SearchMemo::slotFor(const uint8_t* value, size_t length, bool findLast) {
  if (length > kBytes || !bringUpToDate()) return nullptr;
  return &table_[slotIndex(value, length, findLast)];
}

SearchMemo::Entry* SearchMemo::firstMatchSlot(size_t slot, const uint8_t* value, size_t length) {
  if (slot == kNoSlot) return slotFor(value, length, false);
  return bringUpToDate() ? &table_[slot] : nullptr;
}

bool SearchMemo::bringUpToDate() {
  if (!table_) {
    // About eight entries per page (a tree holds many more distinct
    // leading parts than pages), a power of two.
    size_t pages = static_cast<size_t>(file_->fileLength() / kBlockSize);
    size_t entries = kMinEntries;
    while (entries < 8 * pages && entries < kMaxEntries) entries *= 2;
    if (!memory_.allocate(entries * sizeof(Entry))) return false;
    table_ = static_cast<Entry*>(memory_.data());
    entries_ = entries;
    generation_ = file_->generation();
  }
  if (generation_ != file_->generation()) {
    // The tree may have changed: every entry made so far is stale.
    generation_ = file_->generation();
    if (++epoch_ == 0) {
      std::memset(table_, 0, entries_ * sizeof(Entry));
      epoch_ = 1;
    }
  }
  return true;
}

size_t SearchMemo::slotIndex(const uint8_t* value, size_t length, bool findLast) const {
  // The value's bytes eight at a time (the last eight again when the
  // length is no multiple of eight), each word mixed in by a multiply;
  // the length and the direction first.
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
  uint64_t h = ((length << 1) | (findLast ? 1 : 0)) * kMix;
  auto mixIn = [&h](uint64_t word) { h = (h ^ word) * kMix; };
  if (length < 8) {
    uint64_t word = 0;
    for (size_t i = 0; i < length; ++i) word = (word << 8) | value[i];
    mixIn(word);
  } else {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) mixIn(bigEndianWord(value + i));
    if (i < length) mixIn(bigEndianWord(value + length - 8));
  }
  // The top bits, which every byte has reached (entries_ is a power of
  // two, at least kMinEntries).
  return static_cast<size_t>(h >> (64 - std::countr_zero(entries_)));
}

bool SearchMemo::holds(const Entry& e, const uint8_t* value, size_t length, bool findLast) const {
  // The value is compared with the key a found search kept, else with the
  // value kept: either way the entry's first bytes.
  return e.epoch == epoch_ && ((e.flags & kFindLast) != 0) == findLast && e.valueLength == length &&
         (length == 0 || std::memcmp(e.bytes, value, length) == 0);
}

void SearchMemo::keep(Entry* e, const TreeCursor& cursor, const uint8_t* value, size_t length, bool findLast,
                      bool found, bool madeAhead) {
  const std::vector<StackEntry>& stack = cursor.stack();
  size_t at = keyAt(found, length);
  if (stack.size() > kDepth || at + (cursor.hasKey() ? cursor.keySize() : 0) > kBytes) return;
  for (const StackEntry& s : stack)
    if (s.position > 255) return;
  e->epoch = epoch_;
  e->recordNumber = cursor.recordNumber();
  e->valueLength = static_cast<uint8_t>(length);
  e->depth = static_cast<uint8_t>(stack.size());
  e->flags = static_cast<uint8_t>((findLast ? kFindLast : 0) | (found ? kFound : 0) | (cursor.hasKey() ? kHasKey : 0) |
                                  (madeAhead ? kMadeAhead : 0));
  for (size_t i = 0; i < stack.size(); ++i) {
    e->pages[i] = stack[i].page;
    e->positions[i] = static_cast<uint8_t>(stack[i].position);
  }
  if (at) std::memcpy(e->bytes, value, at);
  if (cursor.hasKey()) std::memcpy(e->bytes + at, cursor.key(), cursor.keySize());
}

bool SearchMemo::search(TreeCursor* cursor, const uint8_t* value, size_t length, bool findLast, bool* found) {
  Entry* e = slotFor(value, length, findLast);
  if (e && holds(*e, value, length, findLast)) {
    StackEntry path[kDepth];
    for (size_t i = 0; i < e->depth; ++i) path[i] = StackEntry{e->pages[i], e->positions[i]};
    *found = (e->flags & kFound) != 0;
    const uint8_t* key = (e->flags & kHasKey) ? e->bytes + keyAt(*found, length) : nullptr;
    cursor->restore(path, e->depth, key, e->recordNumber);
    SearchCounts& counts = file_->searchCounts();
    ++counts.answeredByMemo;
    if (e->flags & kMadeAhead) ++counts.answeredAhead;
    return true;
  }
  if (!cursor->search(value, length, findLast, found)) return false;
  if (e) keep(e, *cursor, value, length, findLast, *found, false);
  return true;
}

size_t SearchMemo::slotOf(const uint8_t* value, size_t length) const {
  return table_ && length <= kBytes ? slotIndex(value, length, false) : kNoSlot;
}

void SearchMemo::prefetchSlot(size_t slot) const {
  if (slot != kNoSlot) prefetchLine(&table_[slot]);
}

bool SearchMemo::answers(size_t slot, const uint8_t* value, size_t length, uint32_t* recordNumber) {
  Entry* e = firstMatchSlot(slot, value, length);
  if (!e || !holds(*e, value, length, false)) return false;
  *recordNumber = (e->flags & kHasKey) ? e->recordNumber : 0;
  return true;
}

void SearchMemo::remember(size_t slot, const TreeCursor& cursor, const uint8_t* value, size_t length, bool found) {
  if (Entry* e = firstMatchSlot(slot, value, length)) keep(e, cursor, value, length, false, found, true);
}

}  // namespace cnm::ntx
