// The page layer of an NTX file: page buffers with holder counts, the page
// cache, page allocation with the free list, header reads and writes, and
// the counted read and write locks of the file.
//
// A page is always reached through its slotOffsets (see ntx_format.h):
// pages written by other programs keep their slots in any order.
//
// Failures never raise anything here: the first one is kept in status()
// (generic code, sub code, OS code) for the order engine to raise with the
// file's name. Bad bytes on disk all end in one place, corruption().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_view.h"
#include "platform/zeroed_memory.h"
#include "rdd/coding.h"
#include "rdd/dbfntx/ntx_format.h"
#include "rdd/dbfntx/ntx_page_index.h"

namespace cnm::ntx {

// The first failure of a file operation. genCode 0 means none.
struct IoStatus {
  int genCode = 0;
  int subCode = 0;
  int osCode = 0;
  bool ok() const { return genCode == 0; }
};

// Page buffers a cache starts with; clean pages kept before buffers are
// reused (8 MB).
inline constexpr size_t kInitialBuffers = 32;
inline constexpr size_t kRetainedBuffers = 8192;

// One page buffer: the page's offset, a changed flag, a holder count, the
// key count and the 1024 bytes. Item accessors go through slotOffsets.
class Page {
 public:
  Page(uint16_t keySize, uint16_t maxItems) : keySize_(keySize), maxItems_(maxItems) {}

  uint32_t offset = 0;
  bool changed = false;
  int holders = 0;
  uint16_t keyCount = 0;
  uint8_t data[kBlockSize] = {};

  uint16_t keySize() const { return keySize_; }
  uint16_t maxItems() const { return maxItems_; }

  // Byte offset of the slot located by slotOffsets entry i (0..maxItems).
  size_t slot(size_t i) const { return getLE16(data + kSlotOffsets + 2 * i); }
  uint32_t child(size_t i) const { return getLE32(data + slot(i) + kChildPage); }
  uint32_t recordNumber(size_t i) const { return getLE32(data + slot(i) + kRecordNumber); }
  const uint8_t* key(size_t i) const { return data + slot(i) + kKeyBytes; }
  // A page whose entry-0 child is 0 is a leaf (an empty root is one too).
  bool isLeaf() const { return child(0) == 0; }

  void setChild(size_t i, uint32_t page) { putLE32(data + slot(i) + kChildPage, page); }
  // Writes the item located by entry i.
  void setItem(size_t i, uint32_t childPage, uint32_t recordNumber, const uint8_t* key);

  // All zeros but slotOffsets, which locate the slots in order.
  void initialise();
  // Inserts an item at position p: entries p..n move up by one and the new
  // item takes the spare slot entry n + 1 located. REQUIRES: keyCount <
  // maxItems, p <= keyCount.
  void insertAt(size_t p, uint32_t childPage, uint32_t recordNumber, const uint8_t* key);
  // Removes the key at position p: entries p + 1..n move down by one and
  // the removed entry becomes entry n (the first spare). The child of the
  // removed key is dropped. REQUIRES: p < keyCount.
  void removeAt(size_t p);

  // Whether keyCount and every slotOffsets entry lie within the page with
  // no two slots overlapping. Checked on every page read from disk.
  bool wellFormed() const;

 private:
  uint16_t keySize_;
  uint16_t maxItems_;
};

// A page read where it lies, for searching without copying it: a page of
// the cache, or the page's bytes in the view of the file. The bytes of a
// view may change under it, so every access is checked on its own: an
// entry that leads outside the page marks the page bad and reads as a zero
// item instead. Whoever reads a sight asks PageFile::checkSight() before
// acting on what it read. Valid until the next page operation of its file.
class PageSight {
 public:
  PageSight() = default;
  PageSight(const uint8_t* data, uint16_t keyCount, uint16_t keySize, uint16_t maxItems)
      : data_(data), keyCount_(keyCount), keySize_(keySize), maxItems_(maxItems) {}

  uint16_t keyCount() const { return keyCount_; }
  uint32_t child(size_t i) const { return getLE32(item(i) + kChildPage); }
  uint32_t recordNumber(size_t i) const { return getLE32(item(i) + kRecordNumber); }
  const uint8_t* key(size_t i) const { return item(i) + kKeyBytes; }
  bool isLeaf() const { return child(0) == 0; }
  bool bad() const { return bad_; }
  // Asks the processor to fetch the whole page at once: a binary search
  // over a page not in cache then waits for one memory fetch, not one per
  // key it compares.
  void prefetch() const {
    for (size_t at = 0; at < kBlockSize; at += 64) __builtin_prefetch(data_ + at);
  }

 private:
  // The item located by slotOffsets entry i, or a zero item (page marked
  // bad) when the entry or the slot lies outside the page.
  const uint8_t* item(size_t i) const {
    if (i <= maxItems_ && kSlotOffsets + 2 * i + 2 <= kBlockSize) {
      size_t s = getLE16(data_ + kSlotOffsets + 2 * i);
      if (s >= kSlotOffsets + 2 * (static_cast<size_t>(maxItems_) + 1) && s + keySize_ + 8 <= kBlockSize)
        return data_ + s;
    }
    return badItem();
  }
  const uint8_t* badItem() const;

  const uint8_t* data_ = nullptr;
  uint16_t keyCount_ = 0;
  uint16_t keySize_ = 0;
  uint16_t maxItems_ = 0;
  mutable bool bad_ = false;
};

class PageFile;

// Holds one page of a PageFile: the holder count drops when it goes out of
// scope. Move-only.
class PageRef {
 public:
  PageRef() = default;
  PageRef(PageFile* file, Page* page) : file_(file), page_(page) {}
  ~PageRef() { reset(); }
  PageRef(PageRef&& other) noexcept : file_(other.file_), page_(other.page_) { other.page_ = nullptr; }
  PageRef& operator=(PageRef&& other) noexcept;
  PageRef(const PageRef&) = delete;
  PageRef& operator=(const PageRef&) = delete;

  Page* get() const { return page_; }
  Page* operator->() const { return page_; }
  Page& operator*() const { return *page_; }
  explicit operator bool() const { return page_ != nullptr; }
  void reset();

 private:
  PageFile* file_ = nullptr;
  Page* page_ = nullptr;
};

// An open NTX file with its header state and page cache.
class PageFile {
 public:
  // `file` is open; `header` holds keySize and maxItems (and, for an opened
  // file, every field read). The cache starts with `cacheSize` buffers and
  // grows by 16 when every buffer is held or changed. Besides, while it
  // holds fewer than `retainLimit` buffers, a page read or appended gets a
  // buffer that never held a page (grown 16 at a time when none is left)
  // instead of taking the place of a cached one: seeks that keep
  // coming back to the same few thousand pages then read each of them once.
  // The limit bounds the memory whatever the size of the file.
  PageFile(File file, Header header, size_t cacheSize = kInitialBuffers, size_t retainLimit = kRetainedBuffers);
  ~PageFile() = default;
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // ---- Pages. -------------------------------------------------------------------
  // The page at `offset`, held. A page in the cache is returned with one
  // more holder; otherwise a free buffer is taken and 1024 bytes are read.
  // An empty ref on failure: a page that cannot be read whole, or whose
  // bytes are not a well-formed page, is corruption.
  PageRef load(uint32_t offset);
  // Writes the page (keyCount into bytes 0-1, then 1024 bytes at its
  // offset), clears its changed flag and marks the file written. A failed
  // write is "Write error".
  bool save(Page* page);
  // While pages are gathered (a new file being filled from the bottom up,
  // every page appended), a saved page goes into a window of the file in
  // memory instead, sent in one write when a page falls past the window
  // and at stopGathering(). A window is a 2 MB stretch of the file on a
  // 2 MB boundary: the system keeps such a write as a few large pieces,
  // which the view of the finished file then maps with few translations.
  // A page below the window is written at once; the pages of the window
  // not saved yet (pages still being filled) go out as zeros and are
  // written whole when saved. No page may be read while gathering.
  void startGathering();
  // Sends what was gathered; false ("Write error") when the write failed.
  bool stopGathering();
  // A new page, held and changed: the head of the free list when there is
  // one, else a fresh page appended after the last one. Empty on failure.
  PageRef newPage();
  // Puts an emptied page at the head of the free list and marks it changed.
  void freePage(Page* page);
  // Drops one holder. Releasing a page nobody holds is a broken invariant
  // and ends the process (9999).
  void release(Page* page);
  // The page at `offset` for reading only: the cached page when there is
  // one, else the page where it lies in the view of the file (checked as a
  // whole the first time it is seen), else a page loaded into the cache.
  // False (corruption recorded) for a page that cannot be had.
  bool peek(uint32_t offset, PageSight* sight);
  // Whether what was read through `sight` can be trusted: false, with
  // corruption recorded, when the page proved bad or the file was cut
  // short under the view while it was read.
  bool checkSight(const PageSight& sight);
  // Saves every changed page, then the short header when it was marked.
  bool saveChanged();
  // Forgets every cached page. REQUIRES: no page held or changed.
  void dropCache();

  // ---- Header. ------------------------------------------------------------------
  // Bumps version, then writes all 1024 header bytes (full) or the first
  // 12 (short), and clears the header-changed mark.
  bool writeHeader(bool full);
  // Reads the 12 leading bytes again: freePage is taken over; a changed
  // version or rootPage drops the cache. Fewer than 12 bytes is corruption.
  bool rereadShortHeader();
  void markHeaderChanged() { headerChanged_ = true; }
  bool headerChanged() const { return headerChanged_; }

  // ---- Counted locks. -----------------------------------------------------------
  // A write lock cannot be taken while a read lock is held (9105). Unlocks
  // without a matching lock end the process (9106). Releasing the last
  // write lock saves every changed page and the marked short header; its
  // result is that of saveChanged().
  void lockRead();
  void unlockRead();
  void lockWrite();
  bool unlockWrite();
  int readLocks() const { return readLocks_; }
  int writeLocks() const { return writeLocks_; }
  // Changes whenever the tree may change (a write lock is taken, the cache
  // is dropped): what was learnt from the pages before is stale.
  uint64_t generation() const { return generation_; }

  // ---- State. -------------------------------------------------------------------
  Header header;
  bool shared = false;   // a shared table: saves mark the short header
  bool written = false;  // written since the last commit to disk
  // Offset of the last appended page; 0 in a file being built (the first
  // page goes to 1024). Unknown for an opened file until the first append.
  void startFresh() { lastAppended_ = 0; lastAppendedKnown_ = true; }

  const std::string& name() const { return file_.name(); }
  File& file() { return file_; }
  const IoStatus& status() const { return status_; }
  void clearStatus() { status_ = IoStatus(); }
  // Records a corruption failure (generic code 32, sub code 1012).
  void corruption(int osCode = 0);
  // The most keys the file's pages can hold: maxItems in every block but
  // the header, counting pages appended but not yet written. A walk in key
  // order that meets more keys than this goes round pages shared within
  // the tree.
  uint64_t keyCapacity();
  size_t cacheSize() const { return pages_.size(); }
  // The file's length: of the view when there is one (kept current), else
  // asked of the file.
  uint64_t fileLength();
  // Test support: whether pages are read through a view of the file.
  bool mapped() const { return view_.isMapped(); }
  size_t heldPages() const;

 private:
  void fail(int genCode, int subCode, int osCode);
  // A buffer that never held a page while the cache may still grow, else
  // one with no holder and no change, taken round-robin after the one
  // taken last; the cache grows by 16 when there is none.
  Page* freeBuffer();
  void grow(size_t count);
  // Makes the view cover the page at `offset` when it can: the file is
  // mapped (again) when the page lies past the view. Never in shared use.
  bool viewCovers(uint32_t offset);
  // Copies the page at `offset` from the view; false when there is no
  // usable view (then the file is read).
  bool copyFromView(uint32_t offset, uint8_t* out);

  File file_;
  FileView view_;
  // Pages of the view checked as a whole (wellFormed) since the tree last
  // changed; by page number.
  std::vector<bool> checked_;
  // The gathering window (see startGathering): file bytes windowStart_ ..
  // windowStart_ + kGatherWindow - 1, of which gatheredFirst_ ..
  // gatheredEnd_ - 1 are to be sent.
  static constexpr uint64_t kGatherWindow = uint64_t{2} << 20;
  bool sendGathered();
  bool gathering_ = false;
  ZeroedMemory window_;  // straight from the system, given back at the stop
  uint64_t windowStart_ = 0;
  uint64_t gatheredFirst_ = 0;
  uint64_t gatheredEnd_ = 0;
  uint64_t checkedGeneration_ = 0;
  uint64_t generation_ = 1;
  std::vector<std::unique_ptr<Page>> pages_;
  PageIndex byOffset_;
  size_t lastTaken_ = 0;
  size_t unused_ = 0;  // pages_[unused_..] have never held a page since the last drop
  size_t retainLimit_;
  uint32_t lastAppended_ = 0;
  bool lastAppendedKnown_ = false;
  bool headerChanged_ = false;
  int readLocks_ = 0;
  int writeLocks_ = 0;
  IoStatus status_;
};

}  // namespace cnm::ntx
