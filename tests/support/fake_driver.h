// A small in-memory driver for testing the operation layer without files.
//
// Tables live in a registry keyed by file name; opening a name that is not
// there raises "Open error" (OS code 2) the way a real driver does. Records
// are arrays of values; the cursor moves by record number.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rdd/area.h"
#include "rdd/workarea.h"
#include "support/recording_handler.h"

namespace cnm::test {

struct FakeTable {
  std::vector<FieldInfo> fields;
  std::vector<std::vector<Value>> records;
};

inline std::map<std::string, FakeTable>& fakeTables() {
  static std::map<std::string, FakeTable> tables;
  return tables;
}

// Calls of order operations, for assertions.
inline std::vector<std::string>& fakeCalls() {
  static std::vector<std::string> calls;
  return calls;
}

class FakeArea : public Area {
 public:
  const char* driverName() const override { return "FAKE"; }

  bool tableInfo(TableInfo item, Value* value) override {
    if (item != TableInfo::kTableExtension) return false;
    *value = Value::text(".dbf");
    return true;
  }

  bool open(const OpenRequest& request) override {
    if (!takeAlias(request.alias)) return false;
    auto it = fakeTables().find(request.fileName);
    if (it == fakeTables().end()) {
      raise(gen::kOpen, 1001, kCanDefault, request.fileName, 2);
      return false;
    }
    table_ = &it->second;
    for (const FieldInfo& f : table_->fields) defineField(f);
    return moveFirst();
  }

  bool close() override {
    table_ = nullptr;
    fakeCalls().push_back("close " + alias());
    return Area::close();
  }

  bool moveTo(uint32_t n) override {
    setFound(false);
    uint32_t count = table_ ? static_cast<uint32_t>(table_->records.size()) : 0;
    if (n >= 1 && n <= count) {
      record_ = n;
      setBof(false);
      setEof(false);
    } else {
      record_ = count + 1;
      setBof(true);
      setEof(true);
    }
    return true;
  }
  bool moveFirst() override { return moveTo(1); }
  bool stepBy(int64_t n) override { return moveTo(static_cast<uint32_t>(record_ + n)); }
  bool moveBy(int64_t n) override {
    bool ok = stepBy(n);
    if (n > 0) setBof(false);
    return ok;
  }

  bool readField(uint16_t position, Value* value) override {
    if (eof() || !table_) {
      *value = Value::text(std::string(fieldList()[position - 1].length, ' '));
      return true;
    }
    *value = table_->records[record_ - 1][position - 1];
    return true;
  }
  bool writeField(uint16_t position, const Value& value) override {
    if (!eof() && table_) table_->records[record_ - 1][position - 1] = value;
    return true;
  }
  bool reportRecordNumber(uint32_t* n) override {
    *n = record_;
    return true;
  }

  bool orderInfo(OrderInfo item, Value* value) override {
    if (item != OrderInfo::kOrderCount) return false;
    *value = Value::integer(orders_);
    return true;
  }
  bool addOrder(const std::string& bag, const std::optional<std::string>&) override {
    fakeCalls().push_back("addOrder " + bag);
    ++orders_;
    return true;
  }
  bool focusOrder(const Value& v, std::string*) override {
    fakeCalls().push_back("focusOrder " + std::to_string(v.asInt()));
    return true;
  }
  bool clearOrders() override {
    fakeCalls().push_back("clearOrders");
    orders_ = 0;
    return true;
  }
  bool seek(bool soft, const Value& key, bool last) override {
    fakeCalls().push_back(std::string("seek ") + key.str() + (soft ? " soft" : "") + (last ? " last" : ""));
    setFound(true);
    return true;
  }

 private:
  FakeTable* table_ = nullptr;
  uint32_t record_ = 1;
  int orders_ = 0;
};

inline void registerFakeDriver() {
  registerDriver(Driver{"FAKE", [] { return std::make_unique<FakeArea>(); }, [](const std::string&) { return false; },
                        [](const std::string&) { return false; }});
  internal::RDDSETDEFAULT(Value::text("FAKE"));
}

// A fixture base: a fresh frame, the fake driver as the only and default
// driver, no table and no fake table; every table closed at the end.
class FakeDriverTest : public FreshFrameTest {
 protected:
  FakeDriverTest() {
    closeAllAreas();
    unregisterDriversForTests();
    registerFakeDriver();
    fakeTables().clear();
    fakeCalls().clear();
  }
  ~FakeDriverTest() override {
    closeAllAreas();
    unregisterDriversForTests();
  }
};

inline FieldInfo charField(const char* name, uint16_t length) {
  FieldInfo f;
  f.name = name;
  f.kind = FieldKind::kCharacter;
  f.length = length;
  return f;
}

}  // namespace cnm::test
