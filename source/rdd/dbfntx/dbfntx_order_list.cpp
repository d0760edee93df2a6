// DBFNTX: creating, opening, choosing and closing orders.
#include <algorithm>

#include "frame/letters.h"
#include "frame/numtext.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/dbfntx/ntx_codes.h"
#include "rdd/dbfntx/ntx_format.h"
#include "rdd/dbfntx/ntx_order.h"
#include "rdd/filename.h"

namespace cnm {
namespace {

constexpr const char* kIndexExtension = ".ntx";
constexpr size_t kCreatedNameLimit = 10;

// The key type and length a key value gives at creation.
void keyShape(const Value& v, ntx::KeyType* type, size_t* keySize, int* decimals) {
  *type = ntx::keyTypeOf(v);
  *decimals = 0;
  switch (*type) {
    case ntx::KeyType::kCharacter: *keySize = std::min<size_t>(v.str().size(), ntx::kMaxKeySize); break;
    case ntx::KeyType::kDate: *keySize = 8; break;
    case ntx::KeyType::kLogical: *keySize = 1; break;
    case ntx::KeyType::kNumeric: {
      int w = 0;
      int d = 0;
      if (v.width() == kDefaultWidth) {
        defaultNumberFormat(v, &w, &d);  // the width includes the decimals
      } else {
        w = v.width();
        d = v.decimals() == kDefaultWidth ? 0 : v.decimals();
        if (d > 0) w += d + 1;
      }
      *keySize = w > 0 ? static_cast<size_t>(w) : 0;
      *decimals = d > 0 ? d : 0;
      break;
    }
    case ntx::KeyType::kNone: *keySize = 0; break;
  }
}

}  // namespace

// ---- createOrder -------------------------------------------------------------------
//
// Creating an order, in twelve steps (the // 1 .. // 12 below):
//    1. write the pending record back;
//    2. close the area's orders;
//    3. compile the key text (the caller's block serves where it does not);
//    4. the key of the blank record gives the key's kind and length;
//    5. no key kind, or a length of 0 or beyond the largest key, is "Data
//       type error" or "Data width error";
//    6. the file name: the one given, with ".ntx" by default, else the
//       table's name with ".ntx";
//    7. the order's name: the one given, else the file's base name,
//       upper-cased and cut to ten letters;
//    8. unique or not, as asked;
//    9. create the file in the default directory (retry on "Create error");
//   10. the header, and the page file over the new file;
//   11. build the keys into it under the write lock, then write the header;
//   12. the order becomes the area's one and controlling order; go to the
//       first record in its order.

bool DBFNTX::createOrder(const OrderCreateRequest& request) {
  if (!writeBack()) return false;                                             // 1
  clearOrders();                                                              // 2
  auto order = std::make_unique<ntx::Order>();
  order->keyText = request.keyText.substr(0, ntx::kMaxExpression);
  // 3: the stored text compiled gives the same keys as the caller's block,
  // without going through names, and stays the key the file is read with.
  order->key = compileExpression(request.keyText, *this);
  if (!order->key) order->keyBlock = request.keyBlock;

  uint32_t remembered = currentRecord();                                        // 4
  if (!DBF::moveTo(0)) return false;
  Value value;
  if (!evaluateValue(*order, &value)) {
    DBF::moveTo(remembered);
    if (order->key) return false;  // the read failure has been raised
  }
  ntx::KeyType type;
  size_t keySize = 0;
  int decimals = 0;
  keyShape(value, &type, &keySize, &decimals);
  if (type == ntx::KeyType::kNone || keySize == 0 || keySize > ntx::kMaxKeySize) {  // 5
    DBF::moveTo(remembered);
    raise(type == ntx::KeyType::kNone ? gen::kDataType : gen::kDataWidth, ntx_sub::kKeyType, 0);
    return false;
  }
  order->keyType = type;
  order->keySize = static_cast<uint16_t>(keySize);
  order->keyDecimals = static_cast<uint16_t>(decimals);

  std::string name = request.bagName.substr(0, 255);                           // 6
  name = name.empty() ? withExtension(dataFileName(), kIndexExtension) : withDefaultExtension(name, kIndexExtension);
  order->nameGiven = request.orderName && !request.orderName->empty();        // 7
  order->name = upperCase(order->nameGiven ? *request.orderName : splitFileName(name).base).substr(0, kCreatedNameLimit);
  order->unique = request.unique;                                             // 8

  name = placeInDefault(name);                                                // 9
  File file;
  int osCode = 0;
  auto createFile = [&] { return file.create(osFileName(name), &osCode); };
  auto createError = [&] { return engineError(gen::kCreate, ntx_sub::kCreate, kCanRetry | kCanDefault, name); };
  if (!retryOnFailure(createFile, createError, raiser(), &osCode)) return false;

  ntx::Header header;                                                         // 10
  header.signature = ntx::kSignatureBase | (lockScheme() == 4 ? ntx::kSignatureLockScheme4 : 0);
  header.keySize = order->keySize;
  header.keyDecimals = order->keyDecimals;
  header.maxItems = ntx::maxItemsFor(keySize);
  header.keyExpression = order->keyText;
  header.unique = order->unique;
  header.tagName = order->nameGiven ? order->name : "";
  order->file = std::make_unique<ntx::PageFile>(std::move(file), header);
  ntx::PageFile& pages = *order->file;
  pages.shared = isShared();
  pages.written = true;
  pages.markHeaderChanged();
  pages.startFresh();
  order->startCursor();

  pages.lockWrite();                                                          // 11
  bool built = bulkBuild(*order);
  pages.writeHeader(true);
  pages.unlockWrite();
  if (!raiseFileStatus(*order) || !built) return false;  // the order is discarded

  orders_.push_back(std::move(order));                                        // 12
  controlling_ = orders_.back().get();
  return moveFirst();
}

// ---- addOrder ----------------------------------------------------------------------
//
// Opening an index file as one more order, in seven steps (the // 1 .. // 7
// below):
//   1. write the pending record back;
//   2. the file name, with ".ntx" by default (an empty name adds nothing);
//   3. find the file, 4. open it, shared or exclusive as the table is (retry
//      on "Open error");
//   5. read and check the header and compile its key and condition: any
//      fault there is "Corruption detected";
//   6. the key's kind, from the current record's key value;
//   7. a file of lock scheme 4 puts the table on that scheme.
// The first order opened becomes the controlling one, and the area goes to
// the first record in its order.

bool DBFNTX::addOrder(const std::string& bagName, const std::optional<std::string>&) {
  if (!writeBack()) return false;                                             // 1
  std::string name = bagName.substr(0, 255);                                  // 2
  if (name.empty()) return false;
  name = withDefaultExtension(name, kIndexExtension);
  File file;                                                                  // 3, 4
  int osCode = 0;
  auto openFile = [&] {
    return file.open(osFileName(findFile(name)), isReadOnly(), isShared() ? Share::kShared : Share::kExclusive, &osCode);
  };
  auto openError = [&] { return engineError(gen::kOpen, ntx_sub::kOpen, kCanRetry | kCanDefault, name); };
  if (!retryOnFailure(openFile, openError, raiser(), &osCode)) {
    clearOrders();
    return false;
  }

  // 5: the header. Anything wrong with it is "Corruption detected".
  auto corrupt = [&](int os) {
    raise(gen::kCorruption, ntx_sub::kCorruption, 0, name, os);
    return false;
  };
  uint8_t block[ntx::kBlockSize];
  size_t got = 0;
  if (!file.readAt(0, block, sizeof block, &got, &osCode) || got != sizeof block) return corrupt(osCode);
  if (ntx::headerProblem(block)) return corrupt(0);
  ntx::Header header;
  header.decode(block);
  auto order = std::make_unique<ntx::Order>();
  order->keyText = header.keyExpression;
  order->key = compileExpression(header.keyExpression, *this);
  if (!order->key) return corrupt(0);
  if ((header.signature & ntx::kSignatureFor) && !header.forExpression.empty() &&
      static_cast<uint8_t>(header.forExpression[0]) >= 0x20) {
    order->forText = header.forExpression;
    order->forCondition = compileExpression(header.forExpression, *this);
    if (!order->forCondition) return corrupt(0);
  }
  order->keySize = header.keySize;
  order->keyDecimals = header.keyDecimals;
  order->unique = header.unique;
  order->descending = header.descending;
  order->custom = header.custom;
  if (!header.tagName.empty() && static_cast<uint8_t>(header.tagName[0]) > 0x14) {
    order->name = upperCase(header.tagName);
    order->nameGiven = true;
  } else {
    order->name = upperCase(splitFileName(name).base);
  }
  Value value;  // 6: the key type, from the current record
  if (!order->key->evaluate(*this, &value)) return false;
  order->keyType = ntx::keyTypeOf(value);
  if (order->keyType == ntx::KeyType::kNone) return corrupt(0);
  if (header.signature & ntx::kSignatureLockScheme4) setLockScheme(4);  // 7

  order->file = std::make_unique<ntx::PageFile>(std::move(file), header);
  order->file->shared = isShared();
  order->startCursor();
  orders_.push_back(std::move(order));
  if (controlling_) return true;
  controlling_ = orders_.back().get();
  return moveFirst();
}

// ---- clearOrders, focusOrder, orderInfo -----------------------------------------------

bool DBFNTX::clearOrders() {
  if (isOpen() && !writeBack()) return false;
  controlling_ = nullptr;
  orders_.clear();  // every change was saved when its write lock was released
  return true;
}

bool DBFNTX::focusOrder(const Value& nameOrPosition, std::string* previousName) {
  *previousName = controlling_ ? controlling_->name : "";
  if (nameOrPosition.isNil()) return true;
  ntx::Order* chosen = nullptr;
  if (nameOrPosition.isNumber()) {
    double position = nameOrPosition.asDouble();
    if (position >= 1 && position < static_cast<double>(orders_.size()) + 1)
      chosen = orders_[static_cast<size_t>(position) - 1].get();
  } else if (nameOrPosition.isText()) {
    std::string wanted = upperCase(nameOrPosition.str());
    for (auto& order : orders_)
      if (order->name == wanted) {
        chosen = order.get();
        break;
      }
  }
  controlling_ = chosen;
  if (chosen) chosen->positionValid = false;
  return true;
}

bool DBFNTX::orderInfo(OrderInfo item, Value* value) {
  switch (item) {
    case OrderInfo::kDefaultExtension: *value = Value::text(kIndexExtension); return true;
    case OrderInfo::kOrderCount: *value = Value::integer(static_cast<int64_t>(orders_.size())); return true;
    case OrderInfo::kControllingPosition: {
      int64_t position = 0;
      for (size_t i = 0; i < orders_.size(); ++i)
        if (orders_[i].get() == controlling_) position = static_cast<int64_t>(i + 1);
      *value = Value::integer(position);
      return true;
    }
    case OrderInfo::kKeyExpression: *value = Value::text(controlling_ ? controlling_->keyText : ""); return true;
  }
  return false;
}

}  // namespace cnm
