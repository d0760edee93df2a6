// Searches made ahead of their seeks.
#include "rdd/dbfntx/ntx_seek_ahead.h"

#include <algorithm>
#include <cstring>

namespace cnm::ntx {

SeekAhead::SeekAhead(PageFile* file, SearchMemo* memo, bool descending, bool characterKeys)
    : file_(file), memo_(memo), partsFollowable_(characterKeys && !descending) {
  for (Search& s : ring_) s.cursor = std::make_unique<TreeCursor>(file, descending, characterKeys);
}

size_t SeekAhead::expect(const uint8_t* value, size_t length, uint32_t found[kAhead], bool leadingParts) {
  size_t n = 0;
  // 1. Every search under way, oldest first, one step on.
  for (size_t i = 0, at = next_; i < kAhead; ++i, at = at + 1 == kAhead ? 0 : at + 1) {
    Search& s = ring_[at];
    uint32_t recordNumber = 0;
    if (s.active && advance(&s, &recordNumber) && recordNumber != 0) found[n++] = recordNumber;
  }
  // 2. The new one takes the oldest place (a search still under way there
  // is given up: the seek will search itself).
  Search& s = ring_[next_];
  next_ = next_ + 1 == kAhead ? 0 : next_ + 1;
  s.active = length <= kMaxValue && file_->mapped() && !file_->shared;
  if (!s.active) return n;
  s.memoChecked = false;
  s.leadingParts = leadingParts && partsFollowable_;
  s.length = static_cast<uint8_t>(length);
  std::memcpy(s.value, value, length);
  s.slot = memo_->slotOf(s.value, length);
  memo_->prefetchSlot(s.slot);
  return n;
}

bool SeekAhead::advance(Search* s, uint32_t* recordNumber) {
  if (!s->memoChecked) {
    // 1. The memo slot, fetched since the search began: an answer there
    // ends the search; else the descent begins at the root.
    s->memoChecked = true;
    if (memo_->answers(s->slot, s->value, s->length, recordNumber)) {
      s->active = false;
      return true;
    }
    s->generation = file_->generation();
    s->cursor->beginSearch(s->value, s->length, false);
    return false;
  }
  // 2. One page down, where the previous step started its fetch. A tree
  // that changed meanwhile, or pages no longer read from the view, end
  // the search unkept.
  if (s->generation != file_->generation() || !file_->mapped()) {
    s->active = false;
    return false;
  }
  const bool statusWasOk = file_->status().ok();
  bool found = false;
  TreeCursor::Step step = s->cursor->searchStep(s->value, s->length, false, &found);
  if (step == TreeCursor::Step::kMore) return false;
  s->active = false;
  if (step == TreeCursor::Step::kFailed) {
    if (statusWasOk) file_->clearStatus();
    s->cursor->clear();
    return false;
  }
  // 3. Kept in the memo, as the seek's own search would have been.
  memo_->remember(s->slot, *s->cursor, s->value, s->length, found);
  *recordNumber = s->cursor->hasKey() ? s->cursor->recordNumber() : 0;
  // 4. A miss whose leading parts are sought next (see the header).
  if (!found && s->leadingParts) followLeadingParts(s, statusWasOk);
  return true;
}

namespace {

// The bytes `a` and `b` share from their start, at most n.
size_t sharedLead(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

void SeekAhead::followLeadingParts(Search* s, bool statusWasOk) {
  const TreeCursor& cursor = *s->cursor;
  if (!cursor.hasKey() || cursor.stack().empty()) return;
  // 1. The key the search ended on and the one before it, on one leaf.
  const StackEntry top = cursor.stack().back();
  PageSight page;
  if (!file_->peek(top.page, &page)) {
    if (statusWasOk) file_->clearStatus();
    return;
  }
  if (!page.isLeaf() || top.position == 0 || top.position >= page.keyCount()) return;
  const size_t n = std::min<size_t>(s->length, cursor.keySize());
  size_t hit = std::max(sharedLead(s->value, page.key(top.position), n),
                        sharedLead(s->value, page.key(top.position - 1), n));
  if (!file_->checkSight(page)) {
    if (statusWasOk) file_->clearStatus();
    return;
  }
  if (hit >= s->length) return;  // not a miss: the key before sorts below the value
  // 2. The parts longer than `hit` miss, where the value missed.
  for (size_t part = s->length - 1; part > hit; --part)
    memo_->remember(SearchMemo::kNoSlot, cursor, s->value, part, false);
  // 3. The longest part that hits is searched next, in this place.
  if (hit == 0) return;
  s->active = true;
  s->leadingParts = false;
  s->memoChecked = false;
  s->length = static_cast<uint8_t>(hit);
  s->slot = memo_->slotOf(s->value, hit);
  memo_->prefetchSlot(s->slot);
}

}  // namespace cnm::ntx
