// DBF: the record side. The cursor over the records, the one-record buffer
// under it, appending, deleting and recalling, and writing a changed record
// back.
//
// A movement reads nothing: the record is read whole at its first use
// (ensureBuffer). A changed record is written once, whole, when the cursor
// leaves it (writeBack), at flush and at close. How records reach the file
// and come back from it (view, cache, write-behind run) is the record
// file's business (record_file.h).
#include <algorithm>
#include <cassert>
#include <cstring>

#include "frame/settings.h"
#include "rdd/dbf1.h"
#include "rdd/dbf_format.h"
#include "rdd/engine_codes.h"

namespace cnm {
// ---- Cursor ------------------------------------------------------------------------------

void DBF::goEmptyPosition() {
  currentRecord_ = recordCount_ + 1;
  onRecord_ = false;
  setEof(true);
  setBof(true);
  if (blankRecord_.size() == recordBuffer_.size())
    std::memcpy(recordBuffer_.data(), blankRecord_.data(), recordBuffer_.size());
  bufferValid_ = true;
  deletedFlag_ = altMarker_ = false;
}

bool DBF::moveTo(uint32_t n) {
  if (!writeBack()) return false;
  setFound(false);
  if (shared_ && n > recordCount_) recordCount_ = countFromFileSize();
  if (n >= 1 && n <= recordCount_) {
    currentRecord_ = n;
    onRecord_ = true;
    setBof(false);
    setEof(false);
    bufferValid_ = false;
    records_.prefetch(n);
  } else {
    goEmptyPosition();
  }
  return true;
}

bool DBF::moveFirst() {
  setAtTop(true);
  setAtBottom(false);
  return moveTo(1) && passHidden(1);
}

bool DBF::moveLast() {
  setAtTop(false);
  setAtBottom(true);
  if (shared_) recordCount_ = countFromFileSize();
  return moveTo(recordCount_) && passHidden(-1);
}

bool DBF::stepBy(int64_t count) {
  if (count == 0) {
    bool wasBof = bof();
    bool wasEof = eof();
    if (!moveTo(currentRecord_)) return false;
    setBof(wasBof);
    setEof(wasEof);
    return true;
  }
  int64_t target = static_cast<int64_t>(currentRecord_) + count;
  return moveTo(target >= 1 && target <= 0xFFFFFFFFll ? static_cast<uint32_t>(target) : 0);
}

bool DBF::moveBy(int64_t count) {
  setAtTop(false);
  setAtBottom(false);
  bool ok;
  if (count == 0 || settings().Deleted || hasFilter()) {
    ok = skipLoop(count);
  } else {
    ok = stepBy(count);
    if (ok && bof() && count < 0) {
      ok = moveFirst();
      setBof(true);
    }
  }
  if (count < 0) setEof(false);
  if (count > 0) setBof(false);
  return ok;
}

bool DBF::recordCount(uint32_t* count) {
  if (shared_) recordCount_ = countFromFileSize();
  *count = recordCount_;
  return true;
}

bool DBF::reportRecordNumber(uint32_t* recordNumber) {
  *recordNumber = currentRecord_;
  return true;
}

// ---- Record buffer ---------------------------------------------------------------------

bool DBF::ensureBuffer() {
  if (bufferValid_) return true;
  if (eof() || currentRecord_ > recordCount_) {
    setEof(true);
    bufferValid_ = true;
    return true;
  }
  if (!loadRecord()) return false;
  onRecord_ = true;
  bufferValid_ = true;
  deletedFlag_ = dbf::decodeDeletionFlag(recordBuffer_[0], &altMarker_);
  return true;
}

bool DBF::loadRecord() {
  assert(currentRecord_ >= 1 && currentRecord_ <= recordCount_);
  RecordFailure failure;
  return records_.read(currentRecord_, recordBuffer_.data(), &failure) || recordFailure(failure);
}

bool DBF::recordFailure(const RecordFailure& failure) {
  if (!failure.write) {
    raise(gen::kRead, sub::kRead, 0, dataFileName_, failure.osCode);
    return false;
  }
  ErrorRecord record = engineError(gen::kWrite, sub::kWrite, 0, dataFileName_, failure.osCode);
  record.Args = Value::array({Value::integer(failure.record)});
  raiseError(record);
  return false;
}

bool DBF::beginChange() {
  if (readOnly_) {
    raise(gen::kReadonly, sub::kReadonly, 0);
    return false;
  }
  if (shared_ && !lock(0, currentRecord_)) {
    raise(gen::kLockRequired, sub::kLockRequired, 0);
    return false;
  }
  recordChanged_ = true;
  return true;
}

bool DBF::storeRecord() {
  assert(currentRecord_ >= 1 && currentRecord_ <= recordCount_);
  RecordFailure failure;
  bool ok = records_.write(currentRecord_, recordBuffer_.data(), &failure);
  if (records_.takeWritten()) dataWritten_ = true;
  return ok || recordFailure(failure);
}

bool DBF::flushWrites() {
  RecordFailure failure;
  bool ok = records_.flush(&failure);
  if (records_.takeWritten()) dataWritten_ = true;
  return ok || recordFailure(failure);
}

void DBF::sendWrittenRecords() { records_.sendWhatIsWhole(); }

bool DBF::recordAsStored(std::string_view* bytes) {
  if (!ensureBuffer()) return false;
  *bytes = std::string_view(reinterpret_cast<const char*>(recordBuffer_.data()), recordLength_);
  return true;
}

bool DBF::peekRecord(uint32_t n, uint8_t* out) {
  assert(n >= 1 && n <= recordCount_);
  RecordFailure failure;
  return records_.read(n, out, &failure) || recordFailure(failure);
}

const uint8_t* DBF::recordsAsStored(uint32_t first, uint32_t count, std::vector<uint8_t>* scratch) {
  assert(first >= 1 && count >= 1 && first - 1 + static_cast<uint64_t>(count) <= recordCount_);
  RecordFailure failure;
  const uint8_t* run = records_.readRun(first, count, scratch, &failure);
  if (records_.takeWritten()) dataWritten_ = true;
  if (!run) recordFailure(failure);
  return run;
}

void DBF::presentRecord(uint32_t n, const uint8_t* bytes) {
  assert(!recordChanged_ && n >= 1 && n <= recordCount_);
  std::memcpy(recordBuffer_.data(), bytes, recordLength_);
  currentRecord_ = n;
  onRecord_ = bufferValid_ = true;
  setEof(false);
  setBof(false);
  deletedFlag_ = dbf::decodeDeletionFlag(bytes[0], &altMarker_);
}

bool DBF::writeBack() {
  if (recordChanged_) {
    if (!storeRecord()) {
      // Part of an appended record may have reached the file: the next
      // header write cuts it off again.
      if (recordAppended_) headerChanged_ = true;
      return false;
    }
    recordChanged_ = false;
    dataWritten_ = true;
  }
  if (recordAppended_) {
    headerChanged_ = true;
    recordAppended_ = false;
  }
  return true;
}

// ---- Append, delete, recall ---------------------------------------------------------------------

bool DBF::appendBlank() {
  if (readOnly_) {
    raise(gen::kReadonly, sub::kReadonly, 0);
    return false;
  }
  if (shared_ && !lock(0, 0)) {
    raise(gen::kAppendLock, sub::kAppendLock, 0);
    return false;
  }
  if (!dataFile_.isOpen() || !writeBack()) return false;
  if (recordCount_ >= 0xFFFFFFFEu) return false;  // the empty position must stay a 32-bit number
  std::memcpy(recordBuffer_.data(), blankRecord_.data(), recordBuffer_.size());
  onRecord_ = recordAppended_ = recordChanged_ = headerChanged_ = bufferValid_ = true;
  ++recordCount_;
  currentRecord_ = recordCount_;
  setFound(false);
  setEof(false);
  setBof(false);
  altMarker_ = deletedFlag_ = false;
  return true;
}

bool DBF::markDeleted() {
  if (!ensureBuffer()) return false;
  if (!onRecord_) return true;
  if (!recordChanged_ && !beginChange()) return false;
  recordBuffer_[0] = altMarker_ ? dbf::kAltDeletedFlag : dbf::kDeletedFlag;
  deletedFlag_ = true;
  return true;
}

bool DBF::clearDeleted() {
  if (!ensureBuffer()) return false;
  if (!onRecord_) return true;
  if (!recordChanged_ && !beginChange()) return false;
  recordBuffer_[0] = altMarker_ ? dbf::kAltLiveFlag : dbf::kLiveFlag;
  deletedFlag_ = false;
  return true;
}

bool DBF::isDeleted(bool* deleted) {
  if (!ensureBuffer()) return false;
  *deleted = deletedFlag_;
  return true;
}

}  // namespace cnm
