// Key search and stepping through the key stack.
#include "rdd/dbfntx/ntx_seek.h"

#include <algorithm>
#include <cstring>

#include "rdd/dbfntx/ntx_key_order.h"

namespace cnm::ntx {

// Walks a B-tree of keys in order and searches it, with the path from the root kept in stack_ and
// the current key copied out of its page. A descent pushes one entry per level, and settling then
// turns the gap it ends in into a key, climbing to a parent when the page has none on that side.
// Page contents are read through a PageSight, and what was copied from one counts only once
// checkSight accepts it. The private steps just return false on failure; the public moves pass
// that through failed(), which empties the cursor.
TreeCursor::TreeCursor(PageFile* file, bool descending, bool characterKeys)
    : file_(file),
      descending_(descending),
      characterKeys_(characterKeys),
      keySize_(file->header.keySize) {
  key_.resize(keySize_);
}

void TreeCursor::clear() {
  stack_.clear();
  hasKey_ = false;
  recordNumber_ = 0;
  walkDirection_ = 0;
  walkSteps_ = 0;
}

bool TreeCursor::failed() {
  clear();
  return false;
}

// Turning round starts the count again, and clear() does so too by zeroing the direction.
// walkLimit_ starts at 0, so the very first step asks the file for its capacity; later steps ask
// again only once they exceed the limit held.
bool TreeCursor::countStep(int direction) {
  if (direction != walkDirection_) {
    walkDirection_ = direction;
    walkSteps_ = 0;
  }
  if (++walkSteps_ <= walkLimit_) return true;
  walkLimit_ = file_->keyCapacity();
  if (walkSteps_ <= walkLimit_) return true;
  file_->corruption();
  return false;
}

int TreeCursor::compare(const uint8_t* key, const uint8_t* value, size_t length) const {
  return compareInTree(key, value, length, keySize_, descending_, characterKeys_);
}

bool TreeCursor::push(uint32_t offset, uint16_t position) {
  if (stack_.size() >= kMaxDepth) {
    file_->corruption();
    return false;
  }
  stack_.push_back(StackEntry{offset, position});
  return true;
}

// Needs a top position below the page's key count. hasKey_ is set last, so bytes from a sight that
// fails its check never pass for a key.
bool TreeCursor::takeCurrent() {
  const StackEntry& top = stack_.back();
  PageSight page;
  if (!file_->peek(top.page, &page)) return false;
  std::memcpy(key_.data(), page.key(top.position), keySize_);
  recordNumber_ = page.recordNumber(top.position);
  if (!file_->checkSight(page)) return false;
  hasKey_ = true;
  return true;
}

// A page with n keys has children 0 to n, so going rightmost takes child n, and in the leaf n is
// the gap after the last key. No key is current until a settle call follows. Should the pages form
// a cycle, the depth limit in push() ends the loop.
bool TreeCursor::descend(uint32_t offset, bool rightmost) {
  for (;;) {
    PageSight page;
    if (!file_->peek(offset, &page)) return false;
    uint16_t n = page.keyCount();
    uint16_t position = rightmost ? n : 0;
    bool leaf = page.isLeaf();
    uint32_t child = page.child(position);
    if (!file_->checkSight(page)) return false;
    if (!push(offset, position)) return false;
    if (leaf) return true;
    offset = child;
    if (offset == 0) {
      file_->corruption();
      return false;
    }
  }
}

// Key i of a branch follows everything under child i. Once child 2 is used up and popped, the
// parent's entry, still at 2, therefore already names the next key. An emptied stack is the end of
// the order, which is success without a key.
bool TreeCursor::settleForward() {
  hasKey_ = false;
  while (!stack_.empty()) {
    StackEntry& top = stack_.back();
    PageSight page;
    if (!file_->peek(top.page, &page)) return false;
    if (top.position < page.keyCount()) return takeCurrent();
    stack_.pop_back();
  }
  recordNumber_ = 0;
  return true;
}

// The key before child i is key i - 1, hence the decrement before taking it; position 0 has
// nothing before it on this page, so the entry is popped.
bool TreeCursor::settleBackward() {
  hasKey_ = false;
  while (!stack_.empty()) {
    StackEntry& top = stack_.back();
    if (top.position > 0) {
      PageSight page;
      if (!file_->peek(top.page, &page)) return false;
      if (top.position > page.keyCount()) {
        file_->corruption();
        return false;
      }
      --top.position;
      return takeCurrent();
    }
    stack_.pop_back();
  }
  recordNumber_ = 0;
  return true;
}

bool TreeCursor::search(const uint8_t* value, size_t length, bool findLast, bool* found) {
  return searchTree(value, length, findLast, found) || failed();
}

// A null key means the search ended on none, and recordNumber is then ignored in favour of the 0
// that clear() left.
void TreeCursor::restore(const StackEntry* path, size_t depth, const uint8_t* key, uint32_t recordNumber) {
  clear();
  stack_.assign(path, path + depth);
  hasKey_ = key != nullptr;
  if (hasKey_) {
    std::memcpy(key_.data(), key, keySize_);
    recordNumber_ = recordNumber;
  }
}

bool TreeCursor::searchTree(const uint8_t* value, size_t length, bool findLast, bool* found) {
  beginSearch(value, length, findLast);
  for (;;) {
    Step step = searchStep(value, length, findLast, found);
    if (step != Step::kMore) return step == Step::kDone;
  }
}

void TreeCursor::beginSearch(const uint8_t* value, size_t length, bool findLast) {
  clear();
  nextPage_ = file_->header.rootPage;
  // The root and the page below it, from their flattened keys when the
  // file keeps them (ntx_top_levels.h).
  TopLevels::Place place;
  if (file_->topLevels().find(file_, value, length, findLast, descending_, characterKeys_, &place)) {
    // These are the two entries that two searchStep() calls would have pushed, so settling can
    // climb through them as usual.
    stack_.push_back(StackEntry{nextPage_, place.rootPosition});
    stack_.push_back(StackEntry{place.child, place.childPosition});
    nextPage_ = place.next;
    file_->prefetch(nextPage_);
  }
}

TreeCursor::Step TreeCursor::searchStep(const uint8_t* value, size_t length, bool findLast, bool* found) {
  *found = false;
  const uint32_t offset = nextPage_;
  // The page is searched where it lies (no copy).
  PageSight page;
  if (!file_->peek(offset, &page)) return Step::kFailed;
  // First position whose key is >= the value (> for the last match).
  size_t lo = 0;
  size_t hi = page.keyCount();
  // With leading parts A, B, B, D and value B, the first match ends at lo = 1 and the last match
  // at lo = 3, one past the final B. In a branch, lo is also the child to enter: equal keys may
  // still lie below it, and if none do, settling climbs back to this page.
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = compare(page.key(mid), value, length);
    if (c < 0 || (findLast && c == 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  bool leaf = page.isLeaf();
  uint32_t child = leaf ? 0 : page.child(lo);
  if (child != 0) file_->prefetch(child);
  // In the leaf the key the search ends on is most often on this page:
  // it is taken from the sight at hand, as settling would take it.
  size_t taken = lo;
  if (leaf && findLast && lo > 0) taken = lo - 1;
  bool onPage = leaf && (findLast ? lo > 0 : lo < page.keyCount());
  if (onPage) {
    std::memcpy(key_.data(), page.key(taken), keySize_);
    recordNumber_ = page.recordNumber(taken);
  }
  if (!file_->checkSight(page)) return Step::kFailed;
  // When the leaf has no fitting key, taken is still lo, the gap that the settle calls below
  // expect.
  if (!push(offset, static_cast<uint16_t>(taken))) return Step::kFailed;
  if (onPage) {
    hasKey_ = true;
  } else if (leaf) {
    // At the page's end (or before its start): the key is further up.
    if (!(findLast ? settleBackward() : settleForward())) return Step::kFailed;
  } else {
    nextPage_ = child;
    if (child == 0) {
      file_->corruption();
      return Step::kFailed;
    }
    return Step::kMore;
  }
  *found = hasKey_ && compare(key_.data(), value, length) == 0;
  return Step::kDone;
}

bool TreeCursor::first() {
  clear();
  return (descend(file_->header.rootPage, false) && settleForward()) || failed();
}

bool TreeCursor::last() {
  clear();
  return (descend(file_->header.rootPage, true) && settleBackward()) || failed();
}

bool TreeCursor::next() {
  // Having no key to step from is not a failure: the result is true and hasKey() tells the caller
  // that the walk is over.
  if (!hasKey_ || stack_.empty()) {
    clear();
    return true;
  }
  return stepForward() || failed();
}

bool TreeCursor::previous() {
  if (!hasKey_ || stack_.empty()) {
    clear();
    return true;
  }
  return stepBackward() || failed();
}

// The top entry stands on the current key (position < keyCount), whether
// a leaf or a branch; a position outside the page's keys is a stale stack.
bool TreeCursor::stepForward() {
  if (!countStep(1)) return false;
  StackEntry& top = stack_.back();
  PageSight page;
  if (!file_->peek(top.page, &page)) return false;
  if (top.position >= page.keyCount()) {
    file_->corruption();
    return false;
  }
  // After branch key i comes the leftmost key under child i + 1. The position moves before the
  // descent because descend() pushes onto stack_, which may reallocate it and leave `top`
  // dangling.
  ++top.position;
  bool leaf = page.isLeaf();
  uint32_t child = leaf ? 0 : page.child(top.position);
  if (!file_->checkSight(page)) return false;
  if (!leaf && !descend(child, false)) return false;
  return settleForward();
}

bool TreeCursor::stepBackward() {
  if (!countStep(-1)) return false;
  StackEntry& top = stack_.back();
  PageSight page;
  if (!file_->peek(top.page, &page)) return false;
  if (top.position >= page.keyCount()) {
    file_->corruption();
    return false;
  }
  bool leaf = page.isLeaf();
  // The child left of key i has the same index i, so the position stays as it is; settleBackward()
  // lowers it when the walk climbs back here.
  uint32_t child = leaf ? 0 : page.child(top.position);
  if (!file_->checkSight(page)) return false;
  if (!leaf && !descend(child, true)) return false;
  return settleBackward();
}

// Equal keys are tried one by one from the first, with no order assumed among their record
// numbers. `key` must not point into this cursor's own key_, which the search and each step
// overwrite. When nothing matches, the result is still true and the cursor is left where the scan
// stopped.
bool TreeCursor::locate(const uint8_t* key, uint32_t recordNumber, bool* found) {
  *found = false;
  if (!search(key, keySize_, false, found)) return false;
  while (*found) {
    if (recordNumber_ == recordNumber) return true;
    if (!next()) {
      *found = false;
      return false;
    }
    *found = hasKey_ && std::memcmp(key_.data(), key, keySize_) == 0;
  }
  return true;
}

}  // namespace cnm::ntx
