// DBFNTX: positioning in key order, seek, key maintenance, flush and close.
// The order operations are in dbfntx_order_list.cpp, the bulk build in
// ntx_bulk_build.cpp.
#include "rdd/dbfntx/dbfntx1.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "frame/frame.h"
#include "frame/settings.h"
#include "platform/file.h"
#include "rdd/dbfntx/ntx_tree_edit.h"
#include "rdd/dbfntx/ntx_order.h"
#include "rdd/dbfntx/ntx_codes.h"
#include "rdd/dbfntx/ntx_fixed_texts.h"
#include "rdd/workarea.h"

namespace cnm {
DBFNTX::DBFNTX() = default;
DBFNTX::~DBFNTX() = default;

// ---- Keys of the current record ---------------------------------------------------------

bool DBFNTX::evaluateValue(ntx::Order& order, Value* value) {
  if (order.key) return order.key->evaluate(*this, value);
  if (!order.keyBlock.isBlock()) return false;
  // A block reads names through the current work area: make it this one.
  uint16_t previous = currentAreaNumber();
  selectArea(areaNumber());
  *value = order.keyBlock.call();
  selectArea(previous);
  return true;
}

bool DBFNTX::evaluateKey(ntx::Order& order, std::string* key) {
  Value value;
  return evaluateValue(order, &value) && ntx::keyBytes(value, order.keySize, order.keyDecimals, key);
}

bool DBFNTX::passesFor(ntx::Order& order) {
  if (!order.forCondition) return true;
  Value v;
  return order.forCondition->evaluate(*this, &v) && v.isLogical() && v.asLogical();
}

bool DBFNTX::raiseFileStatus(ntx::Order& order) {
  const ntx::IoStatus& status = order.file->status();
  if (status.ok()) return true;
  int flags = 0;
  raise(status.genCode, status.subCode, flags, order.file->name(), status.osCode);
  order.file->clearStatus();
  return false;
}

// ---- Positioning in key order ----------------------------------------------------------

bool DBFNTX::failedStep(ntx::Order& order) {
  order.positionValid = false;
  raiseFileStatus(order);
  return false;
}

bool DBFNTX::moveToCursor(ntx::Order& order) {
  order.positionValid = false;
  if (!order.cursor->hasKey()) return DBF::moveTo(0);
  if (!DBF::moveTo(order.cursor->recordNumber())) return false;
  order.positionValid = true;
  return true;
}

bool DBFNTX::moveFirst() {
  if (!controlling_) return DBFDBT::moveFirst();
  if (!writeBack()) return false;
  ntx::Order& order = *controlling_;
  order.file->lockRead();
  bool ok = order.cursor->first();
  order.file->unlockRead();
  if (!ok) return failedStep(order);
  setAtTop(true);
  setAtBottom(false);
  if (!moveToCursor(order)) return false;
  return !onRecord() || passHidden(1);
}

bool DBFNTX::moveLast() {
  if (!controlling_) return DBFDBT::moveLast();
  if (!writeBack()) return false;
  ntx::Order& order = *controlling_;
  order.file->lockRead();
  bool ok = order.cursor->last();
  order.file->unlockRead();
  if (!ok) return failedStep(order);
  setAtTop(false);
  setAtBottom(true);
  if (!moveToCursor(order)) return false;
  return !onRecord() || passHidden(-1);
}

bool DBFNTX::syncCursor(ntx::Order& order, bool* onKey) {
  *onKey = false;
  if (order.positionValid && order.cursor->hasKey() && order.cursor->recordNumber() == currentRecord()) {
    *onKey = true;
    return true;
  }
  if (!ensureBuffer()) return false;
  std::string key;
  if (!evaluateKey(order, &key)) return false;
  bool found = false;
  if (!order.cursor->locate(reinterpret_cast<const uint8_t*>(key.data()), currentRecord(), &found)) return false;
  if (found) {
    *onKey = true;
    return true;
  }
  // The record has no key in the order (a FOR condition): the cursor goes
  // to the first key at or after the one it would have.
  return order.cursor->search(reinterpret_cast<const uint8_t*>(key.data()), key.size(), false, &found);
}

bool DBFNTX::stepBy(int64_t count) {
  if (!controlling_ || count == 0) return DBFDBT::stepBy(count);
  if (!writeBack()) return false;
  ntx::Order& order = *controlling_;
  order.file->lockRead();
  bool ok = true;
  if (!onRecord() || currentRecord() > tableRecordCount()) {
    // From the empty position only a step back leads anywhere: the last key.
    ok = count < 0 ? order.cursor->last() : (order.cursor->clear(), true);
    if (count < 0) ++count;
  } else {
    bool onKey = false;
    ok = syncCursor(order, &onKey);
    // Not on a key: the cursor already stands on the next greater one.
    if (ok && !onKey && count > 0) --count;
  }
  while (ok && count != 0 && order.cursor->hasKey()) {
    ok = count > 0 ? order.cursor->next() : order.cursor->previous();
    count += count > 0 ? -1 : 1;
  }
  order.file->unlockRead();
  if (!ok) return failedStep(order);
  return moveToCursor(order);
}

void DBFNTX::expectSeek(std::string_view text, bool leadingPartsNext) {
  if (!controlling_ || !controlling_->seeks || !controlling_->file->mapped()) return;
  ntx::Order& order = *controlling_;
  // A text is sought as its bytes, no more of them than a key holds.
  const size_t length = std::min<size_t>(text.size(), order.keySize);
  if (!order.ahead)
    order.ahead = std::make_unique<ntx::SeekAhead>(order.file.get(), order.seeks.get(), order.descending,
                                                   order.keyType == ntx::KeyType::kCharacter);
  uint32_t found[ntx::SeekAhead::kAhead];
  size_t n = order.ahead->expect(reinterpret_cast<const uint8_t*>(text.data()), length, found, leadingPartsNext);
  for (size_t i = 0; i < n; ++i) prefetchRecord(found[i]);
}

// Seek, in eight steps (the // 1 .. // 8 below):
//   1. write the pending record back, its keys included (then, without a
//      controlling order: "Workarea not indexed");
//   2. clear the top, bottom and end flags;
//   3. the search bytes of the key value ("Data type error" for a value of
//      another kind than the order's keys);
//   4. search the tree under the index's read lock;
//   5. a position is taken on a hit, or on a soft seek when a key follows;
//   6. go to that key's record, past records the settings hide; found is
//      true when the record reached holds the key sought;
//   7. otherwise go to the empty position after the last record;
//   8. clear the beginning flag unless the table is empty.
bool DBFNTX::seek(bool softSeek, const Value& key, bool findLast) {
  if (!writeBack()) return false;                                          // 1
  if (!controlling_) {
    raise(gen::kNotIndexed, ntx_sub::kNotIndexed, kCanDefault);
    return false;
  }
  ntx::Order& order = *controlling_;
  setAtTop(false);                                                         // 2
  setAtBottom(false);
  setEof(false);
  std::string& value = seekValue_;                                         // 3
  size_t length = 0;
  if (!ntx::searchBytes(key, order.keySize, order.keyDecimals, &value, &length)) {
    raise(gen::kDataType, ntx_sub::kSeekType, 0);
    return false;
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(value.data());
  order.file->lockRead();                                                  // 4
  bool hit = false;
  bool ok = order.seeks->search(order.cursor.get(), bytes, length, findLast, &hit);
  order.file->unlockRead();
  if (!ok) return failedStep(order);
  uint32_t foundRecord = hit ? order.cursor->recordNumber() : 0;
  seekLength_ = length;
  seekRecord_ = findLast ? 0 : foundRecord;
  bool position = (hit || softSeek) && order.cursor->hasKey();             // 5
  if (position) {                                                          // 6
    if (!moveToCursor(order)) return false;
    if (onRecord() && !passHidden(findLast ? -1 : 1)) return false;
    if (hit && onRecord()) {
      setFound(currentRecord() == foundRecord ||
               (order.cursor->hasKey() && order.cursor->compare(order.cursor->key(), bytes, length) == 0));
      if (!found() && !softSeek && !DBF::moveTo(0)) return false;
    }
  } else if (!DBF::moveTo(0)) {                                            // 7
    return false;
  }
  if (onRecord() || currentRecord() != 1) setBof(false);                    // 8
  return true;
}

// ---- Key maintenance -------------------------------------------------------------------

bool DBFNTX::beginChange() {
  if (!DBFDBT::beginChange()) return false;
  for (auto& order : orders_) {
    order->remembered = evaluateKey(*order, &order->rememberedKey);
    order->rememberedFor = passesFor(*order);
  }
  return true;
}

bool DBFNTX::maintainKeys(ntx::Order& order, bool appended) {
  std::string key;
  bool remembered = order.remembered;
  order.remembered = false;
  if (!evaluateKey(order, &key)) return true;  // no key can be made: nothing to change
  bool passes = passesFor(order);
  if (!appended && remembered && passes == order.rememberedFor && key == order.rememberedKey) return true;
  order.positionValid = false;
  ntx::TreeShape shape = order.shape();
  order.file->lockWrite();
  bool ok = true;
  if (!appended && remembered && order.rememberedFor) {
    bool found = false;
    ok = ntx::deleteKey(order.file.get(), shape, reinterpret_cast<const uint8_t*>(order.rememberedKey.data()),
                        currentRecord(), &found);
    if (ok && !found) {
      writeStandardOutput(ntx::fixed_text::kKeyNotFound + std::to_string(currentRecord()));
    }
  }
  if (ok && passes) {
    bool inserted = false;
    ok = ntx::insertKey(order.file.get(), shape, reinterpret_cast<const uint8_t*>(key.data()), currentRecord(),
                        &inserted);
  }
  ok = order.file->unlockWrite() && ok;
  return ok || raiseFileStatus(order);
}

bool DBFNTX::writeBack() {
  bool changed = recordChanged();
  bool appended = recordAppended();
  if (!DBFDBT::writeBack()) return false;
  if (!changed || orders_.empty()) return true;
  bool ok = true;
  for (auto& order : orders_) ok = maintainKeys(*order, appended) && ok;
  return ok;
}

// ---- Flush and close ---------------------------------------------------------------------

bool DBFNTX::flush() {
  bool ok = DBFDBT::flush();
  if (!settings().CommitToDisk) return ok;
  for (auto& order : orders_) {
    if (!order->file->written) continue;
    if (!order->file->file().sync()) ok = writeFailure(order->file->name(), 0);
    order->file->written = false;
  }
  return ok;
}

bool DBFNTX::close() {
  if (isOpen()) writeBack();
  clearOrders();
  // Orders that could not be written back are closed all the same.
  controlling_ = nullptr;
  orders_.clear();
  return DBFDBT::close();
}

bool dbfntxInitialise() {
  if (!findDriver("DBF"))
    registerDriver(Driver{"DBF", [] { return std::unique_ptr<Area>(new DBF()); }, DBF::tableExists, DBF::dropTable});
  registerDriver(
      Driver{"DBFNTX", [] { return std::unique_ptr<Area>(new DBFNTX()); }, DBF::tableExists, DBF::dropTable});
  return true;
}

}  // namespace cnm
