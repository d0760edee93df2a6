// Whole records between a table's record buffer and its file: the view,
// the read-ahead window, the record cache and the write-behind run.
#include "rdd/record_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace cnm {

void RecordFile::attach(File* file, uint16_t headerLength, uint16_t recordLength, uint32_t recordsInFile,
                        bool exclusive) {
  assert(recordLength >= 1);
  detach();
  file_ = file;
  headerLength_ = headerLength;
  recordLength_ = recordLength;
  fileRecords_ = recordsInFile;
  exclusive_ = exclusive;
  // A table no other open can change is read through a view when the
  // system gives one; else reads go to the file as before.
  if (exclusive_) view_.map(*file_);
}

void RecordFile::detach() {
  view_.unmap();
  file_ = nullptr;
  aheadBuffer_.clear();
  aheadBuffer_.shrink_to_fit();
  aheadFirst_ = aheadCount_ = 0;
  lastRead_ = sequentialRun_ = 0;
  cacheBytes_.clear();
  cacheBytes_.shrink_to_fit();
  cacheRecord_.clear();
  cacheRecord_.shrink_to_fit();
  cacheLastUsed_.clear();
  cacheLastUsed_.shrink_to_fit();
  dropWrites();
  written_ = false;
}

// ---- Reading ------------------------------------------------------------------------------

bool RecordFile::readMapped(uint64_t offset, size_t n, uint8_t* out, bool* ok) {
  if (!view_.isMapped()) return false;
  // Past the view: the file may have grown since it was mapped.
  if (!view_.covers(offset, n) && !view_.remap(*file_)) return false;
  if (!view_.covers(offset, n)) {
    *ok = false;  // the file is too short
    return true;
  }
  std::memcpy(out, view_.data() + offset, n);
  if (view_.broken()) {
    // The file was cut short under the view: reads go to the file from now
    // on, which tells what is still there.
    view_.unmap();
    return false;
  }
  *ok = true;
  return true;
}

// A view shows zeros, with no fault, past the end of a file cut short
// within a page. A record read from it that starts or ends in a zero byte
// may be such a one (a flag byte is never 0; a record that ends in 0 is
// rare), so the file is asked instead: it tells whether the record is there.
bool RecordFile::endsInZero(const uint8_t* record) const { return record[0] == 0 || record[recordLength_ - 1] == 0; }

bool RecordFile::read(uint32_t n, uint8_t* out, int* osCode) {
  assert(attached() && n >= 1);
  *osCode = 0;
  if (pendingHolds(n)) {
    std::memcpy(out, &pendingBuffer_[static_cast<size_t>(n - pendingFirst_) * recordLength_], recordLength_);
    return true;
  }
  bool ok = false;
  if (readMapped(offsetOf(n), recordLength_, out, &ok) && (!ok || !endsInZero(out))) return ok;
  return readUnmapped(n, out, osCode);
}

bool RecordFile::readUnmapped(uint32_t n, uint8_t* out, int* osCode) {
  sequentialRun_ = (lastRead_ != 0 && n == lastRead_ + 1) ? sequentialRun_ + 1 : 0;
  lastRead_ = n;
  if (n >= aheadFirst_ && n - aheadFirst_ < aheadCount_) {
    std::memcpy(out, &aheadBuffer_[static_cast<size_t>(n - aheadFirst_) * recordLength_], recordLength_);
    return true;
  }
  if (const uint8_t* copy = cachedCopy(n)) {
    std::memcpy(out, copy, recordLength_);
    return true;
  }
  size_t got = 0;
  // Two forward steps in a row start reading ahead (a seek that happens to
  // land on the next record does not); a table other opens may change is
  // always read record by record.
  // The window ends at the file's last record: a small table gets a small
  // buffer, not 64 KB to zero on every open.
  uint32_t window = std::max<uint32_t>(1, kReadAheadBytes / recordLength_);
  if (n <= fileRecords_) window = std::min(window, fileRecords_ - n + 1);
  if (exclusive_ && sequentialRun_ >= 2 && window > 1) {
    // The window is read from the file: the records it would cover that
    // are still in the run go out first.
    if (pendingOverlaps(n, window) && !flush(osCode)) return false;
    aheadBuffer_.resize(static_cast<size_t>(window) * recordLength_);
    aheadCount_ = 0;
    bool ok = file_->readAt(offsetOf(n), aheadBuffer_.data(), aheadBuffer_.size(), &got, osCode);
    if (ok && got >= recordLength_) {
      aheadFirst_ = n;
      aheadCount_ = static_cast<uint32_t>(got / recordLength_);
      std::memcpy(out, aheadBuffer_.data(), recordLength_);
      return true;
    }
    return false;
  }
  if (!file_->readAt(offsetOf(n), out, recordLength_, &got, osCode) || got != recordLength_) return false;
  if (exclusive_) keepCopy(n, out);
  return true;
}

const uint8_t* RecordFile::readRun(uint32_t first, uint32_t count, std::vector<uint8_t>* scratch, int* osCode,
                                   bool* writeFailed) {
  assert(attached() && first >= 1 && count >= 1);
  *osCode = 0;
  *writeFailed = false;
  if (!flush(osCode)) {
    *writeFailed = true;
    return nullptr;
  }
  uint64_t offset = offsetOf(first);
  size_t bytes = static_cast<size_t>(count) * recordLength_;
  scratch->resize(bytes);
  bool ok = false;
  if (readMapped(offset, bytes, scratch->data(), &ok)) {
    if (!ok) return nullptr;
    bool zero = false;  // see endsInZero()
    for (size_t at = 0; at < bytes && !zero; at += recordLength_) zero = endsInZero(&(*scratch)[at]);
    if (!zero) return scratch->data();
  }
  size_t got = 0;
  if (!file_->readAt(offset, scratch->data(), bytes, &got, osCode) || got != bytes) return nullptr;
  return scratch->data();
}

// The record cache is sized to the file (at most kRecordCacheBytes) when
// the first record is kept.
const uint8_t* RecordFile::cachedCopy(uint32_t n) {
  if (cacheRecord_.empty()) return nullptr;
  size_t first = (n % (cacheRecord_.size() / 2)) * 2;
  for (size_t slot = first; slot < first + 2; ++slot) {
    if (cacheRecord_[slot] == n) {
      cacheLastUsed_[first / 2] = static_cast<uint8_t>(slot - first);
      return &cacheBytes_[slot * recordLength_];
    }
  }
  return nullptr;
}

void RecordFile::keepCopy(uint32_t n, const uint8_t* bytes) {
  if (cacheRecord_.empty()) {
    size_t fileBytes = static_cast<size_t>(std::max<uint32_t>(fileRecords_, 2)) * recordLength_;
    size_t sets = std::clamp<size_t>(std::min(kRecordCacheBytes, fileBytes) / recordLength_ / 2, 1, 1 << 15);
    cacheRecord_.assign(sets * 2, 0);
    cacheLastUsed_.assign(sets, 0);
    cacheBytes_.resize(sets * 2 * recordLength_);
  }
  size_t set = n % (cacheRecord_.size() / 2);
  size_t slot = set * 2 + (cacheLastUsed_[set] ^ 1);
  cacheLastUsed_[set] = static_cast<uint8_t>(slot - set * 2);
  cacheRecord_[slot] = n;
  std::memcpy(&cacheBytes_[slot * recordLength_], bytes, recordLength_);
}

void RecordFile::refreshCopies(uint32_t n, const uint8_t* bytes) {
  if (n >= aheadFirst_ && n - aheadFirst_ < aheadCount_)
    std::memcpy(&aheadBuffer_[static_cast<size_t>(n - aheadFirst_) * recordLength_], bytes, recordLength_);
  if (!cacheRecord_.empty()) {
    size_t first = (n % (cacheRecord_.size() / 2)) * 2;
    for (size_t slot = first; slot < first + 2; ++slot)
      if (cacheRecord_[slot] == n) std::memcpy(&cacheBytes_[slot * recordLength_], bytes, recordLength_);
  }
}

// ---- Writing ------------------------------------------------------------------------------

bool RecordFile::write(uint32_t n, const uint8_t* bytes, int* osCode) {
  assert(attached() && n >= 1);
  *osCode = 0;
  if (!exclusive_) {
    if (!file_->writeAt(offsetOf(n), bytes, recordLength_, osCode)) return false;
    written_ = true;
    refreshCopies(n, bytes);
    return true;
  }
  // Into the run: over a record it holds, after its last one while there
  // is room, or as the start of a new run. Records between the run and
  // this one join the run as they are in the file when they can be had
  // without a read (from the view or the read-ahead window), so that a
  // pass which changes only some records still writes in large pieces.
  bool inside = pendingHolds(n);
  uint32_t end = pendingFirst_ + pendingCount_;
  bool fits = pendingCount_ != 0 && n >= end &&
              static_cast<size_t>(n - pendingFirst_ + 1) * recordLength_ <= kWriteBehindBytes;
  bool gapInView = fits && n > end && n - 1 <= fileRecords_ && view_.isMapped() &&
                   view_.covers(offsetOf(end), static_cast<size_t>(n - end) * recordLength_);
  for (uint32_t k = end; gapInView && k < n; ++k) gapInView = !endsInZero(view_.data() + offsetOf(k));
  bool gapReadAhead = fits && !gapInView && end >= aheadFirst_ && n <= aheadFirst_ + aheadCount_;
  if (!inside && !(fits && (n == end || gapInView || gapReadAhead))) {
    if (!flush(osCode)) return false;
    pendingFirst_ = n;
    end = n;
  }
  if (!inside) {
    size_t size = static_cast<size_t>(n - pendingFirst_ + 1) * recordLength_;
    pendingBuffer_.resize(size);
    pendingCount_ = n - pendingFirst_ + 1;
    if (n > end) {
      uint8_t* gap = &pendingBuffer_[static_cast<size_t>(end - pendingFirst_) * recordLength_];
      size_t gapBytes = static_cast<size_t>(n - end) * recordLength_;
      if (gapInView) {
        std::memcpy(gap, view_.data() + offsetOf(end), gapBytes);
        if (view_.broken()) {
          // The file was cut short under the view: the gap is not known.
          // The run ends before it and this record starts a new one.
          view_.unmap();
          pendingCount_ = end - pendingFirst_;
          pendingBuffer_.resize(static_cast<size_t>(pendingCount_) * recordLength_);
          if (!flush(osCode)) return false;
          pendingFirst_ = n;
          pendingCount_ = 1;
          pendingBuffer_.resize(recordLength_);
        }
      } else {
        std::memcpy(gap, &aheadBuffer_[static_cast<size_t>(end - aheadFirst_) * recordLength_], gapBytes);
      }
    }
  }
  std::memcpy(&pendingBuffer_[static_cast<size_t>(n - pendingFirst_) * recordLength_], bytes, recordLength_);
  refreshCopies(n, bytes);
  return true;
}

bool RecordFile::flush(int* osCode) {
  *osCode = 0;
  if (pendingCount_ == 0) return true;
  size_t written = 0;
  bool ok = file_->writeAt(offsetOf(pendingFirst_), pendingBuffer_.data(),
                           static_cast<size_t>(pendingCount_) * recordLength_, osCode, &written);
  // The records that went out whole leave the run; the rest stays.
  uint32_t whole = static_cast<uint32_t>(written / recordLength_);
  if (written > 0) written_ = true;
  if (whole > 0) {
    fileRecords_ = std::max(fileRecords_, pendingFirst_ + whole - 1);
    pendingBuffer_.erase(pendingBuffer_.begin(), pendingBuffer_.begin() + static_cast<ptrdiff_t>(whole) * recordLength_);
    pendingFirst_ += whole;
    pendingCount_ -= whole;
  }
  return ok;
}

bool RecordFile::takeWritten() {
  bool was = written_;
  written_ = false;
  return was;
}

void RecordFile::sendWhatIsWhole() {
  if (!file_) return;
  // The run may be caught growing (memory ran out while it was resized):
  // only the records its buffer wholly holds go out.
  size_t bytes = std::min(static_cast<size_t>(pendingCount_) * recordLength_, pendingBuffer_.size());
  bytes -= bytes % recordLength_;
  int osCode = 0;
  if (bytes != 0) file_->writeAt(offsetOf(pendingFirst_), pendingBuffer_.data(), bytes, &osCode);
}

void RecordFile::dropWrites() {
  pendingCount_ = 0;
  pendingFirst_ = 0;
  pendingBuffer_.clear();
  pendingBuffer_.shrink_to_fit();
}

}  // namespace cnm
