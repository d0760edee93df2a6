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

// structure-row items of describeField.
enum DescribeItem { kDescribeName = 1, kDescribeType = 2, kDescribeLength = 3, kDescribeDecimals = 4 };

class Area {
 public:
  Area() = default;
  virtual ~Area() = default;
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  // ---- The operation table, in order. -----------------------------------
  virtual bool reportBof(bool* bof);
  virtual bool reportEof(bool* eof);
  virtual bool reportFound(bool* found);
  virtual bool moveLast();
  virtual bool moveTo(uint32_t recordNumber);
  virtual bool moveFirst();
  virtual bool seek(bool softSeek, const Value& key, bool findLast);
  virtual bool moveBy(int64_t count);  // base: the skip loop
  virtual bool passHidden(int direction);
  virtual bool stepBy(int64_t count);
  virtual bool defineField(const FieldInfo& field);
  virtual bool appendBlank();
  virtual bool defineFields(const std::vector<StructureRow>& rows);
  virtual bool markDeleted();
  virtual bool isDeleted(bool* deleted);
  virtual bool fieldCount(uint16_t* count);
  virtual bool describeField(uint16_t position, int item, Value* out);
  virtual bool fieldName(uint16_t position, std::string* name);
  virtual bool flush();
  virtual bool loadRecord();
  virtual bool readField(uint16_t position, Value* value);
  virtual bool writeBack();
  virtual bool beginChange();
  virtual bool storeRecord();
  virtual bool writeField(uint16_t position, const Value& value);
  virtual bool clearDeleted();
  virtual bool recordCount(uint32_t* count);
  virtual bool reportRecordNumber(uint32_t* recordNumber);
  virtual bool reserveFields(uint16_t count);
  virtual bool close();
  virtual bool create(const OpenRequest& request);
  virtual bool tableInfo(TableInfo item, Value* value);
  virtual bool initArea();
  virtual bool open(const OpenRequest& request);
  virtual bool release();
  virtual const char* driverName() const;
  // Order operations (DBFNTX).
  virtual bool addOrder(const std::string& bagName, const std::optional<std::string>& orderName);
  virtual bool clearOrders();
  virtual bool focusOrder(const Value& nameOrPosition, std::string* previousName);
  virtual bool createOrder(const OrderCreateRequest& request);
  virtual bool orderInfo(OrderInfo item, Value* value);
  // Error raising and the lower-level operations.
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

  // ---- State the base owns. ---------------------------------------------
  uint16_t areaNumber = 0;
  std::string alias;  // registered alias; freed by close()
  // Cursor flags of the work area.
  bool bof = false;
  bool eof = false;
  bool found = false;
  bool atTop = false;
  bool atBottom = false;
  std::vector<FieldInfo> fields;
  uint16_t fieldNameLimit = 10;

  // 1-based position of the field named `name` (any case), 0 if none.
  uint16_t fieldIndex(std::string_view name) const;
  // The same by symbol; the answer for each symbol is kept until the field
  // list changes, so a name used again and again is found at once.
  uint16_t fieldIndex(const Symbol& name) const;

 protected:
  // The skip loop: |count| single steps, each followed by passHidden,
  // stopping at BOF or EOF; count 0 re-reads the current record.
  bool skipLoop(int64_t count);
  // No filter is ever set in this system.
  virtual bool hasFilter() const { return false; }

  // The field list changed: forget the positions found by symbol.
  void forgetFieldSymbols() { symbolFields_.clear(); }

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
  static constexpr uint16_t kUnknownField = 0xFFFF;
  mutable std::vector<uint16_t> symbolFields_;  // by symbol number: position, 0 none
};

}  // namespace cnm
