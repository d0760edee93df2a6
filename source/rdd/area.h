// The work-area base: the root of the driver class stack
//
//   Area (this file)  default operations: field list, the skip loop that
//        |            honours the Deleted setting, error raising
//   DBF               table file, header, records, field values   (dbf1.h)
//        |
//   DBFDBT            memo fields in a DBT file            (dbfdbt/dbfdbt1.h)
//        |
//   DBFNTX            orders in NTX index files            (dbfntx/dbfntx1.h)
//
// Each layer overrides some operations of the one beneath and passes the
// others down. The virtual operations below keep the order of the driver
// class's operation table. Every operation returns success or failure and
// hands results back through out-parameters; a failure the user is to hear
// of is raised first as an error record whose subsystem is the outermost
// driver's name. An operation that no layer implements raises "Operation
// not supported" and fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/error.h"
#include "frame/launch.h"
#include "frame/symbol.h"
#include "frame/value.h"

namespace cnm {

enum class FieldKind : uint8_t { kCharacter, kNumeric, kDate, kLogical, kMemo, kInteger, kDouble };

struct FieldInfo {
  std::string name;  // upper case, at most 10 characters
  FieldKind kind = FieldKind::kCharacter;
  uint16_t length = 0;
  uint16_t decimals = 0;
  uint32_t offset = 0;  // byte offset in the record (the flag byte is at 0)
};

// One row of a table structure, as the copy builds it: name, type letter,
// length, decimals.
struct StructureRow {
  std::string name;
  std::string type;
  int length = 0;
  int decimals = 0;
};

// Open and create requests. DBUSEAREA and the copy fill them.
struct OpenRequest {
  uint16_t area = 0;
  std::string fileName;  // at most 255 characters
  std::string alias;
  bool shared = false;
  bool readOnly = false;
  std::string codePage;  // none in this system
};

struct OrderCreateRequest {
  std::string bagName;
  std::optional<std::string> orderName;
  std::string keyText;
  Value keyBlock;  // the compiled key computation (a code block), or nil
  bool unique = false;
};

// tableInfo items.
enum class TableInfo {
  kTableExtension,  // ".dbf"
  kMemoExtension,   // "" in DBF, ".dbt" in DBFDBT
  kMemoBlockSize,   // 0 in DBF, 512 in DBFDBT
  kHeaderLength,
  kRecordLength,
  kLastUpdate,      // a date
  kFullPath,        // dataFileName
  kShared,          // may also be set
};

// orderInfo items.
enum class OrderInfo {
  kDefaultExtension,     // ".ntx"
  kOrderCount,           // number of open orders
  kControllingPosition,  // position of the controlling order, 0 if none
  kKeyExpression,        // key expression text of the controlling order
};

// How a field may move between two tables as bytes (Area::byteCopy).
enum class ByteCopy : uint8_t { kNever, kAlways, kDateDigits };

// structure-row items of describeField.
enum DescribeItem { kDescribeName = 1, kDescribeType = 2, kDescribeLength = 3, kDescribeDecimals = 4 };

class Area {
 public:
  Area() = default;
  virtual ~Area() = default;
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  // ---- The operation table, in order. -----------------------------------
  //
  // Each operation gives true on success and false on failure; results
  // come back through the out-parameters, which a failure leaves as they
  // were unless it says otherwise. "Raises" names the failures an
  // operation hands to raiseError before it fails (or, with "can default",
  // before it goes on). An operation that no layer implements raises
  // "Operation not supported" (no options) and fails.
  //
  // The cursor: the current record (reportRecordNumber), or the empty
  // position after the last record (record count + 1, EOF and BOF set, the
  // record buffer blank). Every movement first writes back a changed
  // record; when that write fails the movement fails and the cursor stays.
  // Every movement clears FOUND; only seek sets it.

  // The cursor flags BOF, EOF and FOUND as they stand. Read nothing, raise
  // nothing.
  virtual bool reportBof(bool* bof);
  virtual bool reportEof(bool* eof);
  virtual bool reportFound(bool* found);
  // The last / first record in the controlling order (in record order
  // without one), then passHidden; the empty position for a table or order
  // without records. Read the index pages on the way; raise what
  // writeBack and the page reads raise.
  virtual bool moveLast();
  // Record n when 1 <= n <= record count, else the empty position. Reads
  // no record (the buffer loads on first access).
  virtual bool moveTo(uint32_t recordNumber);
  virtual bool moveFirst();
  // Positions by key in the controlling order: on the first key (the last,
  // with findLast) whose leading bytes equal `key`'s, FOUND then true; on
  // no match the empty position (softSeek: the next greater key), FOUND
  // false. Raises "Workarea not indexed" (can default) without a
  // controlling order, "Data type error" for a value of no key kind; the
  // cursor stays then.
  virtual bool seek(bool softSeek, const Value& key, bool findLast);
  // DBSKIP: `count` steps of stepBy, each followed by passHidden, stopping
  // at BOF or EOF. Before the first record it stays on it with BOF; after
  // the last it goes to the empty position with EOF; count 0 re-reads the
  // current record.
  virtual bool moveBy(int64_t count);  // base: the skip loop
  // Steps on in `direction` over records hidden by the Deleted setting
  // (a filter is never set); reads their deletion flags. Stepping back
  // past the first record ends on record 1 with BOF (at the empty position
  // when it started at the bottom). With Deleted off it does nothing.
  // REQUIRES: direction is 1 or -1.
  virtual bool passHidden(int direction);
  // `count` records on in the controlling order (in record order without
  // one), no record hidden; past either end the empty position.
  virtual bool stepBy(int64_t count);
  // Appends a field to the structure being defined (after reserveFields,
  // before open or create), at the end of the record; fails, raising
  // nothing, for an empty name or a record that would grow beyond its limit.
  virtual bool defineField(const FieldInfo& field);
  // A blank record after the last one becomes current, changed; it reaches
  // the file at the next writeBack. Raises "Write not allowed" on a
  // read-only table, "Lock required" / "Append lock failed" in shared use.
  virtual bool appendBlank();
  // reserveFields, then one defineField per structure row (type letter,
  // length, decimals); the first refused row fails, raising nothing.
  virtual bool defineFields(const std::vector<StructureRow>& rows);
  // Marks the current record deleted (a change: see beginChange); nothing
  // at the empty position.
  virtual bool markDeleted();
  // The current record's deletion flag; loads the record ("Read error").
  virtual bool isDeleted(bool* deleted);
  virtual bool fieldCount(uint16_t* count);
  // Item `item` (DescribeItem) of field `position`'s structure row; fails,
  // raising nothing, for a position outside 1..fieldCount.
  virtual bool describeField(uint16_t position, int item, Value* out);
  virtual bool fieldName(uint16_t position, std::string* name);
  // writeBack, then the header when records were appended, then (with
  // CommitToDisk) the files forced to disk. Raises what those raise.
  virtual bool flush();
  // Reads the current record into the record buffer; raises "Read error"
  // when it cannot be read whole.
  virtual bool loadRecord();
  // The value of field `position` on the current record (blank at the
  // empty position); loads the record. Raises "Read error", and "Data type
  // error" for a field kind without a conversion. Fails, raising nothing,
  // for a position outside 1..fieldCount.
  virtual bool readField(uint16_t position, Value* value);
  // Writes a changed current record to the file (and, with orders, replaces
  // its keys). Raises "Write error"; the record then stays changed.
  virtual bool writeBack();
  // Before the first change of the current record: raises "Write not
  // allowed" on a read-only table and "Lock required" on a shared one, and
  // fails; else the record counts as changed (orders remember its key).
  virtual bool beginChange();
  // Writes the whole record buffer at the current record's place; raises
  // "Write error" (with the file name and the OS code).
  virtual bool storeRecord();
  // Converts `value` into field `position` of the current record (a
  // change); nothing at the empty position. A value of the wrong kind or a
  // number too wide is raised (can default) and the write still succeeds;
  // a memo value that is not text fails after its raise.
  virtual bool writeField(uint16_t position, const Value& value);
  // Recalls the current record (a change).
  virtual bool clearDeleted();
  virtual bool recordCount(uint32_t* count);
  // The current record number; record count + 1 at the empty position.
  virtual bool reportRecordNumber(uint32_t* recordNumber);
  // Starts a structure of `count` fields (the old list is dropped).
  virtual bool reserveFields(uint16_t count);
  // Writes back, closes orders, rewrites the header only when records were
  // appended, forces the files to disk, and closes them in any case; frees
  // the alias. False when anything failed on the way (raised on the way).
  virtual bool close();
  // Creates the table (and memo) file from the defined fields, replacing a
  // file no other open holds; the cursor is not positioned. Raises "Create
  // error" (retry) when a file cannot be made; fails, raising nothing,
  // without fields.
  // REQUIRES: a fresh area (initArea) with no table open.
  virtual bool create(const OpenRequest& request);
  virtual bool tableInfo(TableInfo item, Value* value);
  // Sets a fresh area's state (createArea calls it).
  virtual bool initArea();
  // Registers the alias, opens and validates the table (and its memo
  // file); the cursor ends on record 1 or at the empty position. Raises
  // "Open error" (retry) and "Corruption detected"; on failure everything
  // opened is closed again and the alias freed.
  // REQUIRES: a fresh area (initArea) with no table open.
  virtual bool open(const OpenRequest& request);
  // Frees what close left (the field list); the area is then dropped.
  virtual bool release();
  // The outermost driver's name: the subsystem of every record it raises.
  virtual const char* driverName() const;
  // ---- Order operations (DBFNTX).
  // Opens an existing index file and appends its order to the list; the
  // first order opened becomes the controlling one (then moveFirst).
  // Raises "Open error" (retry; a final failure closes every order) and
  // "Corruption detected".
  virtual bool addOrder(const std::string& bagName, const std::optional<std::string>& orderName);
  // Writes back and closes every order; the record pointer stays.
  virtual bool clearOrders();
  // Gives the controlling order's name (empty if none); a name or position
  // given makes the matching order controlling (none when nothing
  // matches). The record pointer stays.
  virtual bool focusOrder(const Value& nameOrPosition, std::string* previousName);
  // Builds a new index file over every record, makes its order the only
  // and controlling one, then moveFirst. Raises "Data type error" / "Data
  // width error" for a key of no kind or no length and "Create error"
  // (retry) for the file.
  virtual bool createOrder(const OrderCreateRequest& request);
  virtual bool orderInfo(OrderInfo item, Value* value);
  // ---- Error raising and the lower-level operations.
  // Hands the record to the frame's failure launch and gives its answer.
  virtual Answer raiseError(ErrorRecord& record);
  virtual bool lockRaw(int kind, uint32_t recordNumber);
  virtual bool lock(int kind, uint32_t recordNumber);
  virtual bool unlock(uint32_t recordNumber);
  virtual bool createMemo(const OpenRequest& request);
  virtual bool openMemo(const OpenRequest& request);
  virtual bool loadHeader();
  virtual bool saveHeader();

  // Before the process ends abruptly (an unrecoverable error): records
  // already written back but still held in memory go to the file, so that
  // nothing written back is lost. Raises nothing, writes nothing else.
  virtual void sendWrittenRecords() {}

  // ---- Beside the operation table: readers, hints and byte moves. ----------
  // For callers that look at records beside the cursor (the match report),
  // that name work ahead of it (the matching loop's look-ahead) and that
  // move records between tables laid out alike (the table copy). Each has
  // a default that changes no result: a hint does nothing, a reader the
  // driver cannot serve fails raising nothing, a byte move is declined and
  // the caller goes field by field. None of them moves the cursor.

  // The header's code-page mark (a table's language-driver byte) as read:
  // the code page its text is in, for readers that convert it (the engine
  // never does). 0 when the table names none.
  virtual uint8_t codePageMark() const { return 0; }
  // The length of a record in bytes, flag byte included: by default the
  // flag byte and the fields in record order.
  virtual uint16_t recordLength() const;
  // The current record's bytes as stored, flag byte first, the fields at
  // their offsets (the blank record at the empty position); loads the
  // record ("Read error"). Valid until the record buffer changes.
  virtual bool recordAsStored(std::string_view* bytes);
  // Record n as the file holds it (with records written back but not yet
  // sent), copied whole into `out` (the record length in bytes): the
  // cursor, the record buffer and the flags stay. Raises "Read error".
  // REQUIRES: 1 <= n <= record count.
  virtual bool peekRecord(uint32_t n, uint8_t* out);

  // A hint reader: the bytes of field `position` of record n where they
  // lie, when the driver can give them with no read at all (moving and
  // loading nothing); false otherwise, also for no such record or field.
  // The bytes may be stale by the time they are used: a hint only.
  virtual bool peekField(uint32_t n, uint16_t position, std::string_view* bytes) const;
  // A hint that peekField(n, position) is asked soon. Reads nothing.
  virtual void prefetchField(uint32_t, uint16_t) const {}
  // A hint that `text` is sought soon in the controlling order (a first
  // match); with `leadingPartsNext` the caller then seeks its leading
  // parts, longest first while they miss. Nothing observable changes.
  virtual void expectSeek(std::string_view, bool /*leadingPartsNext*/) {}

  // Told about each key of a walk: its bytes (the order's key length) and
  // its record number. Gives false to stop.
  class KeyRunVisitor {
   public:
    virtual ~KeyRunVisitor() = default;
    virtual bool visitKey(const uint8_t* key, uint32_t recordNumber) = 0;
  };
  // Walks the keys of the controlling order whose leading bytes equal the
  // text `prefix` (as seek takes it), in key order from the first, until
  // the visitor stops or the keys no longer begin so; the cursor, the
  // record buffer and FOUND stay. False without a controlling order of
  // character keys, for a value that is not a text, and after raising a
  // page read failure.
  virtual bool walkKeyRun(const Value& prefix, KeyRunVisitor& visitor);

  // Field `from` of `source`'s current record copied into field `to` of
  // this table's current record as bytes, where the value read and written
  // back would store the same bytes: byteCopy says when (kAlways; for
  // kDateDigits only when the bytes are a date's digits or blanks, which
  // copyFieldBytes tells by declining), copyFieldBytes moves them, raising
  // what the read and the write would; *declined (nothing changed or
  // raised) sends the caller to the value's way.
  // sameLayout: every field of this table lies where the field of `source`
  // at its position lies and byteCopy allows it; copyRecordBytes then moves
  // all fields of the source's current record at once (date fields are
  // still to be checked one by one with copyFieldBytes), false, having
  // changed nothing, when it cannot.
  virtual ByteCopy byteCopy(const Area&, uint16_t /*from*/, uint16_t /*to*/) const { return ByteCopy::kNever; }
  // REQUIRES: byteCopy(source, from, to) == how, how != kNever.
  virtual bool copyFieldBytes(Area& source, uint16_t from, uint16_t to, ByteCopy how, bool* declined);
  virtual bool sameLayout(const Area&) const { return false; }
  virtual bool copyRecordBytes(const Area&) { return false; }

  // ---- State the base owns, each part behind its accessors. ---------------
  // The number of the work area holding this table (createArea gives it).
  uint16_t areaNumber() const { return areaNumber_; }
  // The alias registered for this area; empty when none. close() frees it.
  const std::string& alias() const { return alias_; }
  // Registers `alias` for this area and keeps it until close(). Raises
  // "Illegal characters in alias" and "Alias already in use" (can default)
  // and fails, keeping none.
  bool takeAlias(std::string_view alias);
  // The fields in record order, as reserveFields and defineField made them.
  const std::vector<FieldInfo>& fieldList() const { return fields_; }

  // 1-based position of the field named `name` (any case), 0 if none.
  uint16_t fieldIndex(std::string_view name) const;
  // The same by symbol; the answer for each symbol is kept until the field
  // list changes, so a name used again and again is found at once.
  // Inline: every name a statement reads or assigns is looked up here.
  uint16_t fieldIndex(const Symbol& name) const {
    if (name.id() < symbolFields_.size() && symbolFields_[name.id()] != kUnknownField) return symbolFields_[name.id()];
    return findFieldSymbol(name);
  }

 protected:
  // The skip loop: |count| single steps, each followed by passHidden,
  // stopping at BOF or EOF; count 0 re-reads the current record.
  bool skipLoop(int64_t count);
  // No filter is ever set in this system.
  virtual bool hasFilter() const { return false; }

  // The field list changed: forget the positions found by symbol.
  void forgetFieldSymbols() { symbolFields_.clear(); }

  // The cursor flags, which the drivers' movements set (reportBof,
  // reportEof and reportFound give the first three to callers): BOF, EOF,
  // FOUND, and whether the last movement went to the top or the bottom of
  // the order (moveFirst, moveLast).
  bool bof() const { return bof_; }
  bool eof() const { return eof_; }
  bool found() const { return found_; }
  bool atTop() const { return atTop_; }
  bool atBottom() const { return atBottom_; }
  void setBof(bool on) { bof_ = on; }
  void setEof(bool on) { eof_ = on; }
  void setFound(bool on) { found_ = on; }
  void setAtTop(bool on) { atTop_ = on; }
  void setAtBottom(bool on) { atBottom_ = on; }

  // An engine error record: severity 2, subsystem = driverName() (the
  // outermost driver), the generic code's text, empty operation. An
  // operation that may be retried hands it to retryOnFailure with raiser().
  ErrorRecord engineError(int genCode, int subCode, int flags, const std::string& fileName = {}, int osCode = 0) const;
  // How this area raises a failure (through raiseError), for the retry
  // helper retryOnFailure of frame/launch.h.
  auto raiser() {
    return [this](ErrorRecord& record) { return raiseError(record); };
  }
  // Builds an engine error record and raises it once.
  Answer raise(int genCode, int subCode, int flags, const std::string& fileName = {}, int osCode = 0);
  // Raises "Operation not supported" for `operation` and gives false.
  bool unsupported();

 private:
  friend bool createArea(std::string_view driverName);  // gives the area number

  static constexpr uint16_t kUnknownField = 0xFFFF;
  // fieldIndex(Symbol) for a symbol not looked up since the field list
  // changed: found by name and kept.
  uint16_t findFieldSymbol(const Symbol& name) const;
  uint16_t areaNumber_ = 0;
  std::string alias_;
  bool bof_ = false;
  bool eof_ = false;
  bool found_ = false;
  bool atTop_ = false;
  bool atBottom_ = false;
  std::vector<FieldInfo> fields_;
  uint16_t fieldNameLimit_ = 10;  // field names are cut to this length
  mutable std::vector<uint16_t> symbolFields_;  // by symbol number: position, 0 none
};

}  // namespace cnm
