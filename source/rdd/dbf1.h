// DBF: the table-file driver. Owns the table file, its header, the field
// descriptors, the one-record buffer and the cursor over the records; the
// records between that buffer and the file go through the record file
// (record_file.h). The byte layout of the file is documented in
// dbf_format.h.
//
// Every operation returns success or failure; a failure the user is to
// hear of is raised first as an error record (subsystem: the outermost
// driver's name) through raiseError. The state is the table's own: the
// layers above reach it through the accessors below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "rdd/area.h"
#include "rdd/dbf_format.h"
#include "rdd/record_file.h"

namespace cnm {

class DBF : public Area {
 public:
  DBF() = default;
  ~DBF() override = default;

  // ---- Operations this layer implements (operation-table order). ---------
  // Every movement first writes back a changed record (writeBack) and
  // fails, the cursor staying where it was, when that write fails; none of
  // them reads a record (the record is read at its first use). FOUND is
  // off after every movement. REQUIRES for all of them: the table is open.

  // The last record (then passHidden backwards), or the empty position for
  // an empty table. Sets atBottom, clears atTop.
  bool moveLast() override;
  // Record n when 1 <= n <= recordCount: the cursor on it, BOF and EOF
  // off, the buffer to be read. Any other n (0 is the usual one): the empty
  // position (record count + 1, BOF and EOF on, the blank record).
  bool moveTo(uint32_t recordNumber) override;
  // Record 1 (then passHidden forwards), or the empty position. Sets atTop,
  // clears atBottom.
  bool moveFirst() override;
  // DBSKIP: steps `count` records (through the base loop when Deleted is
  // on or a filter is set). Before record 1 it stays on record 1 with BOF
  // on; past the last record it goes to the empty position with EOF on.
  // Afterwards EOF is off after a step back, BOF off after a step forward.
  bool moveBy(int64_t count) override;
  // moveTo(currentRecord + count); count 0 moves to the current record
  // again (the buffer is read again) keeping BOF and EOF.
  bool stepBy(int64_t count) override;
  // Places the field at the end of the record. Fails (nothing raised) when
  // the record, flag byte included, would pass 65535 bytes, or the name is
  // empty.
  bool defineField(const FieldInfo& field) override;
  // A blank record after the last one becomes current (record count grows
  // at once); it reaches the file at the next writeBack. "Write not
  // allowed" on a read-only table, "Append lock failed" on a shared one;
  // fails when the pending record cannot be written back.
  bool appendBlank() override;
  // Marks the current record deleted ("*", or "D" in the alternative
  // marker style); nothing at the empty position. Reads the record first
  // ("Read error"); the change starts with beginChange.
  bool markDeleted() override;
  // *deleted := the current record's deletion state (read first; false at
  // the empty position).
  bool isDeleted(bool* deleted) override;
  // writeBack, the header when records were appended, and the commit to
  // disk when CommitToDisk is on. False when any of them failed (each
  // failure raised).
  bool flush() override;
  // Reads the current record into the buffer. "Read error" (file name, OS
  // code) when it cannot be read whole. REQUIRES: on a record.
  bool loadRecord() override;
  // *value := the field's value (see dbf_field.cpp); blanks at the empty
  // position. Reads the record first. "Data type error" for a memo field
  // (no memo layer). False for a position outside 1 .. field count.
  bool readField(uint16_t position, Value* value) override;
  // Writes a changed record (storeRecord) and notes an appended one for the
  // header. On failure the record stays changed (and an appended record
  // marks the header for rewriting, so a partial record is cut off).
  bool writeBack() override;
  // Before the first change of a record: "Write not allowed" on a
  // read-only table, "Lock required" on a shared one; else the record is
  // marked changed.
  bool beginChange() override;
  // Hands the whole buffer to the record file for the current record's
  // place ("Write error" with the file name and the OS code when a write
  // fails). REQUIRES: on a record.
  bool storeRecord() override;
  // Converts the value into the field (then the flag byte takes its plain
  // form). A wrong kind ("Data type error") or a number too wide ("Data
  // width error") is raised with can-default and the write still succeeds.
  // Nothing happens at the empty position. Reads the record first.
  bool writeField(uint16_t position, const Value& value) override;
  // Recalls the current record (" ", or "E" in the alternative style);
  // nothing at the empty position.
  bool clearDeleted() override;
  // *count := the number of records (from the file size again when shared).
  bool recordCount(uint32_t* count) override;
  // *recordNumber := the cursor's record number (count + 1 at the empty
  // position).
  bool reportRecordNumber(uint32_t* recordNumber) override;
  bool reserveFields(uint16_t count) override;
  // Writes back, rewrites the header after appends, commits, and closes
  // the files in any case; false when anything failed on the way (each
  // failure raised).
  bool close() override;
  // Creates the table file from the defined fields (replacing a file of
  // that name that no other open holds; "Create error" may be retried),
  // writes its header and descriptors, and the memo file when a field is a
  // memo. The cursor is left at the empty position. Fails without a record
  // when no field is defined or the header would pass 65535 bytes.
  bool create(const OpenRequest& request) override;
  bool tableInfo(TableInfo item, Value* value) override;
  bool initArea() override;
  // Opens and validates the table (see dbf1.cpp for the steps): "Open
  // error" (retry), "Corruption detected" for a bad header (retry) or
  // structure (raised once). The cursor ends on record 1 or at the empty
  // position.
  bool open(const OpenRequest& request) override;
  const char* driverName() const override { return "DBF"; }
  // Exclusive use needs no locks; shared use offers none.
  bool lockRaw(int kind, uint32_t recordNumber) override;
  bool lock(int kind, uint32_t recordNumber) override;
  bool unlock(uint32_t recordNumber) override;
  // Reads and checks the 32-byte header; false for a short read or a
  // version byte that is not accepted (nothing raised here).
  bool loadHeader() override;
  // Sends the write-behind run, then writes the header with today's date
  // (and, in exclusive use, 0x1A after the last record, cutting the file
  // there); "Write error" on failure. A header written after a failed
  // write counts only the records wholly in the file.
  bool saveHeader() override;
  // Best effort when the process must end at once: the records written
  // back but not yet sent go to the file, nothing raised.
  void sendWrittenRecords() override;

  // Operations on a file name without a work area.
  // Deletes the table file (".dbf" added when the name has no extension);
  // false for an empty name or a file another open holds.
  static bool dropTable(const std::string& name);
  // Whether the file exists (".dbf" added when the name has no "." at all).
  static bool tableExists(const std::string& name);

  // ---- What the table's state tells (read only). ------------------------------
  bool isOpen() const { return dataFile_.isOpen(); }
  const std::string& dataFileName() const { return dataFileName_; }
  const std::string& memoFileName() const { return memoFileName_; }
  uint16_t headerLength() const { return headerLength_; }
  uint16_t recordLength() const override { return recordLength_; }
  bool isShared() const { return shared_; }
  bool isReadOnly() const { return readOnly_; }
  bool hasMemo() const { return hasMemo_; }
  // The cursor's record number: 1 .. record count, count + 1 at the empty
  // position.
  uint32_t currentRecord() const { return currentRecord_; }
  // The cursor stands on an existing record (false at the empty position).
  bool onRecord() const { return onRecord_; }
  // The buffer holds changes not yet written back.
  bool recordChanged() const { return recordChanged_; }
  // The current record was appended and not yet written back.
  bool recordAppended() const { return recordAppended_; }
  // The flag byte of the buffered record was "D" or "E" (alternative
  // marker style).
  bool altMarker() const { return altMarker_; }
  // Sends the records written back but still held in the write-behind run
  // to the file ("Write error" when that fails; the run is kept).
  bool flushWrites();

  // ---- Readers, hints and byte moves beside the operation table (area.h). ------
  // The header's language-driver byte (offset 29) as read; 0 in a created
  // table.
  uint8_t codePageMark() const override { return codePageByte_; }
  // The record buffer's bytes (dbf_record.cpp).
  bool recordAsStored(std::string_view* bytes) override;
  // Through the record file: the write-behind run, the view, the cache or
  // a read ("Read error" with the file name and the OS code).
  bool peekRecord(uint32_t n, uint8_t* out) override;
  // Only where the table's view holds the bytes: false without a view and
  // for a record waiting in the write-behind run.
  bool peekField(uint32_t n, uint16_t position, std::string_view* bytes) const override;
  // Where the view holds the bytes, the processor starts fetching them.
  void prefetchField(uint32_t n, uint16_t position) const override;
  // Between two tables of the DBF family (dbf_field_copy.cpp): character
  // fields of one length always, dates of eight characters by their
  // digits; a source of another driver never.
  ByteCopy byteCopy(const Area& source, uint16_t from, uint16_t to) const override;
  bool copyFieldBytes(Area& source, uint16_t from, uint16_t to, ByteCopy how, bool* declined) override;
  bool sameLayout(const Area& source) const override;
  bool copyRecordBytes(const Area& source) override;

 protected:
  // ---- For the layers above (memo and order drivers). ----------------------------
  // A hint that record n will be read soon (RecordFile::prefetch).
  void prefetchRecord(uint32_t n) const {
    if (n >= 1 && n <= recordCount_) records_.prefetch(n);
  }
  // The number of records (in exclusive use never re-read from the file).
  uint32_t tableRecordCount() const { return recordCount_; }
  // Loads the current record into the buffer when it is not there yet. At
  // the empty position the blank buffer stays; a failed read ("Read
  // error") fails.
  bool ensureBuffer();
  // The bytes of field `f` of the current record: in the buffer when it is
  // loaded (or the cursor stands at the empty position), else read alone
  // into fieldBuffer_ without loading the record. Null after a failed read
  // ("Read error", raised).
  const uint8_t* fieldWhereItLies(const FieldInfo& f);
  // Whether field `f` is read alone (the record not loaded) as above.
  bool readsFieldAlone(const FieldInfo& f) const;
  // The bytes of a field in the record buffer. REQUIRES: `field` is one of
  // this table's fields and the buffer is loaded.
  uint8_t* fieldBytes(const FieldInfo& field) { return recordBuffer_.data() + field.offset; }
  // After a successful field conversion the flag byte takes its plain
  // form: "*" when the record is deleted, else " ".
  void plainFlag() { recordBuffer_[0] = deletedFlag_ ? dbf::kDeletedFlag : dbf::kLiveFlag; }
  // The memo file: its handle and name, set up by openMemo / createMemo.
  File& memoFile() { return memoFile_; }
  const File& memoFile() const { return memoFile_; }
  void setMemoFileName(const std::string& name) { memoFileName_ = name; }
  // The memo file is open with blocks of `size` bytes.
  void setMemoBlockSize(uint32_t size) { memoBlockSize_ = size; }
  // Bytes went to the memo file since its last commit to disk.
  void noteMemoWritten() { memoWritten_ = true; }
  uint8_t versionByte() const { return versionByte_; }
  // The version byte of the next header write.
  void setVersionByte(uint8_t version) { versionByte_ = version; }
  // The table's lock scheme (1 to 5); an order file may switch it to 4.
  int lockScheme() const { return lockScheme_; }
  void setLockScheme(int scheme) { lockScheme_ = scheme; }
  // Raises "Write error" (no options) for `fileName` with the OS code; gives false.
  bool writeFailure(const std::string& fileName, int osCode);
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
  // REQUIRES: no change pending (recordChanged false), 1 <= n <= count.
  void presentRecord(uint32_t n, const uint8_t* bytes);

 private:
  // Fills the record buffer with the blank record (flag " ", every field
  // blank) and puts the cursor at the empty position.
  void goEmptyPosition();
  // File position of record n (1-based), in 64 bits.
  uint64_t recordOffset(uint32_t n) const {
    return headerLength_ + static_cast<uint64_t>(recordLength_) * (n - 1);
  }
  // The record count a file of this size holds (0 when shorter than its header).
  uint32_t countFromFileSize() const;
  // Open and create, once the fields are defined: the record buffer (a
  // live record) and the blank record, each recordLength bytes.
  void setUpRecordBuffers();
  // Open and create of a table with a memo field: the memo file's name is
  // the table's with the memo driver's extension.
  void nameMemoFile();
  // Forces the written files to disk; a failure raises "Write error".
  bool commitToDisk();
  // Writes the blank record of the current fields into `out` (recordLength bytes).
  void fillBlankRecord(uint8_t* out) const;
  // Closes the files and frees buffers and names without writing anything.
  void closeFiles();
  // Converts the value into the field's bytes in the record buffer; the
  // failure of a conversion is raised here.
  bool storeValue(const FieldInfo& field, const Value& value, bool* converted);
  // Raises what the record file reports: "Read error" with the OS code, or
  // "Write error" with the OS code and, as its argument, the number of the
  // record whose bytes did not reach the file (with the write-behind run
  // not always the current record). Gives false.
  bool recordFailure(const RecordFailure& failure);

  // ---- Table state. ----------------------------------------------------------
  std::string dataFileName_;
  std::string memoFileName_;
  File dataFile_;
  File memoFile_;
  uint8_t versionByte_ = 0;
  uint8_t updateYear_ = 0;
  uint8_t updateMonth_ = 0;
  uint8_t updateDay_ = 0;
  uint8_t tableFlags_ = 0;  // bit 0 as read; kept for the next header write
  uint8_t codePageByte_ = 0;
  uint16_t headerLength_ = 0;
  uint16_t recordLength_ = 1;  // computed from the fields
  uint16_t storedRecordLength_ = 0;  // the record length the header states
  uint32_t recordCount_ = 0;   // number of records
  bool hasMemo_ = false;
  bool shared_ = false;
  bool readOnly_ = false;
  int lockScheme_ = 1;
  std::vector<uint8_t> recordBuffer_;
  std::vector<uint8_t> fieldBuffer_;  // one field read without its record
  std::vector<uint8_t> blankRecord_;
  uint32_t currentRecord_ = 0;
  bool bufferValid_ = false;   // the buffer holds the current record's bytes
  bool onRecord_ = false;
  bool recordChanged_ = false;
  bool recordAppended_ = false;
  bool deletedFlag_ = false;   // deletion state of the buffer
  bool altMarker_ = false;     // the flag byte read was "D" or "E"
  bool headerChanged_ = false; // the header must be rewritten (appends)
  bool dataWritten_ = false;   // written since the last commit to disk
  bool memoWritten_ = false;
  uint32_t memoBlockSize_ = 0;
  // The records between the buffer and the file: view, cache, write-behind
  // run, and the count of records wholly in the file.
  RecordFile records_;
  std::string numberText_;     // scratch text of numeric writes
};

}  // namespace cnm
