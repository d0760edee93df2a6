// DBFNTX: orders kept in NTX index files, on top of the table and memo
// drivers. Each order is one index file (see ntx_format.h); a work area
// holds a list of open orders, one of which may control the record order.
//
// With a controlling order, moveFirst, moveLast and stepBy follow key
// order, and seek positions by key. When a record changes, every open order
// replaces the record's old key by its new one as the record is written
// back (key maintenance). Everything else passes to DBFDBT.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rdd/dbfdbt/dbfdbt1.h"

namespace cnm {

namespace ntx {
struct Order;
class KeySorter;
}  // namespace ntx

class DBFNTX : public DBFDBT {
 public:
  DBFNTX();
  ~DBFNTX() override;

  // ---- Overridden operations (operation-table order). -------------------------
  // First / last key of the controlling order (or DBF's without one); the
  // record pointer goes to its record, or to the empty position when the
  // order is empty; hidden records are passed over in key order.
  bool moveLast() override;
  bool moveFirst() override;
  // Positions on the first key (the last, with findLast) whose leading
  // bytes equal the search value; FOUND tells whether one did. Without a
  // match the pointer goes to the empty position, or with softSeek to the
  // next greater key. No controlling order: "Workarea not indexed".
  bool seek(bool softSeek, const Value& key, bool findLast) override;
  // Steps `count` keys in the controlling order (DBF's without one);
  // stepping past either end goes to the empty position.
  bool stepBy(int64_t count) override;
  // DBF's flush, then every order file written since its last commit is
  // forced to disk (when CommitToDisk is on).
  bool flush() override;
  // DBF's write back, then every order replaces the record's key.
  bool writeBack() override;
  // DBF's, then every order remembers the record's key.
  bool beginChange() override;
  // Writes back, closes every order, then DBF's close.
  bool close() override;
  const char* driverName() const override { return "DBFNTX"; }

  // ---- Order operations. ----------------------------------------------------------
  bool addOrder(const std::string& bagName, const std::optional<std::string>& orderName) override;
  bool clearOrders() override;
  bool focusOrder(const Value& nameOrPosition, std::string* previousName) override;
  bool createOrder(const OrderCreateRequest& request) override;
  bool orderInfo(OrderInfo item, Value* value) override;

  // ---- A hint and a walk beside the cursor (area.h). -------------------------------------
  // The text's search is begun ahead and the record it finds fetched
  // (ntx_seek_ahead.h); nothing is done without a controlling order whose
  // pages come from a view of the file. With `leadingPartsNext` the
  // searches of the text's leading parts are made ahead too.
  void expectSeek(std::string_view text, bool leadingPartsNext) override;
  // Walks the keys of the controlling order whose leading bytes equal the
  // search value `prefix` (as seek takes it: a text searched over its own
  // length), in key order from the first, until `visitor` stops it or the
  // keys no longer begin so. Only index pages are read (peekRecord reads
  // the records beside the cursor). The table does not move: its cursor,
  // record buffer and FOUND stay as they were. The walk borrows the
  // order's cursor: right after a seek of the same value found a key, it
  // starts there with no search of its own; afterwards the order's
  // position counts as unknown, found again at the next step, as after any
  // movement outside the order. Gives false without a controlling order of
  // character keys, for a value that is not a text, and after raising a
  // page read failure.
  bool walkKeyRun(const Value& prefix, KeyRunVisitor& visitor) override;

  // Test support: the open orders and the controlling one (null if none).
  size_t orderCount() const { return orders_.size(); }
  ntx::Order* controllingOrder() const { return controlling_; }
  ntx::Order* orderAt(size_t i) const { return orders_[i].get(); }

 private:
  // Evaluates the order's key on the current record into K key bytes.
  bool evaluateKey(ntx::Order& order, std::string* key);
  bool evaluateValue(ntx::Order& order, Value* value);
  // Whether the current record passes the order's FOR condition.
  bool passesFor(ntx::Order& order);
  // The bulk build of a new order over every record of the table.
  bool bulkBuild(ntx::Order& order);
  bool gatherDirect(ntx::Order& order, ntx::KeySorter* sorter, bool* failed);
  bool gatherThroughCursor(ntx::Order& order, ntx::KeySorter* sorter, bool* failed);
  bool addRecordKey(ntx::Order& order, ntx::KeySorter* sorter, bool* failed);
  // Puts the order's cursor on the key of the current record.
  bool syncCursor(ntx::Order& order, bool* onKey);
  // After a failed search or step (the cursor then stands on no key): the
  // order's position is no longer the record's, and the failure is raised.
  // Always false.
  bool failedStep(ntx::Order& order);
  // Moves the table to the cursor's record, or to the empty position.
  bool moveToCursor(ntx::Order& order);
  // Raises the first failure of the order's file, if any; false when there
  // was one.
  bool raiseFileStatus(ntx::Order& order);
  // Replaces the current record's key in one order.
  bool maintainKeys(ntx::Order& order, bool appended);

  std::vector<std::unique_ptr<ntx::Order>> orders_;
  ntx::Order* controlling_ = nullptr;
  std::string seekValue_;  // the search value's bytes, its buffer reused by every seek
  // The last seek that found a key: the length of its search value and the
  // record of the key it found (0: none), for a walk that starts there.
  size_t seekLength_ = 0;
  uint32_t seekRecord_ = 0;
};

// The index driver's initialiser: registers "DBF" (once) and "DBFNTX".
bool dbfntxInitialise();

}  // namespace cnm
