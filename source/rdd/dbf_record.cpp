// DBF: the record side. The cursor over the records, the one-record buffer
// under it, appending, deleting and recalling, and writing a changed record
// back.
//
// A movement reads nothing: the record is read whole at its first use
// (ensureBuffer). A changed record is written once, whole, when the cursor
// leaves it (writeBack), at flush and at close. How records reach the file
// and come back from it (view, read-ahead, cache, write-behind run) is the
// record file's business (record_file.h).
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
  onRecord = true;
  bufferValid = true;
  deletedFlag = dbf::decodeDeletionFlag(recordBuffer[0], &altMarker);
  return true;
}

bool DBF::loadRecord() {
  int osCode = 0;
  if (records_.read(currentRecord, recordBuffer.data(), &osCode)) return true;
  raise(gen::kRead, sub::kRead, 0, dataFileName, osCode);
  return false;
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
  int osCode = 0;
  bool ok = records_.write(currentRecord, recordBuffer.data(), &osCode);
  if (records_.takeWritten()) dataWritten = true;
  if (!ok) raise(gen::kWrite, sub::kWrite, 0, dataFileName, osCode);
  return ok;
}

bool DBF::flushWrites() {
  int osCode = 0;
  bool ok = records_.flush(&osCode);
  if (records_.takeWritten()) dataWritten = true;
  if (!ok) raise(gen::kWrite, sub::kWrite, 0, dataFileName, osCode);
  return ok;
}

void DBF::sendWrittenRecords() { records_.sendWhatIsWhole(); }

const uint8_t* DBF::recordsAsStored(uint32_t first, uint32_t count, std::vector<uint8_t>* scratch) {
  int osCode = 0;
  bool writeFailed = false;
  const uint8_t* run = records_.readRun(first, count, scratch, &osCode, &writeFailed);
  if (records_.takeWritten()) dataWritten = true;
  if (!run) raise(writeFailed ? gen::kWrite : gen::kRead, writeFailed ? sub::kWrite : sub::kRead, 0, dataFileName, osCode);
  return run;
}

void DBF::presentRecord(uint32_t n, const uint8_t* bytes) {
  std::memcpy(recordBuffer.data(), bytes, recordLength);
  currentRecord = n;
  onRecord = bufferValid = true;
  eof = bof = false;
  deletedFlag = dbf::decodeDeletionFlag(bytes[0], &altMarker);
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
