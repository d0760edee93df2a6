// The bottom-up page fill and the balancing pass.
#include "rdd/dbfntx/ntx_tree_writer.h"

#include <cstring>

namespace cnm::ntx {

TreeWriter::TreeWriter(PageFile* file, bool unique)
    : file_(file), unique_(unique), keySize_(file->header.keySize), maxItems_(file->header.maxItems) {
  lastKey_.resize(keySize_);
}

bool TreeWriter::add(const uint8_t* key, uint32_t recordNumber) {
  if (unique_) {
    if (haveLastKey_ && std::memcmp(lastKey_.data(), key, keySize_) == 0) return true;
    std::memcpy(lastKey_.data(), key, keySize_);
    haveLastKey_ = true;
  }
  uint32_t carried = 0;
  for (size_t level = 0;; ++level) {
    if (level == levels_.size()) {
      levels_.push_back(file_->newPage());
      if (!levels_.back()) return false;
    }
    Page* page = levels_[level].get();
    if (page->keyCount < maxItems_) {
      // Pages being filled keep the identity order: key n goes to slot n.
      page->setItem(page->keyCount, carried, recordNumber, key);
      ++page->keyCount;
      page->changed = true;
      return true;
    }
    page->setChild(page->keyCount, carried);
    if (!file_->save(page)) return false;
    carried = page->offset;
    levels_[level] = file_->newPage();
    if (!levels_[level]) return false;
  }
}

bool TreeWriter::finish() {
  if (levels_.empty()) {
    levels_.push_back(file_->newPage());
    if (!levels_.back()) return false;
  }
  bool needsBalance = false;
  for (size_t level = 0; level + 1 < levels_.size(); ++level) {
    Page* above = levels_[level + 1].get();
    above->setChild(above->keyCount, levels_[level]->offset);
    above->changed = true;
    if (levels_[level]->keyCount < maxItems_ / 2) needsBalance = true;
  }
  file_->header.rootPage = levels_.back()->offset;
  if (needsBalance) {
    // Down the right edge from the root to the leaves. A page's key count
    // is judged when the walk reaches it, after the level above has been
    // balanced.
    for (size_t level = levels_.size() - 1; level > 0; --level) {
      Page* page = levels_[level].get();
      if (page->keyCount >= 1 && levels_[level - 1]->keyCount < maxItems_ / 2 && !balance(page)) return false;
    }
  }
  levels_.clear();
  return true;
}

void TreeWriter::rewrite(Page* page, const std::vector<Item>& items, uint32_t rightmost) {
  // The items may point into this very page: copy them out first.
  std::vector<uint8_t> keys(items.size() * keySize_);
  for (size_t i = 0; i < items.size(); ++i) std::memcpy(&keys[i * keySize_], items[i].key, keySize_);
  page->initialise();
  for (size_t i = 0; i < items.size(); ++i) page->setItem(i, items[i].child, items[i].recordNumber, &keys[i * keySize_]);
  page->keyCount = static_cast<uint16_t>(items.size());
  page->setChild(items.size(), rightmost);
  page->changed = true;
}

bool TreeWriter::balance(Page* parent) {
  size_t last = parent->keyCount - 1;
  PageRef left = file_->load(parent->child(last));
  PageRef right = file_->load(parent->child(parent->keyCount));
  if (!left || !right) return false;
  size_t nl = left->keyCount;
  size_t nr = right->keyCount;
  size_t keep = (nl + nr + 1) / 2;
  if (keep >= nl) return true;  // nothing to move over

  // Copies of everything involved, since all three pages are rewritten.
  std::vector<uint8_t> bytes((nl + 1 + nr) * keySize_);
  std::vector<Item> all;  // left's keys, the separator, right's keys
  auto take = [&](uint32_t child, uint32_t recno, const uint8_t* key) {
    std::memcpy(&bytes[all.size() * keySize_], key, keySize_);
    all.push_back(Item{child, recno, &bytes[all.size() * keySize_]});
  };
  for (size_t i = 0; i < nl; ++i) take(left->child(i), left->recordNumber(i), left->key(i));
  uint32_t leftRightmost = left->child(nl);
  take(leftRightmost, parent->recordNumber(last), parent->key(last));
  for (size_t i = 0; i < nr; ++i) take(right->child(i), right->recordNumber(i), right->key(i));
  uint32_t rightRightmost = right->child(nr);

  // Left keeps its first `keep` keys; the next one becomes the separator,
  // its child the left page's rightmost child.
  std::vector<Item> leftItems(all.begin(), all.begin() + static_cast<ptrdiff_t>(keep));
  const Item& separator = all[keep];
  std::vector<Item> rightItems(all.begin() + static_cast<ptrdiff_t>(keep) + 1, all.end());
  rewrite(left.get(), leftItems, separator.child);
  rewrite(right.get(), rightItems, rightRightmost);
  parent->setItem(last, left->offset, separator.recordNumber, separator.key);
  parent->changed = true;
  return true;
}

bool writeSortedKeys(KeySorter* sorter, PageFile* file, bool unique) {
  TreeWriter writer(file, unique);
  const uint8_t* key = nullptr;
  uint32_t recordNumber = 0;
  // The full pages of the fill only append: they are gathered into large
  // writes. The balancing pass reads pages back, so it starts after them.
  file->startGathering();
  bool ok = true;
  while (ok && sorter->next(&key, &recordNumber)) ok = writer.add(key, recordNumber);
  ok = file->stopGathering() && ok;
  return ok && writer.finish();
}

}  // namespace cnm::ntx
