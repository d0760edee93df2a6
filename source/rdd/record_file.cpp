// Whole records between a table's record buffer and its file: the choice
// of read path, and the write-behind run's place in reads and writes.
#include "rdd/record_file.h"

#include <algorithm>
#include <atomic>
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
  std::memcpy(out, view_.data() + offset + from, size);
  bool shown = shownInView(offset, span);
  if (view_.broken()) {
    // The file was cut short under the view (the copy, or the byte that
    // was to show the records, met a lost page): reads go to the file from
    // now on, which tells what is still there.
    view_.retire();
    return false;
  }
  // Nothing in the view shows the records: the zeros read may be the page
  // where the file now ends. The file's length, asked again, tells.
  if (!shown && (!view_.refresh(*file_) || !view_.covers(offset, span))) {
    *tooShort = view_.isMapped() && !view_.fileHolds(offset, span);
    return false;
  }
  return true;
}

// A file cut short under its view reads as zeros from the cut to the end of
// the page it now ends in, and faults past that page (broken()). So a byte
// that is not zero at position p shows that the file reaches past p, and
// with it every record before p: within a span each record is shown by the
// next one's flag byte (' ' or '*', never 0), and one byte shows the last
// and so the whole span. That byte is the last record's own last byte, or
// when that is 0 (a field padded with NUL bytes; an integer, binary or date
// field last) the byte after the span: the next record's flag byte or the
// end-of-file mark 0x1A. Where that is 0 too or lies past the view as last
// known (the last record of a file without the mark, a file cut there),
// nothing is shown.
//
// Races with a cut by another process: the byte is read after the records
// were taken (the fence keeps the compiler and the processor from reading
// it sooner). A cut at or before the byte, done by the time it is read,
// makes it 0 or a fault: the read then asks the file's length or reads the
// file, and fails where the records are gone. A cut done after the byte was
// read finds records that were whole when they were taken, as a read made
// just before the cut would. Left is a cut under way while the byte is read
// (the system still clearing the tail of the page): another process
// writing under the view, which no read without a system call can order
// (platform/file_view.h).
bool RecordFile::shownInView(uint64_t offset, size_t span) const {
  std::atomic_thread_fence(std::memory_order_acquire);
  const uint8_t* data = view_.data();
  uint64_t end = offset + span;
  return data[end - 1] != 0 || (view_.covers(end, 1) && data[end] != 0);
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
