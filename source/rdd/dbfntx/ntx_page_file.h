// An open NTX file: the one source of its pages for the tree (search,
// stepping, key maintenance, the bulk build), the header state, page
// allocation with the free list, and the counted read and write locks.
//
// The tree asks for a page in one of two ways and never learns where it
// came from:
//   load(offset)  the page held in a buffer of the cache, to change it or
//                 keep it across other page operations;
//   peek(offset)  a sight of the page for reading only, wherever it lies
//                 first of: the cache (a cached page may be newer than the
//                 file), the view of the file (ntx_mapped_pages.h: a file
//                 used exclusively), else read into the cache.
// The cache (ntx_page_cache.h) and the view are rooms of their own; while
// the bulk build fills a new file, saved pages go through the write
// gatherer (ntx_write_gather.h).
//
// Failures never raise anything here: the first one is kept in status()
// (generic code, sub code, OS code) for the order engine to raise with the
// file's name. Bad bytes on disk all end in one place, corruption().
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "rdd/dbfntx/ntx_format.h"
#include "rdd/dbfntx/ntx_mapped_pages.h"
#include "rdd/dbfntx/ntx_page.h"
#include "rdd/dbfntx/ntx_page_cache.h"
#include "rdd/dbfntx/ntx_search_counts.h"
#include "rdd/dbfntx/ntx_top_levels.h"
#include "rdd/dbfntx/ntx_write_gather.h"

namespace cnm::ntx {

// The first failure of a file operation. genCode 0 means none.
struct IoStatus {
  int genCode = 0;
  int subCode = 0;
  int osCode = 0;
  bool ok() const { return genCode == 0; }
};

class PageFile {
 public:
  // `file` is open; `header` holds keySize and maxItems (and, for an opened
  // file, every field read). The cache's limit: see ntx_page_cache.h.
  PageFile(File file, Header header, size_t retainLimit = kRetainedBuffers);
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // ---- Pages. -------------------------------------------------------------------
  // The page at `offset`, held in the cache: one more holder when cached,
  // else a buffer taken and 1024 bytes read. An empty ref on failure: a
  // page that cannot be read whole, or whose bytes are not a well-formed
  // page, is corruption.
  PageRef load(uint32_t offset);
  // A sight of the page at `offset` for reading only (see above). False
  // (corruption recorded) for a page that cannot be had.
  bool peek(uint32_t offset, PageSight* sight);
  // A hint that the page at `offset` is peeked next: where it lies in the
  // view, the processor starts fetching all of it. Reads nothing.
  void prefetch(uint32_t offset) const {
    if (!shared) mappedPages_.prefetch(offset);
  }
  // Whether what was read through `sight` can be trusted: false, with
  // corruption recorded, when the page proved bad or the file was cut
  // short under the view while it was read.
  bool checkSight(const PageSight& sight);
  // Writes the page (keyCount into bytes 0-1, then its 1024 bytes), clears
  // its changed flag and marks the file written. While pages are gathered
  // the page may go into the write window instead. A failed write is
  // "Write error".
  bool save(Page* page);
  // Gathers the pages saved from now on into large writes (see
  // ntx_write_gather.h). No page may be read while gathering.
  void startGathering() { gatherer_.start(); }
  // Sends what was gathered; false ("Write error") when the write failed.
  bool stopGathering();
  // A new page, held and changed: the head of the free list when there is
  // one, else a fresh page appended after the last one. Empty on failure.
  PageRef newPage();
  // Puts an emptied page at the head of the free list and marks it changed.
  void freePage(Page* page);
  // Drops one holder (see PageCache::release).
  void release(Page* page) { cache_.release(page); }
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
  // The file's length: the view's when there is one, else the file's.
  uint64_t fileLength();
  size_t cacheSize() const { return cache_.size(); }
  size_t heldPages() const { return cache_.heldPages(); }
  // Whether pages are read through a view of the file.
  bool mapped() const { return mappedPages_.mapped(); }
  // The tree's two top levels flattened for searching (ntx_top_levels.h).
  TopLevels& topLevels() { return topLevels_; }
  // What the search's shortcuts served (ntx_search_counts.h).
  SearchCounts& searchCounts() { return searchCounts_; }

 private:
  void fail(int genCode, int subCode, int osCode);
  void noteWritten();
  // The count of page operations that may leave a sight stale (a cache
  // buffer given to another page, the cache dropped).
  uint64_t sightEpoch() const { return cache_.reuses(); }

  File file_;
  PageCache cache_;
  MappedPages mappedPages_;
  WriteGatherer gatherer_;
  TopLevels topLevels_;
  SearchCounts searchCounts_;
  uint64_t generation_ = 1;
  uint32_t lastAppended_ = 0;
  bool lastAppendedKnown_ = false;
  bool headerChanged_ = false;
  int readLocks_ = 0;
  int writeLocks_ = 0;
  IoStatus status_;
};

}  // namespace cnm::ntx
