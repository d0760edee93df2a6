// DBF: the file side of the table driver. Opening, validating, creating,
// rewriting the header, flushing and closing a table file. The record side
// (cursor, buffer, appends, deletion) is in dbf_record.cpp, the field
// conversions in dbf_field.cpp, the byte layout in dbf_format.h.
#include "rdd/dbf1.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "frame/date.h"
#include "frame/settings.h"
#include "rdd/dbf_format.h"
#include "rdd/engine_codes.h"
#include "rdd/filename.h"
#include "rdd/workarea.h"

namespace cnm {
namespace {

constexpr const char* kTableExtension = ".dbf";

}  // namespace

// ---- Life cycle ----------------------------------------------------------------------

bool DBF::initArea() {
  Area::initArea();
  dataFile_.close();
  memoFile_.close();
  recordLength_ = 1;
  dataWritten_ = false;
  memoWritten_ = false;
  return true;
}

bool DBF::reserveFields(uint16_t count) {
  Area::reserveFields(count);
  recordLength_ = 1;
  return true;
}

bool DBF::defineField(const FieldInfo& field) {
  // The field starts where the record so far ends; the record, flag byte
  // included, stays within 65535 bytes.
  if (recordLength_ + static_cast<uint32_t>(field.length) > dbf::kMaxRecordLength) return false;
  FieldInfo f = field;
  f.offset = recordLength_;
  if (!Area::defineField(f)) return false;
  recordLength_ = static_cast<uint16_t>(recordLength_ + field.length);
  return true;
}

// ---- Open ------------------------------------------------------------------------------
//
// 1. register the alias; 2. sharing mode; 3. name with ".dbf"; 4-5. find and
// open the file (retry on "Open error"); 6. dataFileName; 7. loadHeader;
// 8. read the descriptor slots; 9. define the fields (and check the record
// length the header states); 10. open the memo file; 11. record buffer and
// record count from the file size; 12. moveFirst.

bool DBF::open(const OpenRequest& request) {
  assert(!dataFile_.isOpen());  // REQUIRES: a fresh area
  if (!takeAlias(request.alias)) return false;                            // 1
  lockScheme_ = settings().LockScheme != 0 ? settings().LockScheme : 1;    // 2
  shared_ = request.shared && settings().ShareMode != 2;
  readOnly_ = request.readOnly;
  std::string requested = withDefaultExtension(request.fileName, kTableExtension);  // 3

  int osCode = 0;                                                         // 4, 5
  auto openFile = [&] {
    std::string found = findFile(requested);
    osCode = 0;
    if (dataFile_.open(osFileName(found), readOnly_, shared_ ? Share::kShared : Share::kExclusive, &osCode)) {
      dataFileName_ = found;                                               // 6
      return true;
    }
    if (osCode == kOsAccessDenied) osCode = kOsSharingViolation;
    return osCode == 0;  // a failure without an OS code is not raised
  };
  auto openError = [&] { return engineError(gen::kOpen, sub::kOpen, kCanRetry | kCanDefault, requested, osCode); };
  if (!retryOnFailure(openFile, openError, raiser(), &osCode) || !dataFile_.isOpen()) {
    closeFiles();
    return false;
  }

  // 7. The header; 8. the descriptor slots after it, read in one call. A
  // retry reads both again.
  std::vector<uint8_t> descriptors;
  size_t slots = 0;
  auto readHeader = [&] {
    if (!loadHeader()) return false;
    slots = headerLength_ >= dbf::kFirstDescriptorOffset
                ? (headerLength_ - dbf::kFirstDescriptorOffset) / dbf::kDescriptorSize
                : 0;
    descriptors.assign(slots * dbf::kDescriptorSize, 0);
    size_t got = 0;
    return dataFile_.readAt(dbf::kFirstDescriptorOffset, descriptors.data(), descriptors.size(), &got) &&
           got == descriptors.size();
  };
  auto headerError = [&] {
    return engineError(gen::kCorruption, sub::kCorruption, kCanRetry | kCanDefault, dataFileName_);
  };
  if (!retryOnFailure(readHeader, headerError, raiser())) {
    close();
    return false;
  }
  size_t count = 0;
  while (count < slots && !dbf::endsFieldList(&descriptors[count * dbf::kDescriptorSize], versionByte_)) ++count;

  // 9. Fields. A bad structure is raised once: a retry would read the same bytes.
  bool structureOk = count > 0 && count <= 0xFFFF;
  if (structureOk) {
    reserveFields(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count && structureOk; ++i) {
      FieldInfo f;
      structureOk = dbf::decodeDescriptor(&descriptors[i * dbf::kDescriptorSize], &f) && defineField(f);
      if (f.kind == FieldKind::kMemo && structureOk) hasMemo_ = true;
    }
  }
  // A header whose record length disagrees with its fields would have every
  // record read, and rewritten, at a shifted offset: refuse the table.
  if (structureOk) structureOk = storedRecordLength_ == recordLength_;
  if (!structureOk) {
    ErrorRecord r = engineError(gen::kCorruption, sub::kCorruption, kCanRetry | kCanDefault, dataFileName_);
    raiseError(r);
    close();
    return false;
  }

  if (hasMemo_) {                                                          // 10
    nameMemoFile();
    if (!openMemo(request)) {
      close();
      return false;
    }
  }

  setUpRecordBuffers();                                                   // 11
  bufferValid_ = false;
  recordCount_ = countFromFileSize();
  records_.attach(&dataFile_, headerLength_, recordLength_, recordCount_, !shared_);
  return moveFirst();                                                     // 12
}

void DBF::setUpRecordBuffers() {
  recordBuffer_.assign(recordLength_, dbf::kLiveFlag);
  blankRecord_.assign(recordLength_, 0);
  fillBlankRecord(blankRecord_.data());
}

void DBF::nameMemoFile() {
  Value extension;
  tableInfo(TableInfo::kMemoExtension, &extension);
  memoFileName_ = withExtension(dataFileName_, extension.isText() ? extension.str() : "");
}

bool DBF::loadHeader() {
  uint8_t bytes[dbf::kHeaderSize];
  size_t got = 0;
  if (!dataFile_.readAt(0, bytes, sizeof bytes, &got) || got != sizeof bytes) return false;
  dbf::HeaderImage h = dbf::decodeHeader(bytes);
  if (!dbf::isAcceptedVersion(h.versionByte)) return false;
  versionByte_ = h.versionByte;
  updateYear_ = h.updateYear;
  updateMonth_ = h.updateMonth;
  updateDay_ = h.updateDay;
  tableFlags_ = h.tableFlags & dbf::kFlagKeptBit;
  codePageByte_ = h.codePageByte;
  headerLength_ = h.headerLength;
  storedRecordLength_ = h.recordLength;
  recordCount_ = h.recordCount;  // replaced by the count from the file size
  hasMemo_ = versionByte_ == dbf::kVersionF5 || versionByte_ == dbf::kVersionMemo ||
            (versionByte_ == dbf::kVersion30 && (h.tableFlags & dbf::kFlagHasMemo) != 0);
  return true;
}

uint32_t DBF::countFromFileSize() const {
  uint64_t size = 0;
  if (!dataFile_.size(&size) || size < headerLength_ || recordLength_ == 0) return 0;
  uint64_t n = (size - headerLength_) / recordLength_;
  // The empty position is count + 1, which must stay a 32-bit number.
  return n >= 0xFFFFFFFFull ? 0xFFFFFFFEu : static_cast<uint32_t>(n);
}

// ---- Create ----------------------------------------------------------------------------
//
// The caller has defined the fields. 1. create the file (retry on "Create
// error"); 2. header values; 3. saveHeader; 4. descriptors and terminator;
// 5. the memo file when a field is a memo.

bool DBF::create(const OpenRequest& request) {
  assert(!dataFile_.isOpen());  // REQUIRES: a fresh area
  // Check the structure before any file is touched.
  uint32_t newHeaderLength = dbf::createdHeaderLength(fieldList().size(), dbf::kVersionPlain);
  if (fieldList().empty() || newHeaderLength > 0xFFFF) return false;

  std::string name = placeInDefault(withDefaultExtension(request.fileName, kTableExtension));  // 1
  int osCode = 0;
  auto createFile = [&] {
    osCode = 0;
    return dataFile_.create(osFileName(name), &osCode);
  };
  auto createError = [&] { return engineError(gen::kCreate, sub::kCreate, kCanRetry | kCanDefault, name, osCode); };
  if (!retryOnFailure(createFile, createError, raiser(), &osCode)) return false;
  dataFileName_ = name;

  versionByte_ = dbf::kVersionPlain;                                       // 2
  updateYear_ = updateMonth_ = updateDay_ = 0;
  tableFlags_ = 0;
  codePageByte_ = 0;
  recordCount_ = 0;
  headerLength_ = static_cast<uint16_t>(newHeaderLength);
  hasMemo_ = false;
  for (const FieldInfo& f : fieldList())
    if (f.kind == FieldKind::kMemo) hasMemo_ = true;
  shared_ = request.shared;
  readOnly_ = false;
  recordChanged_ = recordAppended_ = headerChanged_ = false;
  records_.attach(&dataFile_, headerLength_, recordLength_, 0, !shared_);

  if (!saveHeader()) {                                                    // 3
    closeFiles();
    return false;
  }

  const std::vector<FieldInfo>& fields = fieldList();
  std::vector<uint8_t> bytes(fields.size() * dbf::kDescriptorSize);      // 4
  for (size_t i = 0; i < fields.size(); ++i) dbf::encodeDescriptor(fields[i], &bytes[i * dbf::kDescriptorSize]);
  bytes.push_back(dbf::kDescriptorEnd);
  if (versionByte_ != dbf::kVersion30) bytes.push_back(0);
  bytes.push_back(dbf::kEndOfFile);
  osCode = 0;
  if (!dataFile_.writeAt(dbf::kFirstDescriptorOffset, bytes.data(), bytes.size(), &osCode)) {
    writeFailure(dataFileName_, osCode);
    closeFiles();
    return false;
  }
  dataWritten_ = true;

  setUpRecordBuffers();
  goEmptyPosition();

  if (hasMemo_) {                                                          // 5
    nameMemoFile();
    if (!createMemo(request)) {
      closeFiles();
      return false;
    }
  }
  return true;
}

// ---- Header write --------------------------------------------------------------------------

bool DBF::saveHeader() {
  CivilDate now = today();
  dbf::HeaderImage h;
  h.versionByte = versionByte_;
  h.updateYear = static_cast<uint8_t>((now.year - 1900) & 0xFF);
  h.updateMonth = static_cast<uint8_t>(now.month);
  h.updateDay = static_cast<uint8_t>(now.day);
  h.tableFlags = static_cast<uint8_t>((tableFlags_ & dbf::kFlagKeptBit) |
                                      (hasMemo_ && versionByte_ == dbf::kVersion30 ? dbf::kFlagHasMemo : 0));
  h.codePageByte = codePageByte_;
  // Records still in the write-behind run go first. The header never counts
  // a record that did not reach the file (an appended record whose write
  // failed), so the file never ends in a record of zero bytes.
  bool flushed = flushWrites();
  if (shared_) recordCount_ = countFromFileSize();
  uint32_t count = recordCount_ - (recordAppended_ && recordChanged_ && recordCount_ > 0 ? 1 : 0);
  if (!flushed) count = std::min(count, records_.recordsInFile());
  int osCode = 0;
  if (!shared_) {
    uint64_t end = recordOffset(count + 1);
    uint8_t eof = dbf::kEndOfFile;
    if (!dataFile_.writeAt(end, &eof, 1, &osCode) || !records_.setFileEnd(end + 1, &osCode))
      return writeFailure(dataFileName_, osCode);
  }
  h.recordCount = count;
  h.headerLength = headerLength_;
  h.recordLength = recordLength_;
  uint8_t bytes[dbf::kHeaderSize];
  dbf::encodeHeader(h, bytes);
  if (!dataFile_.writeAt(0, bytes, sizeof bytes, &osCode)) return writeFailure(dataFileName_, osCode);
  updateYear_ = h.updateYear;
  updateMonth_ = h.updateMonth;
  updateDay_ = h.updateDay;
  dataWritten_ = true;
  if (!flushed) return false;  // raised by flushWrites; the header stays to be written
  records_.setRecordsInFile(count);
  headerChanged_ = false;
  return true;
}

// ---- Flush and close -----------------------------------------------------------------------

bool DBF::flush() {
  bool ok = writeBack();
  // The header write sends the write-behind run first.
  if (!(headerChanged_ ? saveHeader() : flushWrites())) ok = false;
  if (settings().CommitToDisk && !commitToDisk()) ok = false;
  return ok;
}

bool DBF::commitToDisk() {
  bool ok = true;
  if (dataWritten_ && dataFile_.isOpen()) {
    if (!dataFile_.sync()) ok = writeFailure(dataFileName_, 0);
    dataWritten_ = false;
  }
  if (hasMemo_ && memoWritten_ && memoFile_.isOpen()) {
    if (!memoFile_.sync()) ok = writeFailure(memoFileName_, 0);
    memoWritten_ = false;
  }
  return ok;
}

// Close goes on past every failure: the pending record, the header and the
// commit are each tried once, every failure is raised, and the files are
// closed and their locks released in any case. The result tells whether
// everything reached the file.
bool DBF::close() {
  Area::close();
  bool ok = true;
  if (dataFile_.isOpen()) {
    if (!writeBack()) ok = false;
    // The header write sends the write-behind run first.
    if (!(headerChanged_ ? saveHeader() : flushWrites())) ok = false;
    // The commit part of flush; the record was written back just above, and
    // a failed write is not attempted (and raised) a second time.
    if (settings().CommitToDisk && !commitToDisk()) ok = false;
  }
  closeFiles();
  return ok;
}

void DBF::closeFiles() {
  records_.detach();
  dataFile_.close();
  memoFile_.close();
  recordBuffer_.clear();
  recordBuffer_.shrink_to_fit();
  blankRecord_.clear();
  blankRecord_.shrink_to_fit();
  dataFileName_.clear();
  memoFileName_.clear();
  bufferValid_ = onRecord_ = recordChanged_ = recordAppended_ = headerChanged_ = false;
  dataWritten_ = memoWritten_ = false;
  memoBlockSize_ = 0;
}

// ---- Errors ------------------------------------------------------------------------------------

bool DBF::writeFailure(const std::string& fileName, int osCode) {
  raise(gen::kWrite, sub::kWrite, 0, fileName, osCode);
  return false;
}

// ---- Information -------------------------------------------------------------------------------

bool DBF::tableInfo(TableInfo item, Value* value) {
  switch (item) {
    case TableInfo::kTableExtension: *value = Value::text(kTableExtension); return true;
    case TableInfo::kMemoExtension: *value = Value::text(""); return true;
    case TableInfo::kMemoBlockSize: *value = Value::integer(memoBlockSize_); return true;
    case TableInfo::kHeaderLength: *value = Value::integer(headerLength_); return true;
    case TableInfo::kRecordLength: *value = Value::integer(recordLength_); return true;
    case TableInfo::kLastUpdate: *value = Value::date(dayNumber(updateYear_ + 1900, updateMonth_, updateDay_)); return true;
    case TableInfo::kFullPath: *value = Value::text(dataFileName_); return true;
    case TableInfo::kShared: *value = Value::logical(shared_); return true;
  }
  return false;
}

// Exclusive use needs no locks. Shared use offers no record locks: changes
// of a shared table are refused (see beginChange and appendBlank).
bool DBF::lockRaw(int, uint32_t) { return !shared_; }
bool DBF::lock(int, uint32_t) { return !shared_; }
bool DBF::unlock(uint32_t) { return true; }

// ---- Operations on a file name -------------------------------------------------------------------

bool DBF::dropTable(const std::string& name) {
  if (name.empty()) return false;
  int osCode = 0;
  // removeFile locks the file first: a table another open holds stays.
  return removeFile(osFileName(withDefaultExtension(name, kTableExtension)), &osCode);
}

bool DBF::tableExists(const std::string& name) {
  std::string file = name.find('.') == std::string::npos ? name + kTableExtension : name;
  return fileExists(osFileName(file));
}

}  // namespace cnm
