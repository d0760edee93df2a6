// The page source of an NTX file: load and peek, saving, allocation and
// the free list, the header, the counted locks.
#include "rdd/dbfntx/ntx_page_file.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "frame/error.h"
#include "frame/frame.h"
#include "rdd/dbfntx/ntx_codes.h"

namespace cnm::ntx {

// Supplies the tree with pages and carries its changes back to the file. Reads look in the cache
// first, then, for peek() on an unshared file, in the mapped view, then in the file itself.
// Changed pages wait in the cache until save(), and the release of the last write lock saves them,
// followed by the short header. In a shared file the header's version tells the next outermost
// lock whether its cached pages are still good.
PageFile::PageFile(File file, Header h, size_t retainLimit)
    : header(std::move(h)),
      file_(std::move(file)),
      cache_(header.keySize, header.maxItems, retainLimit),
      mappedPages_(header.keySize, header.maxItems) {}

void PageFile::fail(int genCode, int subCode, int osCode) {
  // Later failures are often consequences of the first, so they don't replace it.
  if (status_.ok()) status_ = IoStatus{genCode, subCode, osCode};
}

void PageFile::corruption(int osCode) {
#ifndef NDEBUG
  std::fprintf(stderr, "ntx corruption: %s\n", name().c_str());
#endif
  fail(gen::kCorruption, ntx_sub::kCorruption, osCode);
}

void PageFile::noteWritten() {
  written = true;
  // The header write that follows bumps the version, by which other users of a shared file learn
  // that their cached pages are stale.
  if (shared) headerChanged_ = true;
}

// ---- Pages ------------------------------------------------------------------------------

PageRef PageFile::load(uint32_t offset) {
  if (Page* cached = cache_.find(offset)) {
    ++cached->holders;
    return PageRef(&cache_, cached);
  }
  // Block 0 is the header, and pages start on multiples of 1024.
  if (offset == 0 || offset % kBlockSize != 0) {
    corruption();
    return PageRef();
  }
  Page* p = cache_.freeBuffer();
  size_t got = 0;
  int os = 0;
  if (!file_.readAt(offset, p->data, kBlockSize, &got, &os) || got != kBlockSize) {
    corruption(os);
    return PageRef();
  }
  // Set before the check, which tests this count and not the bytes. Until enter() the lookup
  // doesn't know the buffer, so a failed read leaves no bad page to be found.
  p->keyCount = getLE16(p->data + kKeyCount);
  if (!p->wellFormed()) {
    corruption();
    return PageRef();
  }
  p->changed = false;
  cache_.enter(p, offset);
  return PageRef(&cache_, p);
}

bool PageFile::peek(uint32_t offset, PageSight* sight) {
  if (Page* cached = cache_.find(offset)) {
    *sight = PageSight(cached->data, cached->keyCount, header.keySize, header.maxItems, sightEpoch());
    return true;
  }
  // A shared file is not read through the view, since others may change it.
  if (!shared && offset != 0 && offset % kBlockSize == 0) {
    switch (mappedPages_.sight(file_, offset, generation_, sightEpoch(), sight)) {
      case MappedPages::Answer::kSight: return true;
      case MappedPages::Answer::kBad: corruption(); return false;
      case MappedPages::Answer::kElsewhere: break;
    }
  }
  // Loading may displace a cached page and move sightEpoch(), so the sight is stamped afterwards.
  PageRef ref = load(offset);
  if (!ref) return false;
  // The buffer stays cached (and unchanged) until the next page operation.
  *sight = PageSight(ref->data, ref->keyCount, header.keySize, header.maxItems, sightEpoch());
  return true;
}

bool PageFile::checkSight(const PageSight& sight) {
  assert(sight.epoch() == sightEpoch() && "a sight used after a later page operation");
  // broken() is asked first because it also retires the view; later peeks then go through load().
  // A broken view fails a sight of a cached page too.
  if (mappedPages_.broken() || sight.bad()) {
    corruption();
    return false;
  }
  return true;
}

bool PageFile::save(Page* page) {
  putLE16(page->data + kKeyCount, page->keyCount);
  int os = 0;
  WriteGatherer::Put put = gatherer_.put(&file_, page->offset, page->data, &os);
  if (gatherer_.takeWritten()) noteWritten();
  // Outside gathering the page goes straight to its place in the file.
  if (put == WriteGatherer::Put::kNotTaken && !file_.writeAt(page->offset, page->data, kBlockSize, &os))
    put = WriteGatherer::Put::kFailed;
  if (put == WriteGatherer::Put::kFailed) {
    fail(gen::kWrite, ntx_sub::kWrite, os);
    return false;
  }
  // Reached on success alone: after a failed write the page stays changed, so it keeps its buffer
  // and the next saveChanged() tries it again.
  page->changed = false;
  if (put == WriteGatherer::Put::kNotTaken) noteWritten();
  return true;
}

bool PageFile::stopGathering() {
  int os = 0;
  bool ok = gatherer_.stop(&file_, &os);
  // Asked before the result is looked at, so that whatever was written counts even when stop()
  // fails.
  if (gatherer_.takeWritten()) noteWritten();
  if (!ok) fail(gen::kWrite, ntx_sub::kWrite, os);
  return ok;
}

PageRef PageFile::newPage() {
  if (header.freePage != 0) {
    PageRef ref = load(header.freePage);
    if (!ref) return ref;
    // A page on the free list holds no key; anything else is not free.
    if (ref->keyCount != 0) {
      corruption();
      return PageRef();
    }
    // Free pages are chained through child 0. With the head at 5120 and its child 0 at 3072, page
    // 5120 is handed out and 3072 becomes the head.
    header.freePage = ref->child(0);
    // Cuts the link to the free list; the page is now an empty leaf.
    ref->setChild(0, 0);
    ref->changed = true;
    headerChanged_ = true;
    return ref;
  }
  if (!lastAppendedKnown_) {
    uint64_t length = 0;
    if (!file_.size(&length)) length = 0;
    // Rounds a partial last block up: 5000 bytes count as 5120, the last page is then at 4096 and
    // the new one goes to 5120.
    length = (length + kBlockSize - 1) / kBlockSize * kBlockSize;
    lastAppended_ = length >= kBlockSize ? static_cast<uint32_t>(length - kBlockSize) : 0;
    lastAppendedKnown_ = true;
  }
  // Tested before the addition, which could wrap to 0. The highest offset given out is 4294966272.
  if (lastAppended_ > UINT32_MAX - kBlockSize) {
    fail(gen::kWrite, ntx_sub::kWrite, kOsDiskFull);  // the 32-bit page offsets are used up
    return PageRef();
  }
  lastAppended_ += kBlockSize;
  Page* p = cache_.freeBuffer();
  p->initialise();
  // Keeps the buffer from being reused before the page is saved; the file doesn't hold the page
  // yet.
  p->changed = true;
  cache_.enter(p, lastAppended_);
  return PageRef(&cache_, p);
}

void PageFile::freePage(Page* page) {
  // newPage() takes a page with keys on the free list for corruption.
  page->keyCount = 0;
  page->setChild(0, header.freePage);
  header.freePage = page->offset;
  page->changed = true;
  headerChanged_ = true;
}

bool PageFile::saveChanged() {
  bool ok = true;
  // save() stands before ok in the expression, so one failure doesn't keep the remaining pages
  // from being written.
  for (auto& p : cache_.buffers())
    if (p->changed && p->offset != 0) ok = save(p.get()) && ok;
  // Tested after the loop, because in a shared file saving a page sets this mark.
  if (headerChanged_) ok = writeHeader(false) && ok;
  return ok;
}

void PageFile::dropCache() {
  ++generation_;
  cache_.drop();
}

uint64_t PageFile::keyCapacity() {
  uint64_t length = 0;
  if (!file_.size(&length)) length = 0;
  uint64_t blocks = (length + kBlockSize - 1) / kBlockSize;
  // Appended pages may not be in the file yet. With 10240 bytes on disk and the last page at 12288
  // there are 13 blocks, so 12 pages of maxItems keys.
  if (lastAppendedKnown_) blocks = std::max<uint64_t>(blocks, lastAppended_ / kBlockSize + 1);
  return (blocks > 0 ? blocks - 1 : 0) * header.maxItems;
}

uint64_t PageFile::fileLength() {
  if (uint64_t viewed = shared ? 0 : mappedPages_.length(file_)) return viewed;
  uint64_t length = 0;
  return file_.size(&length) ? length : 0;
}

// ---- Header -----------------------------------------------------------------------------

bool PageFile::writeHeader(bool full) {
  ++header.version;
  uint8_t block[kBlockSize];
  size_t size = kShortHeaderSize;
  if (full) {
    header.encode(block);
    size = kBlockSize;
  } else {
    header.encodeShort(block);
  }
  int os = 0;
  if (!file_.writeAt(0, block, size, &os)) {
    fail(gen::kWrite, ntx_sub::kWrite, os);
    return false;
  }
  headerChanged_ = false;
  // Set directly: noteWritten() would mark a shared file's header as changed again.
  written = true;
  return true;
}

bool PageFile::rereadShortHeader() {
  uint8_t bytes[kShortHeaderSize];
  size_t got = 0;
  int os = 0;
  if (!file_.readAt(0, bytes, sizeof bytes, &got, &os) || got != sizeof bytes) {
    corruption(os);
    return false;
  }
  // Decoded into a copy, so the old version and root are still there to compare.
  Header fresh = header;
  fresh.decodeShort(bytes);
  header.freePage = fresh.freePage;
  if (fresh.version != header.version || fresh.rootPage != header.rootPage) {
    dropCache();
    header.version = fresh.version;
    header.rootPage = fresh.rootPage;
  }
  return true;
}

// ---- Counted locks ----------------------------------------------------------------------

void PageFile::lockRead() {
  ++readLocks_;
  // Done for the outermost lock alone: under a write lock, a reread could drop changed pages and
  // overwrite an unsaved freePage.
  if (shared && readLocks_ + writeLocks_ == 1) rereadShortHeader();
}

void PageFile::unlockRead() {
  if (readLocks_ <= 0) unrecoverableError(fatal::kIndexLockCount, "vq_ntxIndexUnLockRead: bad count of locks.");
  --readLocks_;
}

void PageFile::lockWrite() {
  if (readLocks_ > 0) unrecoverableError(fatal::kIndexLockOrder, "vq_ntxIndexLockWrite: writeLock after readLock.");
  ++writeLocks_;
  // Pages in the view are checked anew from here on.
  ++generation_;
  if (shared && writeLocks_ == 1) rereadShortHeader();
}

bool PageFile::unlockWrite() {
  if (writeLocks_ <= 0) unrecoverableError(fatal::kIndexLockCount, "vq_ntxIndexUnLockWrite: bad count of locks.");
  if (readLocks_ > 0) unrecoverableError(fatal::kIndexLockOrder, "vq_ntxIndexUnLockWrite: writeUnLock before readUnLock.");
  // Inner unlocks save nothing and report success; a write error shows at the outermost one.
  if (--writeLocks_ > 0) return true;
  return saveChanged();
}

}  // namespace cnm::ntx
