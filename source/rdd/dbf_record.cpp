// DBF: the record side. The cursor over the records, the one-record buffer
// under it, appending, deleting and recalling, and writing a changed record
// back.
//
// A movement reads nothing: the record is read whole at its first use
// (ensureBuffer). While the cursor moves forward one record at a time the
// reads are served from a window of records read ahead in one call (up to
// 64 KB); a record written back is copied into that window, so a later read
// sees it. A changed record is written once, whole, when the cursor leaves
// it (writeBack), at flush and at close. Written-back records that follow
// one another are gathered into one write of up to 64 KB (the write-behind
// run), so a pass over a table does not cost one system call per record.
#include <algorithm>
#include <cstring>

#include "frame/settings.h"
#include "rdd/dbf1.h"
#include "rdd/dbf_format.h"
#include "rdd/engine_codes.h"

namespace cnm {
// ---- Cursor ------------------------------------------------------------------------------

void DBF::goEmptyPosition() {
  currentRecord = recordCount_ + 1;
  onRecord = false;
  eof = bof = true;
  if (blankRecord_.size() == recordBuffer.size())
    std::memcpy(recordBuffer.data(), blankRecord_.data(), recordBuffer.size());
  bufferValid = true;
  deletedFlag = altMarker = false;
}

bool DBF::moveTo(uint32_t n) {
  if (!writeBack()) return false;
  found = false;
  if (shared && n > recordCount_) recordCount_ = countFromFileSize();
  if (n >= 1 && n <= recordCount_) {
    currentRecord = n;
    onRecord = true;
    bof = eof = false;
    bufferValid = false;
  } else {
    goEmptyPosition();
  }
  return true;
}

bool DBF::moveFirst() {
  atTop = true;
  atBottom = false;
  return moveTo(1) && passHidden(1);
}

bool DBF::moveLast() {
  atTop = false;
  atBottom = true;
  if (shared) recordCount_ = countFromFileSize();
  return moveTo(recordCount_) && passHidden(-1);
}

bool DBF::stepBy(int64_t count) {
  if (count == 0) {
    bool wasBof = bof;
    bool wasEof = eof;
    if (!moveTo(currentRecord)) return false;
    bof = wasBof;
    eof = wasEof;
    return true;
  }
  int64_t target = static_cast<int64_t>(currentRecord) + count;
  return moveTo(target >= 1 && target <= 0xFFFFFFFFll ? static_cast<uint32_t>(target) : 0);
}

bool DBF::moveBy(int64_t count) {
  atTop = atBottom = false;
  bool ok;
  if (count == 0 || settings().Deleted || hasFilter()) {
    ok = skipLoop(count);
  } else {
    ok = stepBy(count);
    if (ok && bof && count < 0) {
      ok = moveFirst();
      bof = true;
    }
  }
  if (count < 0) eof = false;
  if (count > 0) bof = false;
  return ok;
}

bool DBF::recordCount(uint32_t* count) {
  if (shared) recordCount_ = countFromFileSize();
  *count = recordCount_;
  return true;
}

bool DBF::reportRecordNumber(uint32_t* recordNumber) {
  *recordNumber = currentRecord;
  return true;
}

// ---- Record buffer ---------------------------------------------------------------------

bool DBF::ensureBuffer() {
  if (bufferValid) return true;
  if (eof || currentRecord > recordCount_) {
    eof = true;
    bufferValid = true;
    return true;
  }
  if (!loadRecord()) return false;
  uint8_t flag = recordBuffer[0];
  onRecord = true;
  bufferValid = true;
  altMarker = flag == dbf::kAltDeletedFlag || flag == dbf::kAltLiveFlag;
  deletedFlag = altMarker ? flag == dbf::kAltDeletedFlag : flag == dbf::kDeletedFlag;
  return true;
}

bool DBF::loadRecord() {
  uint32_t n = currentRecord;
  sequentialRun_ = (lastLoaded_ != 0 && n == lastLoaded_ + 1) ? sequentialRun_ + 1 : 0;
  lastLoaded_ = n;
  if (n >= aheadFirst_ && n - aheadFirst_ < aheadCount_) {
    std::memcpy(recordBuffer.data(), &aheadBuffer_[static_cast<size_t>(n - aheadFirst_) * recordLength], recordLength);
    return true;
  }
  if (const uint8_t* copy = cachedCopy(n)) {
    std::memcpy(recordBuffer.data(), copy, recordLength);
    return true;
  }
  int osCode = 0;
  size_t got = 0;
  // The file must hold what was written back before it is read again.
  uint32_t window = kReadAheadBytes / recordLength;
  uint32_t left = recordCount_ - n + 1;
  uint32_t ahead = std::min(window, left);
  if (pendingOverlaps(n, std::max<uint32_t>(ahead, 1)) && !flushWrites()) return false;
  // Two forward steps in a row start reading ahead (a seek that happens to
  // land on the next record does not); a table other opens may change
  // (shared use) is always read record by record.
  if (!shared && sequentialRun_ >= 2 && ahead > 1) {
    aheadBuffer_.resize(static_cast<size_t>(ahead) * recordLength);
    aheadCount_ = 0;
    bool ok = dataFile.readAt(recordOffset(n), aheadBuffer_.data(), aheadBuffer_.size(), &got, &osCode);
    if (ok && got >= recordLength) {
      aheadFirst_ = n;
      aheadCount_ = static_cast<uint32_t>(got / recordLength);
      std::memcpy(recordBuffer.data(), aheadBuffer_.data(), recordLength);
      return true;
    }
  } else if (dataFile.readAt(recordOffset(n), recordBuffer.data(), recordLength, &got, &osCode) &&
             got == recordLength) {
    if (!shared) keepCopy(n, recordBuffer.data());
    return true;
  }
  raise(gen::kRead, sub::kRead, 0, dataFileName, osCode);
  return false;
}

void DBF::dropReadAhead() {
  aheadBuffer_.clear();
  aheadFirst_ = aheadCount_ = 0;
  lastLoaded_ = 0;
  sequentialRun_ = 0;
  cacheBytes_.clear();
  cacheBytes_.shrink_to_fit();
  cacheRecord_.clear();
  cacheRecord_.shrink_to_fit();
  cacheLastUsed_.clear();
  cacheLastUsed_.shrink_to_fit();
}

void DBF::refreshReadAhead(uint32_t n, const uint8_t* bytes) {
  if (n >= aheadFirst_ && n - aheadFirst_ < aheadCount_)
    std::memcpy(&aheadBuffer_[static_cast<size_t>(n - aheadFirst_) * recordLength], bytes, recordLength);
  if (!cacheRecord_.empty()) {
    size_t first = (n % (cacheRecord_.size() / 2)) * 2;
    for (size_t slot = first; slot < first + 2; ++slot)
      if (cacheRecord_[slot] == n) std::memcpy(&cacheBytes_[slot * recordLength], bytes, recordLength);
  }
}

// The record cache is two-way set-associative: record n may sit in either
// slot of set n mod sets; a new record takes the slot not used last.
const uint8_t* DBF::cachedCopy(uint32_t n) {
  if (cacheRecord_.empty()) return nullptr;
  size_t first = (n % (cacheRecord_.size() / 2)) * 2;
  for (size_t slot = first; slot < first + 2; ++slot) {
    if (cacheRecord_[slot] == n) {
      cacheLastUsed_[first / 2] = static_cast<uint8_t>(slot - first);
      return &cacheBytes_[slot * recordLength];
    }
  }
  return nullptr;
}

void DBF::keepCopy(uint32_t n, const uint8_t* bytes) {
  if (cacheRecord_.empty()) {
    size_t sets = std::clamp<size_t>(kRecordCacheBytes / recordLength / 2, 1, 1 << 15);
    cacheRecord_.assign(sets * 2, 0);
    cacheLastUsed_.assign(sets, 0);
    cacheBytes_.resize(sets * 2 * recordLength);
  }
  size_t set = n % (cacheRecord_.size() / 2);
  size_t slot = set * 2 + (cacheLastUsed_[set] ^ 1);
  cacheLastUsed_[set] = static_cast<uint8_t>(slot - set * 2);
  cacheRecord_[slot] = n;
  std::memcpy(&cacheBytes_[slot * recordLength], bytes, recordLength);
}

bool DBF::beginChange() {
  if (readOnly) {
    raise(gen::kReadonly, sub::kReadonly, 0);
    return false;
  }
  if (shared && !lock(0, currentRecord)) {
    raise(gen::kLockRequired, sub::kLockRequired, 0);
    return false;
  }
  recordChanged = true;
  return true;
}

bool DBF::storeRecord() {
  uint32_t n = currentRecord;
  if (shared) {
    int osCode = 0;
    if (!dataFile.writeAt(recordOffset(n), recordBuffer.data(), recordLength, &osCode)) {
      raise(gen::kWrite, sub::kWrite, 0, dataFileName, osCode);
      return false;
    }
  } else {
    // Into the write-behind run: over a record it holds, after its last
    // one while there is room, or as the start of a new run. Records between
    // the run and this one that were read ahead unchanged join the run as
    // they are in the file, so that a pass which changes only some records
    // still writes in large pieces.
    bool inside = pendingOverlaps(n, 1);
    uint32_t end = pendingFirst_ + pendingCount_;
    bool fits = pendingCount_ != 0 && n >= end && static_cast<size_t>(n - pendingFirst_ + 1) * recordLength <= kWriteBehindBytes;
    bool gapReadAhead = fits && end >= aheadFirst_ && n <= aheadFirst_ + aheadCount_;
    if (!inside && !(fits && (n == end || gapReadAhead))) {
      if (!flushWrites()) return false;
      pendingFirst_ = n;
      end = n;
    }
    if (!inside) {
      pendingCount_ = n - pendingFirst_ + 1;
      pendingBuffer_.resize(static_cast<size_t>(pendingCount_) * recordLength);
      if (n > end)
        std::memcpy(&pendingBuffer_[static_cast<size_t>(end - pendingFirst_) * recordLength],
                    &aheadBuffer_[static_cast<size_t>(end - aheadFirst_) * recordLength],
                    static_cast<size_t>(n - end) * recordLength);
    }
    std::memcpy(&pendingBuffer_[static_cast<size_t>(n - pendingFirst_) * recordLength], recordBuffer.data(),
                recordLength);
  }
  refreshReadAhead(n, recordBuffer.data());
  return true;
}

bool DBF::flushWrites() {
  if (pendingCount_ == 0) return true;
  int osCode = 0;
  size_t written = 0;
  bool ok = dataFile.writeAt(recordOffset(pendingFirst_), pendingBuffer_.data(),
                             static_cast<size_t>(pendingCount_) * recordLength, &osCode, &written);
  // The records that went out whole leave the run; the rest stays pending.
  uint32_t whole = static_cast<uint32_t>(written / recordLength);
  if (whole > 0) {
    dataWritten = true;
    fileRecords_ = std::max(fileRecords_, pendingFirst_ + whole - 1);
    pendingBuffer_.erase(pendingBuffer_.begin(), pendingBuffer_.begin() + static_cast<ptrdiff_t>(whole) * recordLength);
    pendingFirst_ += whole;
    pendingCount_ -= whole;
  }
  if (!ok) {
    raise(gen::kWrite, sub::kWrite, 0, dataFileName, osCode);
    return false;
  }
  return true;
}

void DBF::sendWrittenRecords() {
  // The run may be caught growing (memory ran out while it was resized):
  // only the records its buffer wholly holds go out.
  size_t bytes = std::min(static_cast<size_t>(pendingCount_) * recordLength, pendingBuffer_.size());
  bytes -= recordLength ? bytes % recordLength : bytes;
  int osCode = 0;
  if (bytes != 0) dataFile.writeAt(recordOffset(pendingFirst_), pendingBuffer_.data(), bytes, &osCode);
}

void DBF::dropWrites() {
  pendingCount_ = 0;
  pendingBuffer_.clear();
  pendingBuffer_.shrink_to_fit();
}

bool DBF::writeBack() {
  if (recordChanged) {
    if (!storeRecord()) {
      // Part of an appended record may have reached the file: the next
      // header write cuts it off again.
      if (recordAppended) headerChanged = true;
      return false;
    }
    recordChanged = false;
    dataWritten = true;
  }
  if (recordAppended) {
    headerChanged = true;
    recordAppended = false;
  }
  return true;
}

// ---- Append, delete, recall ---------------------------------------------------------------------

bool DBF::appendBlank() {
  if (readOnly) {
    raise(gen::kReadonly, sub::kReadonly, 0);
    return false;
  }
  if (shared && !lock(0, 0)) {
    raise(gen::kAppendLock, sub::kAppendLock, 0);
    return false;
  }
  if (!dataFile.isOpen() || !writeBack()) return false;
  if (recordCount_ >= 0xFFFFFFFEu) return false;  // the empty position must stay a 32-bit number
  std::memcpy(recordBuffer.data(), blankRecord_.data(), recordBuffer.size());
  onRecord = recordAppended = recordChanged = headerChanged = bufferValid = true;
  ++recordCount_;
  currentRecord = recordCount_;
  found = eof = bof = altMarker = deletedFlag = false;
  return true;
}

bool DBF::markDeleted() {
  if (!ensureBuffer()) return false;
  if (!onRecord) return true;
  if (!recordChanged && !beginChange()) return false;
  recordBuffer[0] = altMarker ? dbf::kAltDeletedFlag : dbf::kDeletedFlag;
  deletedFlag = true;
  return true;
}

bool DBF::clearDeleted() {
  if (!ensureBuffer()) return false;
  if (!onRecord) return true;
  if (!recordChanged && !beginChange()) return false;
  recordBuffer[0] = altMarker ? dbf::kAltLiveFlag : dbf::kLiveFlag;
  deletedFlag = false;
  return true;
}

bool DBF::isDeleted(bool* deleted) {
  if (!ensureBuffer()) return false;
  *deleted = deletedFlag;
  return true;
}

}  // namespace cnm
