// The top two levels of a tree, flattened.
#include "rdd/dbfntx/ntx_top_levels.h"

#include <cstring>

#include "rdd/dbfntx/ntx_key_order.h"
#include "rdd/dbfntx/ntx_page_file.h"

namespace cnm::ntx {

bool TopLevels::find(PageFile* file, const uint8_t* value, size_t length, bool findLast, bool descending,
                     bool characterKeys, Place* place) {
  // Under a write lock the tree may change within one generation.
  if (!file->mapped() || file->shared || file->writeLocks() > 0) return false;
  if (generation_ != file->generation()) {
    generation_ = file->generation();
    searches_ = 0;
    built_ = usable_ = false;
    keys_.clear();
    heads_.clear();
    places_.clear();
  }
  if (!built_) {
    if (++searches_ < searchesFirst_) return false;
    built_ = true;
    const bool statusWasOk = file->status().ok();
    usable_ = build(file, descending, characterKeys);
    if (!usable_) {
      if (statusWasOk) file->clearStatus();
      keys_.clear();
      heads_.clear();
      places_.clear();
    }
  }
  if (!usable_ || descending != descending_ || characterKeys != characterKeys_) return false;
  // The first key the search does not pass (c < 0 passes; c == 0 too for
  // the last match), as the page searches find it. The keys' heads decide
  // their first eight bytes.
  const size_t headBytes = length < 8 ? length : 8;
  const uint64_t mask = headBytes == 0 ? 0 : ~uint64_t{0} << (64 - 8 * headBytes);
  const uint64_t valueHead = bigEndianPrefix(value, headBytes);
  size_t lo = 0;
  size_t hi = places_.size() - 1;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const uint64_t keyHead = heads_[mid] & mask;
    int bytes = keyHead != valueHead ? (keyHead < valueHead ? -1 : 1)
                : length > 8       ? compareKeyBytes(&keys_[mid * keySize_ + 8], value + 8, length - 8)
                                   : 0;
    int c = treeOrder(bytes, length, keySize_, descending_, characterKeys_);
    if (c < 0 || (findLast && c == 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  *place = places_[lo];
  ++file->searchCounts().placedByTopLevels;
  return true;
}

// 1. The root: a branch, its keys and children copied (a sight lasts
//    until the next page is read).
// 2. Each child in turn: its keys and places and the place past them,
//    which the root key after the child then takes.
// 3. The whole sequence in order, or no summary.
bool TopLevels::build(PageFile* file, bool descending, bool characterKeys) {
  keySize_ = file->header.keySize;
  descending_ = descending;
  characterKeys_ = characterKeys;
  const uint32_t rootOffset = file->header.rootPage;
  std::vector<uint8_t> rootKeys;
  std::vector<uint32_t> children;
  {
    PageSight root;
    if (!file->peek(rootOffset, &root)) return false;
    const size_t count = root.keyCount();
    rootKeys.resize(count * keySize_);
    for (size_t i = 0; i < count; ++i) std::memcpy(&rootKeys[i * keySize_], root.key(i), keySize_);
    for (size_t i = 0; i <= count; ++i) children.push_back(root.child(i));
    if (!file->checkSight(root)) return false;
  }
  for (uint32_t child : children)
    if (child == 0 || child == rootOffset) return false;  // a leaf root, or a page twice on the path
  for (size_t i = 0; i < children.size(); ++i) {
    if (!addChild(file, children[i], static_cast<uint16_t>(i))) return false;
    // The root key after child i: a search that stops there stops past
    // child i's keys, the place just added.
    if (i + 1 < children.size()) keys_.insert(keys_.end(), &rootKeys[i * keySize_], &rootKeys[(i + 1) * keySize_]);
  }
  const size_t count = places_.size() - 1;
  for (size_t i = 1; i < count; ++i)
    if (compareInTree(&keys_[(i - 1) * keySize_], &keys_[i * keySize_], keySize_, keySize_, descending_,
                      characterKeys_) > 0)
      return false;
  for (size_t i = 0; i < count; ++i) heads_.push_back(bigEndianPrefix(&keys_[i * keySize_], keySize_));
  return true;
}

bool TopLevels::addChild(PageFile* file, uint32_t offset, uint16_t rootPosition) {
  PageSight page;
  if (!file->peek(offset, &page)) return false;
  const size_t count = page.keyCount();
  for (size_t j = 0; j < count; ++j) {
    const uint8_t* key = page.key(j);
    keys_.insert(keys_.end(), key, key + keySize_);
    places_.push_back(Place{offset, page.child(j), rootPosition, static_cast<uint16_t>(j)});
  }
  // Past the child's keys: its last child. A child page without children
  // is a leaf: the tree is too shallow for the summary.
  places_.push_back(Place{offset, page.child(count), rootPosition, static_cast<uint16_t>(count)});
  if (!file->checkSight(page)) return false;
  for (size_t j = places_.size() - count - 1; j < places_.size(); ++j)
    if (places_[j].next == 0) return false;
  return true;
}

}  // namespace cnm::ntx
