// DBF: the table-file driver. Owns the table file, its header, the field
// descriptors, the one-record buffer and the cursor over the records.
// The byte layout of the file is documented in dbf_format.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "rdd/area.h"
#include "rdd/record_file.h"

namespace cnm {

class DBF : public Area {
 public:
  DBF() = default;
  ~DBF() override = default;

  // ---- Operations this layer implements (operation-table order). ---------
  // Every movement first writes back a changed record (and fails, the
  // cursor staying, when that write fails); none of them reads a record.

  // The last record (then passHidden backwards), or the empty position.
  bool moveLast() override;
  // Record n when 1 <= n <= recordCount, else the empty position; FOUND off.
  bool moveTo(uint32_t recordNumber) override;
  // Record 1 (then passHidden forwards), or the empty position.
  bool moveFirst() override;
  // DBSKIP: steps `count` records; before record 1 it stays on record 1
  // with BOF, after the last it goes to the empty position with EOF.
  bool moveBy(int64_t count) override;
  // moveTo(currentRecord + count); count 0 re-reads the current record.
  bool stepBy(int64_t count) override;
  // Places the field at the end of the record; fails when the record,
  // flag byte included, would pass 65535 bytes, or the name is empty.
  bool defineField(const FieldInfo& field) override;
  // A blank record after the last one becomes current; it reaches the file
  // at the next writeBack. Refused on a read-only or shared table.
  bool appendBlank() override;
  // Marks the current record deleted ("*", or "D" in the alternative
  // marker style); nothing at the empty position.
  bool markDeleted() override;
  bool isDeleted(bool* deleted) override;
  // writeBack, the header when records were appended, and the commit to
  // disk when CommitToDisk is on. False when any of them failed.
  bool flush() override;
  // Reads the current record into the buffer ("Read error" when it cannot
  // be read whole).
  bool loadRecord() override;
  // The field's value (see dbf_field.cpp); blanks at the empty position.
  bool readField(uint16_t position, Value* value) override;
  // Writes a changed record (storeRecord) and notes an appended one for the
  // header. On failure the record stays changed.
  bool writeBack() override;
  // Before the first change of a record: "Write not allowed" on a
  // read-only table, "Lock required" on a shared one.
  bool beginChange() override;
  // Writes the whole buffer at the current record's place ("Write error"
  // with the file name and the OS code when it fails).
  bool storeRecord() override;
  // Converts the value into the field; a wrong kind or a number too wide
  // is raised (can default) and the write still succeeds.
  bool writeField(uint16_t position, const Value& value) override;
  // Recalls the current record (" ", or "E" in the alternative style).
  bool clearDeleted() override;
  bool recordCount(uint32_t* count) override;
  bool reportRecordNumber(uint32_t* recordNumber) override;
  bool reserveFields(uint16_t count) override;
  // Writes back, rewrites the header after appends, commits, and closes
  // the files in any case; false when anything failed on the way.
  bool close() override;
  // Creates the table file from the defined fields (replacing a file of
  // that name that no other open holds), and the memo file when a field is
  // a memo. The cursor is left at the empty position.
  bool create(const OpenRequest& request) override;
  bool tableInfo(TableInfo item, Value* value) override;
  bool initArea() override;
  // Opens and validates the table (see dbf1.cpp for the steps); the cursor
  // ends on record 1 or at the empty position.
  bool open(const OpenRequest& request) override;
  const char* driverName() const override { return "DBF"; }
  // Exclusive use needs no locks; shared use offers none.
  bool lockRaw(int kind, uint32_t recordNumber) override;
  bool lock(int kind, uint32_t recordNumber) override;
  bool unlock(uint32_t recordNumber) override;
  // Reads and checks the 32-byte header; false for a short read or a
  // version byte that is not accepted.
  bool loadHeader() override;
  // Writes the header with today's date (and, in exclusive use, 0x1A after
  // the last record, cutting the file there); "Write error" on failure.
  bool saveHeader() override;

  // Operations on a file name without a work area.
  // Deletes the table file (".dbf" added when the name has no extension);
  // false for an empty name or a file another open holds.
  static bool dropTable(const std::string& name);
  // Whether the file exists (".dbf" added when the name has no "." at all).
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
  // For a pass over the table that reads records where they are stored
  // (the bulk build): records first .. first + count - 1 as the file holds
  // them (records written back are sent first). Valid until the next call
  // or movement. Null after raising "Read error" (or "Write error" for the
  // records that had to be sent). REQUIRES: 1 <= first, first + count - 1
  // <= recordCount.
  const uint8_t* recordsAsStored(uint32_t first, uint32_t count, std::vector<uint8_t>* scratch);
  // Makes `bytes` (one record) the current record n without moving the
  // pointer through the operations: buffer, record number, deletion state,
  // on a record. For evaluating expressions over a record of such a pass.
  // REQUIRES: no change pending (recordChanged false).
  void presentRecord(uint32_t n, const uint8_t* bytes);
  // Closes the files and frees buffers and names without writing anything.
  void closeFiles();

 public:
  // Sends the records written back but still held in the write-behind run
  // to the file ("Write error" when that fails; the run is kept). Anything
  // that reads the table file itself, around the record buffer, calls this
  // first.
  bool flushWrites();
  void sendWrittenRecords() override;

 protected:
  // Drops the write-behind run without writing it (after a failed close).
  void dropWrites() { records_.dropWrites(); }

 private:
  // Converts the value into the field's bytes in the record buffer; the
  // failure of a conversion is raised here.
  bool storeValue(const FieldInfo& field, const Value& value, bool* converted);

  // The records between the buffer and the file: view, read-ahead,
  // cache, write-behind run, and the count of records wholly in the file.
  RecordFile records_;
  std::vector<uint8_t> blankRecord_;
  uint16_t storedRecordLength_ = 0;  // the record length the header states
  std::string numberText_;     // scratch text of numeric writes
};

}  // namespace cnm
