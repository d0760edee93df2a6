// Page buffers, the page cache, allocation and the free list, the header.
#include "rdd/dbfntx/ntx_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/frame.h"
#include "frame/error.h"
#include "rdd/dbfntx/ntx_codes.h"

namespace cnm::ntx {

// ---- Page ---------------------------------------------------------------------------

void Page::setItem(size_t i, uint32_t childPage, uint32_t recno, const uint8_t* keyBytes) {
  uint8_t* p = data + slot(i);
  putLE32(p + kChildPage, childPage);
  putLE32(p + kRecordNumber, recno);
  std::memcpy(p + kKeyBytes, keyBytes, keySize_);
}

void Page::initialise() {
  std::memset(data, 0, sizeof data);
  keyCount = 0;
  for (size_t i = 0; i <= maxItems_; ++i)
    putLE16(data + kSlotOffsets + 2 * i, static_cast<uint16_t>(identitySlot(maxItems_, keySize_, i)));
}

void Page::insertAt(size_t p, uint32_t childPage, uint32_t recno, const uint8_t* keyBytes) {
  size_t n = keyCount;
  uint16_t spare = static_cast<uint16_t>(slot(n + 1));
  std::memmove(data + kSlotOffsets + 2 * (p + 1), data + kSlotOffsets + 2 * p, 2 * (n + 1 - p));
  putLE16(data + kSlotOffsets + 2 * p, spare);
  ++keyCount;
  setItem(p, childPage, recno, keyBytes);
}

void Page::removeAt(size_t p) {
  size_t n = keyCount;
  uint16_t gone = static_cast<uint16_t>(slot(p));
  std::memmove(data + kSlotOffsets + 2 * p, data + kSlotOffsets + 2 * (p + 1), 2 * (n - p));
  putLE16(data + kSlotOffsets + 2 * n, gone);
  --keyCount;
}

bool Page::wellFormed() const {
  if (keyCount > maxItems_) return false;
  size_t itemSize = static_cast<size_t>(keySize_) + 8;
  size_t lowest = kSlotOffsets + 2 * (static_cast<size_t>(maxItems_) + 1);
  uint16_t starts[kBlockSize / 9 + 1];
  size_t count = static_cast<size_t>(maxItems_) + 1;
  for (size_t i = 0; i < count; ++i) {
    size_t s = slot(i);
    if (s < lowest || s + itemSize > kBlockSize) return false;
    starts[i] = static_cast<uint16_t>(s);
  }
  std::sort(starts, starts + count);
  for (size_t i = 1; i < count; ++i)
    if (static_cast<size_t>(starts[i] - starts[i - 1]) < itemSize) return false;
  return true;
}

// ---- PageSight ------------------------------------------------------------------------

const uint8_t* PageSight::badItem() const {
  static const uint8_t kZeroItem[kBlockSize] = {};
  bad_ = true;
  return kZeroItem;
}

// ---- PageRef ------------------------------------------------------------------------

PageRef& PageRef::operator=(PageRef&& other) noexcept {
  if (this != &other) {
    reset();
    file_ = other.file_;
    page_ = other.page_;
    other.page_ = nullptr;
  }
  return *this;
}

void PageRef::reset() {
  if (page_) file_->release(page_);
  page_ = nullptr;
}

// ---- PageFile: cache ----------------------------------------------------------------

PageFile::PageFile(File file, Header h, size_t cacheSize, size_t retainLimit)
    : header(std::move(h)), file_(std::move(file)), retainLimit_(retainLimit) {
  grow(cacheSize == 0 ? 1 : cacheSize);
}

void PageFile::grow(size_t count) {
  for (size_t i = 0; i < count; ++i) pages_.push_back(std::make_unique<Page>(header.keySize, header.maxItems));
}

size_t PageFile::heldPages() const {
  size_t n = 0;
  for (const auto& p : pages_) n += p->holders > 0;
  return n;
}

Page* PageFile::freeBuffer() {
  size_t n = pages_.size();
  // Below the retention limit a page read from disk gets a buffer of its
  // own, so that a working set of that size is read once.
  if (unused_ == n && n < retainLimit_) grow(std::min<size_t>(16, retainLimit_ - n));
  if (unused_ < pages_.size()) {
    lastTaken_ = unused_;
    return pages_[unused_++].get();
  }
  for (size_t k = 1; k <= n; ++k) {
    size_t i = (lastTaken_ + k) % n;
    Page* p = pages_[i].get();
    if (p->holders == 0 && !p->changed) {
      lastTaken_ = i;
      if (p->offset) byOffset_.erase(p->offset);
      p->offset = 0;
      return p;
    }
  }
  grow(16);
  lastTaken_ = n;
  unused_ = n + 1;
  return pages_[n].get();
}

void PageFile::release(Page* page) {
  if (page->holders <= 0) unrecoverableError(fatal::kIndexInternal, "vq_ntxPageRelease: unused page freed.");
  --page->holders;
}

void PageFile::dropCache() {
  ++generation_;
  unused_ = 0;
  for (auto& p : pages_) {
    p->offset = 0;
    p->changed = false;
    p->holders = 0;
  }
  byOffset_.clear();
}

void PageFile::fail(int genCode, int subCode, int osCode) {
  if (status_.ok()) status_ = IoStatus{genCode, subCode, osCode};
}

void PageFile::corruption(int osCode) {
#ifndef NDEBUG
  std::fprintf(stderr, "ntx corruption: %s\n", name().c_str());
#endif
  fail(gen::kCorruption, ntx_sub::kCorruption, osCode);
}

// ---- PageFile: pages ----------------------------------------------------------------

bool PageFile::viewCovers(uint32_t offset) {
  if (shared) return false;
  if (view_.covers(offset, kBlockSize)) return true;
  // The file grew since it was mapped (or was never mapped): map it again.
  return view_.remap(file_) && view_.covers(offset, kBlockSize);
}

bool PageFile::copyFromView(uint32_t offset, uint8_t* out) {
  if (!viewCovers(offset)) return false;
  std::memcpy(out, view_.data() + offset, kBlockSize);
  if (!view_.broken()) return true;
  view_.unmap();  // cut short under the view: the file tells what is left
  return false;
}

uint64_t PageFile::fileLength() {
  if (view_.isMapped() || (!shared && view_.map(file_))) return view_.length();
  uint64_t length = 0;
  return file_.size(&length) ? length : 0;
}

PageRef PageFile::load(uint32_t offset) {
  if (Page* cached = offset ? byOffset_.find(offset) : nullptr) {
    ++cached->holders;
    return PageRef(this, cached);
  }
  if (offset == 0 || offset % kBlockSize != 0) {
    corruption();
    return PageRef();
  }
  Page* p = freeBuffer();
  size_t got = 0;
  int os = 0;
  if (!copyFromView(offset, p->data) &&
      (!file_.readAt(offset, p->data, kBlockSize, &got, &os) || got != kBlockSize)) {
    corruption(os);
    return PageRef();
  }
  p->keyCount = getLE16(p->data + kKeyCount);
  if (!p->wellFormed()) {
    corruption();
    return PageRef();
  }
  p->offset = offset;
  p->changed = false;
  p->holders = 1;
  byOffset_.insert(offset, p);
  return PageRef(this, p);
}

bool PageFile::save(Page* page) {
  putLE16(page->data + kKeyCount, page->keyCount);
  uint64_t offset = page->offset;
  if (gathering_ && offset >= windowStart_) {
    if (offset + kBlockSize > windowStart_ + kGatherWindow) {
      if (!sendGathered()) return false;
      windowStart_ = offset - offset % kGatherWindow;
      std::memset(window_.data(), 0, kGatherWindow);
    }
    std::memcpy(static_cast<uint8_t*>(window_.data()) + (offset - windowStart_), page->data, kBlockSize);
    if (gatheredFirst_ == gatheredEnd_ || offset < gatheredFirst_) gatheredFirst_ = offset;
    if (offset + kBlockSize > gatheredEnd_) gatheredEnd_ = offset + kBlockSize;
    page->changed = false;
    return true;
  }
  int os = 0;
  if (!file_.writeAt(page->offset, page->data, kBlockSize, &os)) {
    fail(gen::kWrite, ntx_sub::kWrite, os);
    return false;
  }
  page->changed = false;
  written = true;
  if (shared) headerChanged_ = true;
  return true;
}

void PageFile::startGathering() {
  // Without memory for a window, pages are written one by one as before.
  gathering_ = window_.allocate(kGatherWindow);
  windowStart_ = 0;
  gatheredFirst_ = gatheredEnd_ = 0;
}

bool PageFile::sendGathered() {
  if (gatheredFirst_ == gatheredEnd_) return true;
  int os = 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(window_.data()) + (gatheredFirst_ - windowStart_);
  bool ok = file_.writeAt(gatheredFirst_, bytes, gatheredEnd_ - gatheredFirst_, &os);
  gatheredFirst_ = gatheredEnd_ = 0;
  if (!ok) {
    fail(gen::kWrite, ntx_sub::kWrite, os);
    return false;
  }
  written = true;
  if (shared) headerChanged_ = true;
  return true;
}

bool PageFile::stopGathering() {
  if (!gathering_) return true;
  bool ok = sendGathered();
  gathering_ = false;
  window_.release();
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
    header.freePage = ref->child(0);
    ref->setChild(0, 0);
    ref->changed = true;
    headerChanged_ = true;
    return ref;
  }
  if (!lastAppendedKnown_) {
    uint64_t length = 0;
    if (!file_.size(&length)) length = 0;
    length = (length + kBlockSize - 1) / kBlockSize * kBlockSize;
    lastAppended_ = length >= kBlockSize ? static_cast<uint32_t>(length - kBlockSize) : 0;
    lastAppendedKnown_ = true;
  }
  if (lastAppended_ > UINT32_MAX - kBlockSize) {
    fail(gen::kWrite, ntx_sub::kWrite, kOsDiskFull);  // the 32-bit page offsets are used up
    return PageRef();
  }
  lastAppended_ += kBlockSize;
  Page* p = freeBuffer();
  p->initialise();
  p->offset = lastAppended_;
  p->changed = true;
  p->holders = 1;
  byOffset_.insert(p->offset, p);
  return PageRef(this, p);
}

uint64_t PageFile::keyCapacity() {
  uint64_t length = 0;
  if (!file_.size(&length)) length = 0;
  uint64_t blocks = (length + kBlockSize - 1) / kBlockSize;
  if (lastAppendedKnown_) blocks = std::max<uint64_t>(blocks, lastAppended_ / kBlockSize + 1);
  return (blocks > 0 ? blocks - 1 : 0) * header.maxItems;
}

void PageFile::freePage(Page* page) {
  page->keyCount = 0;
  page->setChild(0, header.freePage);
  header.freePage = page->offset;
  page->changed = true;
  headerChanged_ = true;
}

bool PageFile::peek(uint32_t offset, PageSight* sight) {
  if (Page* cached = offset ? byOffset_.find(offset) : nullptr) {
    *sight = PageSight(cached->data, cached->keyCount, header.keySize, header.maxItems);
    return true;
  }
  if (offset != 0 && offset % kBlockSize == 0 && viewCovers(offset)) {
    const uint8_t* data = view_.data() + offset;
    if (checkedGeneration_ != generation_) {
      checked_.clear();
      checkedGeneration_ = generation_;
    }
    size_t number = offset / kBlockSize;
    if (number >= checked_.size()) checked_.resize(std::max<size_t>(number + 1, view_.length() / kBlockSize), false);
    uint16_t keyCount = getLE16(data + kKeyCount);
    if (view_.broken()) {  // cut short under the view
      view_.unmap();
      corruption();
      return false;
    }
    if (!checked_[number]) {
      // Seen for the first time: checked as a whole, as a page read into
      // the cache is.
      Page probe(header.keySize, header.maxItems);
      std::memcpy(probe.data, data, kBlockSize);
      probe.keyCount = keyCount;
      if (!checkSight(PageSight()) || !probe.wellFormed()) {
        corruption();
        return false;
      }
      checked_[number] = true;
    }
    if (keyCount > header.maxItems) {  // changed under the view since
      corruption();
      return false;
    }
    *sight = PageSight(data, keyCount, header.keySize, header.maxItems);
    return true;
  }
  PageRef ref = load(offset);
  if (!ref) return false;
  // The buffer stays cached (and unchanged) until the next page operation.
  *sight = PageSight(ref->data, ref->keyCount, header.keySize, header.maxItems);
  return true;
}

bool PageFile::checkSight(const PageSight& sight) {
  if (view_.broken()) {
    view_.unmap();
    corruption();
    return false;
  }
  if (sight.bad()) {
    corruption();
    return false;
  }
  return true;
}

bool PageFile::saveChanged() {
  bool ok = true;
  for (auto& p : pages_)
    if (p->changed && p->offset != 0) ok = save(p.get()) && ok;
  if (headerChanged_) ok = writeHeader(false) && ok;
  return ok;
}

// ---- PageFile: header ---------------------------------------------------------------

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

// ---- PageFile: locks ----------------------------------------------------------------

void PageFile::lockRead() {
  ++readLocks_;
  if (shared && readLocks_ + writeLocks_ == 1) rereadShortHeader();
}

void PageFile::unlockRead() {
  if (readLocks_ <= 0) unrecoverableError(fatal::kIndexLockCount, "vq_ntxIndexUnLockRead: bad count of locks.");
  --readLocks_;
}

void PageFile::lockWrite() {
  if (readLocks_ > 0) unrecoverableError(fatal::kIndexLockOrder, "vq_ntxIndexLockWrite: writeLock after readLock.");
  ++writeLocks_;
  ++generation_;
  if (shared && writeLocks_ == 1) rereadShortHeader();
}

bool PageFile::unlockWrite() {
  if (writeLocks_ <= 0) unrecoverableError(fatal::kIndexLockCount, "vq_ntxIndexUnLockWrite: bad count of locks.");
  if (readLocks_ > 0) unrecoverableError(fatal::kIndexLockOrder, "vq_ntxIndexUnLockWrite: writeUnLock before readUnLock.");
  if (--writeLocks_ > 0) return true;
  return saveChanged();
}

}  // namespace cnm::ntx
