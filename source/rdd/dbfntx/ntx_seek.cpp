// Key search and stepping through the key stack.
#include "rdd/dbfntx/ntx_seek.h"

#include <cstring>

namespace cnm::ntx {

TreeCursor::TreeCursor(PageFile* file, bool descending, bool characterKeys)
    : file_(file), descending_(descending), characterKeys_(characterKeys), keySize_(file->header.keySize) {
  key_.resize(keySize_);
}

void TreeCursor::clear() {
  stack_.clear();
  hasKey_ = false;
  recordNumber_ = 0;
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

bool TreeCursor::search(const uint8_t* value, size_t length, bool findLast, bool* found) {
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
  return descend(file_->header.rootPage, false) && settleForward();
}

bool TreeCursor::last() {
  clear();
  return descend(file_->header.rootPage, true) && settleBackward();
}

bool TreeCursor::next() {
  StackEntry& top = stack_.back();
  PageRef page = file_->load(top.page);
  if (!page) return false;
  ++top.position;
  if (!page->isLeaf()) {
    uint32_t child = page->child(top.position);
    page.reset();
    if (!descend(child, false)) return false;
  }
  return settleForward();
}

bool TreeCursor::previous() {
  StackEntry& top = stack_.back();
  PageRef page = file_->load(top.page);
  if (!page) return false;
  if (!page->isLeaf()) {
    uint32_t child = page->child(top.position);
    page.reset();
    if (!descend(child, true)) return false;
  }
  return settleBackward();
}

bool TreeCursor::locate(const uint8_t* key, uint32_t recordNumber, bool* found) {
  if (!search(key, keySize_, false, found)) return false;
  while (*found) {
    if (recordNumber_ == recordNumber) return true;
    if (!next()) return false;
    *found = hasKey_ && std::memcmp(key_.data(), key, keySize_) == 0;
  }
  return true;
}

}  // namespace cnm::ntx
