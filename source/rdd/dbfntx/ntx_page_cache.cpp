// The page cache: buffers, the lookup, retention and reuse.
#include "rdd/dbfntx/ntx_page_cache.h"

#include <algorithm>

#include "frame/error.h"
#include "frame/frame.h"

namespace cnm::ntx {

// Hands out page buffers and takes them back. On a miss the caller gets a buffer from
// freeBuffer(), fills it and calls enter(), which makes it findable with one holder; PageRef later
// gives that holder back through release(). Held or changed buffers are passed over when one is
// reused.
PageCache::PageCache(uint16_t keySize, uint16_t maxItems, size_t retainLimit)
    : keySize_(keySize), maxItems_(maxItems), retainLimit_(retainLimit) {}

void PageCache::grow(size_t count) {
  for (size_t i = 0; i < count; ++i) pages_.push_back(std::make_unique<Page>(keySize_, maxItems_));
}

size_t PageCache::heldPages() const {
  size_t n = 0;
  for (const auto& p : pages_) n += p->holders > 0;
  return n;
}

Page* PageCache::freeBuffer() {
  size_t n = pages_.size();
  // Doubles the count, by 16 at most: 1, 2, 4, 8, 16, 32, 48 and so on, the last step cut to fit
  // retainLimit_.
  if (unused_ == n && n < retainLimit_) grow(std::min({std::max<size_t>(n, 1), kGrowthStep, retainLimit_ - n}));
  if (unused_ < pages_.size()) {
    lastTaken_ = unused_;
    return pages_[unused_++].get();
  }
  // With n = 4 and lastTaken_ = 2 the scan visits 3, 0, 1, 2.
  for (size_t k = 1; k <= n; ++k) {
    size_t i = (lastTaken_ + k) % n;
    Page* p = pages_[i].get();
    if (p->holders == 0 && !p->changed) {
      lastTaken_ = i;
      // Offset 0 is a buffer whose load failed before enter(): no page is displaced, so nothing is
      // counted.
      if (p->offset) {
        index_.erase(p->offset);
        ++reuses_;
      }
      p->offset = 0;
      return p;
    }
  }
  grow(kGrowthStep);
  lastTaken_ = n;
  // The other 15 new buffers go out before the next scan.
  unused_ = n + 1;
  return pages_[n].get();
}

void PageCache::enter(Page* page, uint32_t offset) {
  page->offset = offset;
  page->holders = 1;
  index_.insert(offset, page);
}

void PageCache::release(Page* page) {
  if (page->holders <= 0) unrecoverableError(fatal::kIndexInternal, "vq_ntxPageRelease: unused page freed.");
  --page->holders;
}

void PageCache::drop() {
  // Makes earlier sights stale; the buffers stay allocated.
  ++reuses_;
  unused_ = 0;
  for (auto& p : pages_) {
    p->offset = 0;
    p->changed = false;
    p->holders = 0;
  }
  index_.clear();
}

PageRef& PageRef::operator=(PageRef&& other) noexcept {
  if (this != &other) {
    // Self-assignment would release the page being kept.
    reset();
    cache_ = other.cache_;
    page_ = other.page_;
    other.page_ = nullptr;
  }
  return *this;
}

void PageRef::reset() {
  if (page_) cache_->release(page_);
  page_ = nullptr;
}

}  // namespace cnm::ntx
