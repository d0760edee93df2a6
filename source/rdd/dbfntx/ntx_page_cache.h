// The page cache of one NTX file: page buffers with holder counts, found
// by page offset (ntx_page_index.h), and the choice of a buffer for the
// next page read or appended.
//
// Invariants:
//   - a buffer holds at most one page (offset 0: none), and the lookup
//     knows exactly the buffers that hold one;
//   - a buffer that is held (holders > 0) or changed keeps its page: it is
//     never given to another page;
//   - the buffers never move, so a Page* stays valid for the cache's life.
//
// Retention: the cache starts without buffers, so that a small file costs
// only the buffers its pages need. While it has fewer than `retainLimit`, a
// page read or appended gets a buffer that never held a page (when none is
// left, as many more as it has, 16 at most, are made) instead of
// taking the place of a cached one: seeks that keep coming back to the same
// few thousand pages then read each of them once. Past the limit, buffers
// with no holder and no change are reused round-robin after the one taken
// last; the cache grows by 16 only when every buffer is held or changed.
// The limit bounds the memory whatever the size of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "rdd/dbfntx/ntx_page.h"
#include "rdd/dbfntx/ntx_page_index.h"

namespace cnm::ntx {

// Clean pages kept before buffers are reused (8 MB), and the most buffers
// made at one time.
inline constexpr size_t kRetainedBuffers = 8192;
inline constexpr size_t kGrowthStep = 16;

class PageCache {
 public:
  PageCache(uint16_t keySize, uint16_t maxItems, size_t retainLimit);
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  // The buffer holding the page at `offset`, or null.
  Page* find(uint32_t offset) const { return offset && !index_.empty() ? index_.find(offset) : nullptr; }
  // A buffer for a new page (its old page, if any, forgotten): not entered
  // in the lookup until enter().
  Page* freeBuffer();
  // The buffer now holds the page at `offset`, with one holder.
  // REQUIRES: offset != 0, no other buffer holds that page.
  void enter(Page* page, uint32_t offset);
  // Drops one holder. Releasing a page nobody holds is a broken invariant
  // and ends the process (9999).
  void release(Page* page);
  // Forgets every page. REQUIRES: no page held or changed.
  void drop();

  // Every buffer, for a pass over the changed pages.
  const std::vector<std::unique_ptr<Page>>& buffers() const { return pages_; }
  size_t size() const { return pages_.size(); }
  size_t heldPages() const;
  // Counts the buffers given to another page than the one they held: a
  // sight of a cached page is stale once this moved.
  uint64_t reuses() const { return reuses_; }

 private:
  void grow(size_t count);

  uint16_t keySize_;
  uint16_t maxItems_;
  std::vector<std::unique_ptr<Page>> pages_;
  PageIndex index_;
  size_t lastTaken_ = 0;
  size_t unused_ = 0;  // pages_[unused_..] have never held a page since the last drop
  size_t retainLimit_;
  uint64_t reuses_ = 0;
};

// Holds one page of a cache: the holder count drops when it goes out of
// scope. Move-only.
class PageRef {
 public:
  PageRef() = default;
  PageRef(PageCache* cache, Page* page) : cache_(cache), page_(page) {}
  ~PageRef() { reset(); }
  PageRef(PageRef&& other) noexcept : cache_(other.cache_), page_(other.page_) { other.page_ = nullptr; }
  PageRef& operator=(PageRef&& other) noexcept;
  PageRef(const PageRef&) = delete;
  PageRef& operator=(const PageRef&) = delete;

  Page* get() const { return page_; }
  Page* operator->() const { return page_; }
  Page& operator*() const { return *page_; }
  explicit operator bool() const { return page_ != nullptr; }
  void reset();

 private:
  PageCache* cache_ = nullptr;
  Page* page_ = nullptr;
};

}  // namespace cnm::ntx
