// DBFNTX: the walk over a run of keys beside the table's cursor, for
// readers that look around the record a seek found without moving it (the
// job's match report counts the codes of a run this way).
//
// The walk borrows the order's cursor. Right after a seek of the same value
// found the run's first key (FOUND set, the table and the cursor still on
// it), it steps on from there; otherwise it searches the value first.
// Either way the cursor ends elsewhere, so the order's position is marked
// unknown: the next step finds it again from the table's record.
#include <cstring>

#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/dbfntx/ntx_order.h"

namespace cnm {

bool DBFNTX::walkKeyRun(const Value& prefix, KeyRunVisitor& visitor) {
  if (!controlling_ || controlling_->keyType != ntx::KeyType::kCharacter || !prefix.isText()) return false;
  ntx::Order& order = *controlling_;
  size_t length = 0;
  if (!ntx::searchBytes(prefix, order.keySize, order.keyDecimals, &order.walkValue, &length)) return false;
  const uint8_t* value = reinterpret_cast<const uint8_t*>(order.walkValue.data());
  ntx::TreeCursor& cursor = *order.cursor;
  const bool atSeekFound = found() && order.positionValid && cursor.hasKey() && seekRecord_ != 0 &&
                           cursor.recordNumber() == seekRecord_ && currentRecord() == seekRecord_ &&
                           seekLength_ == length && std::memcmp(seekValue_.data(), value, length) == 0;
  order.positionValid = false;

  order.file->lockRead();
  bool inRun = true;
  bool ok = true;
  if (!atSeekFound) ok = cursor.search(value, length, false, &inRun);
  while (ok && inRun && cursor.hasKey() && cursor.compare(cursor.key(), value, length) == 0 &&
         visitor.visitKey(cursor.key(), cursor.recordNumber()))
    ok = cursor.next();
  order.file->unlockRead();
  if (!ok) {
    cursor.clear();
    raiseFileStatus(order);
    return false;
  }
  return true;
}

}  // namespace cnm
