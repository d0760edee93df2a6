// Single-key insertion and deletion with splits, merges and rebalancing.
#include "rdd/dbfntx/ntx_tree_edit.h"

#include <cstring>
#include <vector>

#include "rdd/dbfntx/ntx_seek.h"

namespace cnm::ntx {
namespace {

// A copied-out sequence of items (child, record number, key).
class Items {
 public:
  // Keys lie back to back in one byte vector, so key i starts at i * keySize_. The sequence owns
  // its copies, which lets a page be rewritten from items that were read out of it.
  explicit Items(size_t keySize) : keySize_(keySize) {}
  void add(uint32_t child, uint32_t recordNumber, const uint8_t* key) {
    children_.push_back(child);
    records_.push_back(recordNumber);
    keys_.insert(keys_.end(), key, key + keySize_);
  }
  void addFrom(const Page& page, size_t i) { add(page.child(i), page.recordNumber(i), page.key(i)); }
  size_t size() const { return children_.size(); }
  uint32_t child(size_t i) const { return children_[i]; }
  uint32_t recordNumber(size_t i) const { return records_[i]; }
  const uint8_t* key(size_t i) const { return &keys_[i * keySize_]; }

 private:
  size_t keySize_;
  std::vector<uint32_t> children_;
  std::vector<uint32_t> records_;
  std::vector<uint8_t> keys_;
};

// Writes items [from, to) into the page in slot order, then the rightmost
// child, and marks the page changed.
void writeItems(Page* page, const Items& items, size_t from, size_t to, uint32_t rightmost) {
  // The old contents can be wiped first because the items hold copies and never point into the
  // page.
  page->initialise();
  for (size_t i = from; i < to; ++i) page->setItem(i - from, items.child(i), items.recordNumber(i), items.key(i));
  page->keyCount = static_cast<uint16_t>(to - from);
  // A page with k keys has k + 1 children; the last one has no key of its own and sits at index k.
  page->setChild(to - from, rightmost);
  page->changed = true;
}

int compareExact(const TreeShape& shape, const uint8_t* a, const uint8_t* b, size_t keySize) {
  int c = std::memcmp(a, b, keySize);
  return shape.descending ? -c : c;
}

// Brings every underfull page on the path (leaf upwards) back to at least
// halfPage keys, then lets an emptied branch root hand over to its child.
bool fixUnderflow(PageFile* file, const std::vector<StackEntry>& path) {
  const size_t keySize = file->header.keySize;
  const size_t maxItems = file->header.maxItems;
  const size_t half = maxItems / 2;
  // Level 0 is the root, which has no sibling and may hold fewer keys, so the loop stops above it.
  for (size_t level = path.size() - 1; level > 0; --level) {
    PageRef page = file->load(path[level].page);
    if (!page) return false;
    // Only a merge takes a key from the level above, so once a page is full enough nothing higher
    // needs a look.
    if (page->keyCount >= half) break;
    PageRef parent = file->load(path[level - 1].page);
    if (!parent) return false;
    // Without a key the parent has a single child, hence no sibling or separator to work with.
    if (parent->keyCount == 0) {
      file->corruption();
      return false;
    }
    size_t i = path[level - 1].position;
    // With i = 3, s is 2 and the page is paired with its left sibling; with i = 0, s is 0 and the
    // page itself is the left one of the pair.
    size_t s = i > 0 ? i - 1 : 0;  // separator between child(s) and child(s + 1)
    PageRef left = file->load(parent->child(s));
    PageRef right = file->load(parent->child(s + 1));
    if (!left || !right) return false;
    size_t nl = left->keyCount;
    size_t nr = right->keyCount;
    Items all(keySize);
    for (size_t k = 0; k < nl; ++k) all.addFrom(*left, k);
    // The separator comes down between the two key runs. Its child becomes the left page's
    // rightmost child, since an item's child holds the keys that sort before it.
    all.add(left->child(nl), parent->recordNumber(s), parent->key(s));
    for (size_t k = 0; k < nr; ++k) all.addFrom(*right, k);
    uint32_t rightmost = right->child(nr);
    // The 1 is the separator, which moves into the merged page. With maxItems 10, pages of 4 and 5
    // keys merge into 10; pages of 4 and 6 would make 11 and share instead.
    if (nl + nr + 1 <= maxItems) {
      // Merge into the left page; the right one is emptied and freed.
      writeItems(left.get(), all, 0, all.size(), rightmost);
      // Once the separator is gone, the link at s is the one that led to the right page. It is
      // pointed at the left page before the right one is freed.
      parent->removeAt(s);
      parent->setChild(s, left->offset);
      parent->changed = true;
      file->freePage(right.get());
      // The parent has lost a key and may now be underfull itself, so the next round checks it.
      continue;
    }
    // For 4 and 6 keys m is 5: items 0 to 4 go left, item 5 becomes the separator and items 6 to
    // 10 go right, five keys on each side.
    size_t m = (nl + nr) / 2;
    writeItems(left.get(), all, 0, m, all.child(m));
    writeItems(right.get(), all, m + 1, all.size(), rightmost);
    parent->setItem(s, left->offset, all.recordNumber(m), all.key(m));
    parent->changed = true;
    // The parent swapped one separator for another, so its key count is unchanged and the levels
    // above are not affected.
    break;
  }
  PageRef root = file->load(file->header.rootPage);
  if (!root) return false;
  // A merge of the root's last two children leaves it with no key and one child. A leaf root
  // without keys stays, as that is the empty tree.
  if (root->keyCount == 0 && !root->isLeaf()) {
    uint32_t child = root->child(0);
    file->freePage(root.get());
    file->header.rootPage = child;
    file->markHeaderChanged();
  }
  return true;
}

}  // namespace

// Descends to a leaf while noting the child taken on each level, then walks that path back up,
// carrying one item until a page has room for it.
bool insertKey(PageFile* file, const TreeShape& shape, const uint8_t* key, uint32_t recordNumber, bool* inserted) {
  *inserted = false;
  const size_t keySize = file->header.keySize;
  const size_t maxItems = file->header.maxItems;
  if (shape.unique) {
    TreeCursor cursor(file, shape.descending, shape.characterKeys);
    bool found = false;
    if (!cursor.search(key, keySize, false, &found)) return false;
    if (found) return true;
  }
  // Down to the leaf, after every key that is equal or smaller.
  std::vector<StackEntry> path;
  uint32_t offset = file->header.rootPage;
  for (;;) {
    // The depth limit also ends a descent through links that form a loop in a damaged file.
    if (path.size() >= kMaxDepth || offset == 0) {
      file->corruption();
      return false;
    }
    PageRef page = file->load(offset);
    if (!page) return false;
    size_t lo = 0;
    size_t hi = page->keyCount;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      // Going right on equality finds the slot after the last equal key: for 20 in 10, 20, 20, 30
      // the search ends with lo = 3.
      if (compareExact(shape, page->key(mid), key, keySize) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    path.push_back(StackEntry{offset, static_cast<uint16_t>(lo)});
    if (page->isLeaf()) break;
    offset = page->child(lo);
  }
  Items up(keySize);
  up.add(0, recordNumber, key);
  for (size_t level = path.size(); level-- > 0;) {
    PageRef page = file->load(path[level].page);
    if (!page) return false;
    size_t pos = path[level].position;
    size_t n = page->keyCount;
    if (n < maxItems) {
      // The carried item's child is the new page with the lower keys. The link already in place to
      // the split page then follows the new key, so it needs no change.
      page->insertAt(pos, up.child(0), up.recordNumber(0), up.key(0));
      page->changed = true;
      *inserted = true;
      return true;
    }
    // Split: the new page takes the first half, the next key moves up.
    Items all(keySize);
    for (size_t k = 0; k < pos; ++k) all.addFrom(*page, k);
    all.add(up.child(0), up.recordNumber(0), up.key(0));
    for (size_t k = pos; k < n; ++k) all.addFrom(*page, k);
    uint32_t rightmost = page->child(n);
    // With maxItems 10 there are 11 items and h is 5: the new page gets items 0 to 4, item 5 moves
    // up and the old page keeps items 6 to 10.
    size_t h = (maxItems + 1) / 2;
    PageRef fresh = file->newPage();
    if (!fresh) return false;
    // The child of the item that moves up holds keys below it, so it becomes the new page's
    // rightmost child.
    writeItems(fresh.get(), all, 0, h, all.child(h));
    Items next(keySize);
    next.add(fresh->offset, all.recordNumber(h), all.key(h));
    writeItems(page.get(), all, h + 1, all.size(), rightmost);
    up = std::move(next);
    if (level == 0) {
      PageRef root = file->newPage();
      if (!root) return false;
      // The new root starts with one key, the new page on its left and the old root on its right.
      writeItems(root.get(), up, 0, 1, page->offset);
      file->header.rootPage = root->offset;
      file->markHeaderChanged();
      *inserted = true;
      return true;
    }
  }
  return true;  // not reached: the root level always ends the loop
}

bool deleteKey(PageFile* file, const TreeShape& shape, const uint8_t* key, uint32_t recordNumber, bool* found) {
  TreeCursor cursor(file, shape.descending, shape.characterKeys);
  if (!cursor.locate(key, recordNumber, found)) return false;
  if (!*found) return true;
  // The last entry's position is the key's index and also that of its left child, so it still
  // describes the path when the descent below goes on from there.
  std::vector<StackEntry> path = cursor.stack();
  PageRef page = file->load(path.back().page);
  if (!page) return false;
  size_t pos = path.back().position;
  if (page->isLeaf()) {
    page->removeAt(pos);
    page->changed = true;
  } else {
    // The in-order predecessor: the last key of the left subtree.
    uint32_t offset = page->child(pos);
    for (;;) {
      if (path.size() >= kMaxDepth || offset == 0) {
        file->corruption();
        return false;
      }
      PageRef sub = file->load(offset);
      if (!sub) return false;
      size_t n = sub->keyCount;
      if (sub->isLeaf()) {
        if (n == 0) {
          file->corruption();
          return false;
        }
        path.push_back(StackEntry{offset, static_cast<uint16_t>(n - 1)});
        // Only the key and record number are replaced; the left subtree stays linked because its
        // child offset is written back.
        page->setItem(pos, page->child(pos), sub->recordNumber(n - 1), sub->key(n - 1));
        page->changed = true;
        sub->removeAt(n - 1);
        sub->changed = true;
        break;
      }
      // Position n stands for the rightmost child, so fixUnderflow will pair that child with its
      // left sibling.
      path.push_back(StackEntry{offset, static_cast<uint16_t>(n)});
      offset = sub->child(n);
    }
  }
  page.reset();
  // The leaf at the end of the path is the page that lost a key, in both cases, so rebalancing
  // starts there.
  return fixUnderflow(file, path);
}

}  // namespace cnm::ntx
