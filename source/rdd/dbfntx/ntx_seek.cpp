// Key search and stepping through the key stack.
#include "rdd/dbfntx/ntx_seek.h"

#include <algorithm>
#include <cstring>

namespace cnm::ntx {

TreeCursor::TreeCursor(PageFile* file, bool descending, bool characterKeys, bool rememberSearches)
    : rememberSearches_(rememberSearches),
      file_(file),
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
  int c = length ? std::memcmp(key, value, length) : 0;
  if (c == 0 && !characterKeys_ && length < keySize_) c = 1;
  return descending_ ? -c : c;
}

bool TreeCursor::push(uint32_t offset, uint16_t position) {
  if (stack_.size() >= kMaxDepth) {
    file_->corruption();
    return false;
  }
  stack_.push_back(StackEntry{offset, position});
  return true;
}

bool TreeCursor::takeCurrent() {
  const StackEntry& top = stack_.back();
  PageRef page = file_->load(top.page);
  if (!page) return false;
  std::memcpy(key_.data(), page->key(top.position), keySize_);
  recordNumber_ = page->recordNumber(top.position);
  hasKey_ = true;
  return true;
}

bool TreeCursor::descend(uint32_t offset, bool rightmost) {
  for (;;) {
    PageRef page = file_->load(offset);
    if (!page) return false;
    uint16_t n = page->keyCount;
    uint16_t position = rightmost ? n : 0;
    if (!push(offset, position)) return false;
    if (page->isLeaf()) return true;
    offset = page->child(position);
    if (offset == 0) {
      file_->corruption();
      return false;
    }
  }
}

bool TreeCursor::settleForward() {
  hasKey_ = false;
  while (!stack_.empty()) {
    StackEntry& top = stack_.back();
    PageRef page = file_->load(top.page);
    if (!page) return false;
    if (top.position < page->keyCount) return takeCurrent();
    stack_.pop_back();
  }
  recordNumber_ = 0;
  return true;
}

bool TreeCursor::settleBackward() {
  hasKey_ = false;
  while (!stack_.empty()) {
    StackEntry& top = stack_.back();
    if (top.position > 0) {
      PageRef page = file_->load(top.page);
      if (!page) return false;
      if (top.position > page->keyCount) {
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

TreeCursor::MemoEntry* TreeCursor::memoSlot(const uint8_t* value, size_t length, bool findLast) {
  if (!rememberSearches_ || length > kMemoKey || keySize_ > kMemoKey) return nullptr;
  if (memo_.empty()) memo_.resize(kMemoEntries);
  uint64_t h = 1469598103934665603ull ^ (findLast ? 1 : 0);  // FNV-1a
  for (size_t i = 0; i < length; ++i) h = (h ^ value[i]) * 1099511628211ull;
  return &memo_[h % kMemoEntries];
}

bool TreeCursor::recall(const MemoEntry& e, const uint8_t* value, size_t length, bool findLast) const {
  return e.generation == file_->generation() && e.findLast == findLast && e.valueLength == length &&
         (length == 0 || std::memcmp(e.value, value, length) == 0);
}

bool TreeCursor::search(const uint8_t* value, size_t length, bool findLast, bool* found) {
  MemoEntry* memo = memoSlot(value, length, findLast);
  if (memo && recall(*memo, value, length, findLast)) {
    clear();
    stack_.assign(memo->stack, memo->stack + memo->depth);
    hasKey_ = memo->hasKey;
    recordNumber_ = memo->recordNumber;
    if (hasKey_) std::memcpy(key_.data(), memo->key, keySize_);
    *found = memo->found;
    return true;
  }
  if (!searchTree(value, length, findLast, found)) return failed();
  if (memo && stack_.size() <= kMemoDepth) {
    memo->generation = file_->generation();
    memo->recordNumber = recordNumber_;
    memo->valueLength = static_cast<uint8_t>(length);
    memo->depth = static_cast<uint8_t>(stack_.size());
    memo->findLast = findLast;
    memo->found = *found;
    memo->hasKey = hasKey_;
    std::copy(stack_.begin(), stack_.end(), memo->stack);
    if (length) std::memcpy(memo->value, value, length);
    std::memcpy(memo->key, key_.data(), keySize_);
  }
  return true;
}

bool TreeCursor::searchTree(const uint8_t* value, size_t length, bool findLast, bool* found) {
  clear();
  *found = false;
  uint32_t offset = file_->header.rootPage;
  for (;;) {
    PageRef page = file_->load(offset);
    if (!page) return false;
    // First position whose key is >= the value (> for the last match).
    size_t lo = 0;
    size_t hi = page->keyCount;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      int c = compare(page->key(mid), value, length);
      if (c < 0 || (findLast && c == 0))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (!push(offset, static_cast<uint16_t>(lo))) return false;
    if (page->isLeaf()) break;
    offset = page->child(lo);
    if (offset == 0) {
      file_->corruption();
      return false;
    }
  }
  if (!(findLast ? settleBackward() : settleForward())) return false;
  *found = hasKey_ && compare(key_.data(), value, length) == 0;
  return true;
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
  PageRef page = file_->load(top.page);
  if (!page) return false;
  if (top.position >= page->keyCount) {
    file_->corruption();
    return false;
  }
  ++top.position;
  if (!page->isLeaf()) {
    uint32_t child = page->child(top.position);
    page.reset();
    if (!descend(child, false)) return false;
  }
  return settleForward();
}

bool TreeCursor::stepBackward() {
  if (!countStep(-1)) return false;
  StackEntry& top = stack_.back();
  PageRef page = file_->load(top.page);
  if (!page) return false;
  if (top.position >= page->keyCount) {
    file_->corruption();
    return false;
  }
  if (!page->isLeaf()) {
    uint32_t child = page->child(top.position);
    page.reset();
    if (!descend(child, true)) return false;
  }
  return settleBackward();
}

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
