// Whole records between a table's record buffer and its file: the choice
// of read path, and the write-behind run's place in reads and writes.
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
  cache_.reset(recordLength, recordsInFile);
  run_.reset(recordLength);
  // A table no other open can change is read through a view when the
  // system gives one.
  if (exclusive_) view_.map(*file_);
}

void RecordFile::detach() {
  view_.unmap();
  file_ = nullptr;
  cache_.reset(recordLength_, 0);
  run_.reset(recordLength_);
  scratch_.clear();
  scratch_.shrink_to_fit();
  whole_.clear();
  whole_.shrink_to_fit();
  written_ = false;
}

// ---- Reading ------------------------------------------------------------------------------

bool RecordFile::read(uint32_t n, uint8_t* out, RecordFailure* failure) {
  assert(attached() && n >= 1);
  *failure = RecordFailure{0, false, n};
  if (run_.holds(n)) {
    std::memcpy(out, run_.bytesOf(n), recordLength_);
    return true;
  }
  if (view_.isMapped()) {
    bool tooShort = false;
    if (copyFromView(offsetOf(n), recordLength_, 0, recordLength_, out, &tooShort)) return true;
    if (tooShort) return false;
  }
  return exclusive_ ? readCached(n, out, failure) : readDirect(n, out, failure);
}

bool RecordFile::readPart(uint32_t n, size_t from, size_t size, uint8_t* out, RecordFailure* failure) {
  assert(attached() && n >= 1 && size >= 1 && from + size <= recordLength_);
  *failure = RecordFailure{0, false, n};
  if (run_.holds(n)) {
    std::memcpy(out, run_.bytesOf(n) + from, size);
    return true;
  }
  if (view_.isMapped()) {
    bool tooShort = false;
    if (copyFromView(offsetOf(n), recordLength_, from, size, out, &tooShort)) return true;
    if (tooShort) return false;
  }
  whole_.resize(recordLength_);
  if (!read(n, whole_.data(), failure)) return false;
  std::memcpy(out, whole_.data() + from, size);
  return true;
}

const uint8_t* RecordFile::readRun(uint32_t first, uint32_t count, std::vector<uint8_t>* scratch,
                                   RecordFailure* failure) {
  assert(attached() && first >= 1 && count >= 1);
  if (!flush(failure)) return nullptr;
  *failure = RecordFailure{0, false, first};
  uint64_t offset = offsetOf(first);
  size_t size = static_cast<size_t>(count) * recordLength_;
  scratch->resize(size);
  if (view_.isMapped()) {
    bool tooShort = false;
    if (copyFromView(offset, size, 0, size, scratch->data(), &tooShort)) return scratch->data();
    if (tooShort) return nullptr;
  }
  size_t got = 0;
  if (!file_->readAt(offset, scratch->data(), size, &got, &failure->osCode) || got != size) return nullptr;
  return scratch->data();
}

bool RecordFile::copyFromView(uint64_t offset, size_t span, size_t from, size_t size, uint8_t* out, bool* tooShort) {
  *tooShort = false;
  // Past the view as last known: the file may have grown since.
  if (!view_.covers(offset, span) && (!view_.refresh(*file_) || !view_.covers(offset, span))) {
    // Not in the view: too short when the file lacks it too, else read
    // from the file.
    *tooShort = view_.isMapped() && !view_.fileHolds(offset, span);
    return false;
  }
  const uint8_t* records = view_.data() + offset;
  std::memcpy(out, records + from, size);
  bool zeroAtAnEnd = startsOrEndsInZero(records, span);
  if (view_.broken()) {
    // The file was cut short under the view (the copy met a lost page):
    // reads go to the file from now on, which tells what is still there.
    view_.retire();
    return false;
  }
  // Zeros where a record never has them may be the page where the file
  // now ends: the file's length, asked again, tells whether it is there.
  if (zeroAtAnEnd && (!view_.refresh(*file_) || !view_.covers(offset, span))) {
    *tooShort = view_.isMapped() && !view_.fileHolds(offset, span);
    return false;
  }
  return true;
}

// A record's flag byte is never 0; a record that ends in 0 is rare.
bool RecordFile::startsOrEndsInZero(const uint8_t* records, size_t size) const {
  for (size_t at = 0; at < size; at += recordLength_)
    if (records[at] == 0 || records[at + recordLength_ - 1] == 0) return true;
  return false;
}

bool RecordFile::readCached(uint32_t n, uint8_t* out, RecordFailure* failure) {
  uint32_t count = cache_.recordsToRead(n);
  // A window ends at the file's last record: a small table gets a small
  // buffer, not 64 KB to zero on every open.
  if (n <= fileRecords_) count = std::min(count, fileRecords_ - n + 1);
  if (const uint8_t* copy = cache_.find(n)) {
    std::memcpy(out, copy, recordLength_);
    return true;
  }
  scratch_.resize(static_cast<size_t>(count) * recordLength_);
  size_t got = 0;
  if (!file_->readAt(offsetOf(n), scratch_.data(), scratch_.size(), &got, &failure->osCode)) return false;
  uint32_t whole = static_cast<uint32_t>(got / recordLength_);
  if (whole == 0) return false;
  // A record whose newer bytes wait in the run is kept with those.
  for (uint32_t k = 0; k < whole; ++k)
    cache_.keep(n + k, run_.holds(n + k) ? run_.bytesOf(n + k) : &scratch_[static_cast<size_t>(k) * recordLength_]);
  std::memcpy(out, scratch_.data(), recordLength_);
  return true;
}

bool RecordFile::readDirect(uint32_t n, uint8_t* out, RecordFailure* failure) {
  size_t got = 0;
  return file_->readAt(offsetOf(n), out, recordLength_, &got, &failure->osCode) && got == recordLength_;
}

// ---- Writing ------------------------------------------------------------------------------

bool RecordFile::setFileEnd(uint64_t length, int* osCode) {
  assert(attached());
  uint64_t size = 0;
  if (file_->size(&size) && size == length) return true;
  // No file is cut shorter under a view of it (file_view.h): the view goes
  // first, and comes back over the file as it is then.
  bool viewed = view_.isMapped();
  if (size > length) view_.unmap();
  bool ok = file_->truncate(length, osCode);
  if (viewed && !view_.isMapped()) view_.map(*file_);
  return ok;
}

bool RecordFile::write(uint32_t n, const uint8_t* bytes, RecordFailure* failure) {
  assert(attached() && n >= 1);
  *failure = RecordFailure{0, true, n};
  if (!exclusive_) {
    if (!file_->writeAt(offsetOf(n), bytes, recordLength_, &failure->osCode)) return false;
    written_ = true;
    return true;
  }
  // Into the run: over a record it holds, after its last one (the records
  // between joining as they are in the file, when they can be had without
  // a read: a pass that changes only some records still writes in large
  // pieces), or as the start of a new run once the old one is sent.
  const uint8_t* gap = nullptr;
  if (!run_.holds(n) &&
      !(run_.reaches(n) && (n == run_.end() || (gap = gapWithoutRead(run_.end(), n)) != nullptr))) {
    if (!flush(failure)) return false;
  }
  run_.put(n, bytes, gap);
  cache_.update(n, bytes);
  return true;
}

const uint8_t* RecordFile::gapWithoutRead(uint32_t from, uint32_t to) {
  if (to - 1 > fileRecords_) return nullptr;  // not all of it is in the file
  size_t size = static_cast<size_t>(to - from) * recordLength_;
  scratch_.resize(size);
  if (view_.isMapped()) {
    bool tooShort = false;
    return copyFromView(offsetOf(from), size, 0, size, scratch_.data(), &tooShort) ? scratch_.data() : nullptr;
  }
  for (uint32_t k = from; k < to; ++k) {
    const uint8_t* copy = cache_.find(k);
    if (!copy) return nullptr;
    std::memcpy(&scratch_[static_cast<size_t>(k - from) * recordLength_], copy, recordLength_);
  }
  return scratch_.data();
}

bool RecordFile::flush(RecordFailure* failure) {
  *failure = RecordFailure{0, true, run_.first()};
  if (run_.empty()) return true;
  uint32_t lastSent = 0;
  bool ok = run_.send(file_, offsetOf(run_.first()), &failure->osCode, &lastSent);
  if (lastSent != 0 || !ok) written_ = true;  // a part of a record may have gone out
  fileRecords_ = std::max(fileRecords_, lastSent);
  failure->record = run_.first();
  return ok;
}

bool RecordFile::takeWritten() {
  bool was = written_;
  written_ = false;
  return was;
}

void RecordFile::sendWhatIsWhole() {
  if (file_ && !run_.empty()) run_.sendWhole(file_, offsetOf(run_.first()));
}

}  // namespace cnm
