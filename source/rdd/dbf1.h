// DBF: the table-file driver. Owns the table file, its header, the field
// descriptors, the one-record buffer and the cursor over the records.
// The byte layout of the file is documented in dbf_format.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "rdd/area.h"

namespace cnm {

class DBF : public Area {
 public:
  DBF() = default;
  ~DBF() override = default;

  // ---- Operations this layer implements (operation-table order). ---------
  bool moveLast() override;
  bool moveTo(uint32_t recordNumber) override;
  bool moveFirst() override;
  bool moveBy(int64_t count) override;
  bool stepBy(int64_t count) override;
  bool defineField(const FieldInfo& field) override;
  bool appendBlank() override;
  bool markDeleted() override;
  bool isDeleted(bool* deleted) override;
  bool flush() override;
  bool loadRecord() override;
  bool readField(uint16_t position, Value* value) override;
  bool writeBack() override;
  bool beginChange() override;
  bool storeRecord() override;
  bool writeField(uint16_t position, const Value& value) override;
  bool clearDeleted() override;
  bool recordCount(uint32_t* count) override;
  bool reportRecordNumber(uint32_t* recordNumber) override;
  bool reserveFields(uint16_t count) override;
  bool close() override;
  bool create(const OpenRequest& request) override;
  bool tableInfo(TableInfo item, Value* value) override;
  bool initArea() override;
  bool open(const OpenRequest& request) override;
  const char* driverName() const override { return "DBF"; }
  bool lockRaw(int kind, uint32_t recordNumber) override;
  bool lock(int kind, uint32_t recordNumber) override;
  bool unlock(uint32_t recordNumber) override;
  bool loadHeader() override;
  bool saveHeader() override;

  // Operations on a file name without a work area.
  static bool dropTable(const std::string& name);
  static bool tableExists(const std::string& name);

  // ---- Table state. ----------------------------------------------------------
  std::string dataFileName;
  std::string memoFileName;
  File dataFile;
  File memoFile;
  uint8_t versionByte = 0;
  uint8_t updateYear = 0;
  uint8_t updateMonth = 0;
  uint8_t updateDay = 0;
  uint8_t tableFlags = 0;  // bit 0 as read; kept for the next header write
  uint8_t codePageByte = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 1;  // computed from the fields, never read
  uint32_t recordCount_ = 0;  // recordCount: number of records
  bool hasMemo = false;
  bool shared = false;
  bool readOnly = false;
  int lockScheme = 1;
  std::vector<uint8_t> recordBuffer;
  uint32_t currentRecord = 0;
  bool bufferValid = false;
  bool onRecord = false;
  bool recordChanged = false;
  bool recordAppended = false;
  bool deletedFlag = false;
  bool altMarker = false;
  bool headerChanged = false;
  bool dataWritten = false;
  bool memoWritten = false;
  uint32_t memoBlockSize = 0;

 protected:
  // Fills the record buffer with the blank record (flag " ", every field
  // blank) and puts the cursor at the empty position.
  void goEmptyPosition();
  // Loads the current record into the buffer when it is not there yet. At
  // the empty position the blank buffer stays; a failed read fails.
  bool ensureBuffer();

  // File position of record n (1-based), in 64 bits.
  uint64_t recordOffset(uint32_t n) const {
    return headerLength + static_cast<uint64_t>(recordLength) * (n - 1);
  }
  // The record count a file of this size holds (0 when shorter than its header).
  uint32_t countFromFileSize() const;
  // Raises "Write error" (no options) for `fileName` with the OS code; gives false.
  bool writeFailure(const std::string& fileName, int osCode);
  // Registers the request's alias for this area (open step 1).
  bool registerAliasFor(const OpenRequest& request);
  // Forces the written files to disk; a failure raises "Write error".
  bool commitToDisk();
  // Writes the blank record of the current fields into `out` (recordLength bytes).
  void fillBlankRecord(uint8_t* out) const;
  // Forgets the records read ahead (after open, create and close).
  void dropReadAhead();
  // Copies the bytes of a changed record into the read-ahead window when it
  // holds that record, so later reads see the write.
  void refreshReadAhead(uint32_t n, const uint8_t* bytes);
  // Closes the files and frees buffers and names without writing anything.
  void closeFiles();

 private:
  // Converts the value into the field's bytes in the record buffer; the
  // failure of a conversion is raised here.
  bool storeValue(const FieldInfo& field, const Value& value, bool* converted);

  // Records read ahead of a cursor that moves forward one record at a time:
  // a window of up to kReadAheadBytes holding records aheadFirst_ ..
  // aheadFirst_ + aheadCount_ - 1 as they are in the file.
  static constexpr uint32_t kReadAheadBytes = 64 * 1024;
  std::vector<uint8_t> aheadBuffer_;
  uint32_t aheadFirst_ = 0;
  uint32_t aheadCount_ = 0;
  uint32_t lastLoaded_ = 0;    // record number of the last load, 0 if none
  uint32_t sequentialRun_ = 0; // loads in a row, each of the record after the last
  std::vector<uint8_t> blankRecord_;
  uint16_t storedRecordLength_ = 0;  // the record length the header states
  std::string numberText_;     // scratch text of numeric writes
};

}  // namespace cnm
