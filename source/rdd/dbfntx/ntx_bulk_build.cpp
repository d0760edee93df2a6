// DBFNTX: the bulk build of a new order. Every record gets its key,
// deleted ones included, in record order; the keys are sorted (ntx_sort)
// and written bottom-up as pages (ntx_tree_writer).
//
// Records are read straight from the table file in blocks of up to 65535
// bytes, unless StrictRead asks for the record-positioning operations. A
// key expression that is a concatenation of character fields, texts and
// STR(RECNO(), w) is written straight from the record bytes; any other is
// evaluated with each record made the area's current one in turn.
#include <algorithm>
#include <cstring>
#include <string>

#include "frame/frame.h"
#include "frame/settings.h"
#include "platform/file.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/dbfntx/ntx_fixed_texts.h"
#include "rdd/dbfntx/ntx_tree_writer.h"
#include "rdd/dbfntx/ntx_order.h"
#include "rdd/dbfntx/ntx_sort.h"
#include "rdd/engine_codes.h"

namespace cnm {
namespace {

constexpr size_t kReadBlockBytes = 65535;

}  // namespace

bool DBFNTX::bulkBuild(ntx::Order& order) {
  uint32_t n = tableRecordCount();
  if (n == 0 || order.custom) {
    ntx::TreeWriter empty(order.file.get(), order.unique);
    return empty.finish();
  }
  ntx::KeySorter sorter(order.keySize, order.descending, ntx::runLengthFor(n, order.keySize));
  bool failed = false;
  bool ok = settings().StrictRead ? gatherThroughCursor(order, &sorter, &failed)
                                  : gatherDirect(order, &sorter, &failed);
  if (!ok || failed) return false;  // the sorter removes its temporary file
  sorter.finish();
  return ntx::writeSortedKeys(&sorter, order.file.get(), order.unique);
}

// Adds the key of the current record. A value of no key kind fails the
// build, unless a quit is pending: then the build ends with the keys so far.
bool DBFNTX::addRecordKey(ntx::Order& order, ntx::KeySorter* sorter, bool* failed) {
  Value value;
  if (!evaluateValue(order, &value)) {
    *failed = true;
    return false;
  }
  std::string key;
  if (!ntx::keyBytes(value, order.keySize, order.keyDecimals, &key)) {
    if (quitRequested()) return false;
    writeStandardOutput(ntx::fixed_text::kNoKeyKind + std::to_string(static_cast<int>(value.type())));
    *failed = true;
    return false;
  }
  sorter->add(reinterpret_cast<const uint8_t*>(key.data()), currentRecord());
  return true;
}

bool DBFNTX::gatherDirect(ntx::Order& order, ntx::KeySorter* sorter, bool* failed) {
  const uint32_t n = tableRecordCount();
  const size_t length = recordLength();
  const uint32_t perBlock = static_cast<uint32_t>(std::max<size_t>(1, kReadBlockBytes / length));
  std::vector<uint8_t> scratch;
  const CompiledExpression* raw = order.key && order.key->rawPlan() ? order.key.get() : nullptr;
  std::string key;
  key.reserve(ntx::kMaxKeySize + 16);
  bool stop = false;
  for (uint32_t first = 1; first <= n && !stop && !*failed; first += perBlock) {
    uint32_t count = std::min(perBlock, n - first + 1);
    const uint8_t* block = recordsAsStored(first, count, &scratch);
    if (!block) {
      *failed = true;
      break;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* record = &block[i * length];
      uint32_t recno = first + i;
      if (raw) {
        key.clear();
        raw->writeRaw(record, recno, &key);
        key.resize(order.keySize, ' ');
        sorter->add(reinterpret_cast<const uint8_t*>(key.data()), recno);
        continue;
      }
      // The record becomes the current one without moving the pointer.
      presentRecord(recno, record);
      if (!addRecordKey(order, sorter, failed)) {
        stop = true;
        break;
      }
    }
  }
  // The pointer goes to the empty position, whose blank record replaces
  // whatever the pass left in the buffer.
  return DBF::moveTo(n + 1);
}

bool DBFNTX::gatherThroughCursor(ntx::Order& order, ntx::KeySorter* sorter, bool* failed) {
  if (!DBF::moveTo(1)) return false;
  while (!eof()) {
    if (!ensureBuffer()) {
      *failed = true;
      return false;
    }
    if (!addRecordKey(order, sorter, failed)) break;
    if (!DBF::stepBy(1)) return false;
  }
  return true;
}

}  // namespace cnm
