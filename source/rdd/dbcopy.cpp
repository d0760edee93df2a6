// __DBCOPY: copies the table of the current work area into a new table file.
//
// The target is created through the driver, opened in a work area of its
// own under a temporary alias (VQTMP001..VQTMP999), filled record by record
// and closed again, which gives it its final header. The source's work area
// is current again at the end, whatever happens.
//
// The copy runs in named steps (TableCopy below):
//
//   takeSource       1. the source: the table of the current work area
//   makeTargetArea   2. driver, 3. temporary alias, 4. work area for the target
//   describeFields   5. target file name, 6. structure rows
//   createTarget     7. drop an existing target table, 8. alias, fields, create; release
//   openTarget       9. open the new file in a new work area
//   positionSource  10. where the transfer starts
//   transferRecords 11. the records, with their deletion marks
//   closeTarget     12. close the target, select the source
//
// Steps 1 to 9 prepare the target. The first of them that fails says why
// (Stop), and stopPreparing is the one way out: it releases the target's
// work area, selects the source again, raises the step's own failure and
// then "Workarea not in use" (DBCMD 35/2001, operation "DBAPP").
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "frame/launch.h"
#include "frame/letters.h"
#include "rdd/dbcmd.h"
#include "rdd/dbcmd_codes.h"
#include "rdd/filename.h"
#include "rdd/workarea.h"

namespace cnm {
namespace {

constexpr const char* kOperation = "DBAPP";

bool isTrue(const Value& v) { return v.isLogical() && v.asLogical(); }

bool yields(const Value& condition) {
  if (!condition.isBlock()) return true;
  Value v = condition.call();
  return v.isLogical() && v.asLogical();
}

// The field list: upper-cased names, a leading alias and "->" cut off.
// Empty when no list (or an empty one) was given.
std::vector<std::string> fieldList(const Value& list) {
  std::vector<std::string> names;
  if (!list.isArray()) return names;
  for (const Value& item : list.items()) {
    if (!item.isText()) continue;
    std::string name = upperCase(item.str());
    size_t arrow = name.find("->");
    if (arrow != std::string::npos) name = name.substr(arrow + 2);
    names.push_back(name);
  }
  return names;
}

// Whether a list entry is a leading part of the field name.
bool listed(const std::vector<std::string>& list, const std::string& fieldName) {
  for (const std::string& entry : list)
    if (fieldName.compare(0, entry.size(), entry) == 0 && entry.size() <= fieldName.size()) return true;
  return false;
}

std::string temporaryAlias() {
  for (int i = 1; i <= 999; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, "VQTMP000", 8 - name.size());
    if (!aliasInUse(name)) return name;
  }
  return {};
}

// One structure row of the source's field at `position`.
StructureRow describeRow(Area& source, uint16_t position) {
  StructureRow row;
  Value v;
  source.describeField(position, kDescribeName, &v);
  row.name = v.isText() ? v.str() : "";
  source.describeField(position, kDescribeType, &v);
  row.type = v.isText() ? v.str() : "";
  source.describeField(position, kDescribeLength, &v);
  row.length = v.isNumber() ? static_cast<int>(v.asInt()) : 0;
  source.describeField(position, kDescribeDecimals, &v);
  row.decimals = v.isNumber() ? static_cast<int>(v.asInt()) : 0;
  return row;
}

// Why the preparation stopped: the copy's own failure, if it has one (an
// engine failure has been raised by the engine already).
struct Stop {
  int genCode = 0;  // 0: nothing of the copy's own to raise
  int subCode = 0;
  const char* operation = kOperation;
  // A failed create is raised while the target's work area is still
  // current, as the engine's "Create error" before it was.
  bool whileTargetCurrent = false;
  // A failed open is not raised once a quit is pending.
  bool unlessQuitting = false;
};

// The arguments of __DBCOPY, as the job's level passes them.
struct CopyArguments {
  const Value& targetFile;
  const Value& fieldList;
  const Value& forCondition;
  const Value& whileCondition;
  const Value& nextCount;
  const Value& recordNumber;
  const Value& rest;
  const Value& driver;
};

class TableCopy {
 public:
  TableCopy(const CopyArguments& args, ProcScope& scope) : args_(args), scope_(scope) {}

  void run() {
    if (!takeSource() || !makeTargetArea() || !describeFields() || !createTarget() || !openTarget()) {
      stopPreparing();
      return;
    }
    positionSource();
    transferRecords();
    closeTarget();
  }

 private:
  // 1. The source is the table of the current work area.
  bool takeSource() {
    sourceNumber_ = currentAreaNumber();
    source_ = currentArea();
    return source_ != nullptr || fail(Stop{});
  }

  // 2 to 4. The driver, a free temporary alias and an empty work area for
  // the target, which becomes current.
  bool makeTargetArea() {
    const Value& driver = args_.driver;
    driver_ = (driver.isText() && !driver.str().empty()) ? upperCase(driver.str().substr(0, 32)) : defaultDriverName();
    tempAlias_ = temporaryAlias();
    if (tempAlias_.empty()) return fail(Stop{gen::kAliasInUse, cmd_sub::kAliasInUse});
    if (!enterTargetArea()) return false;
    targetNumber_ = currentAreaNumber();
    return true;
  }

  // 5, 6. The target's file name (with the source's table extension when
  // it has none) and its structure: the listed fields, or all of them.
  bool describeFields() {
    name_ = args_.targetFile.str().substr(0, 255);
    if (splitFileName(name_).extension.empty()) {
      Value extension;
      if (source_->tableInfo(TableInfo::kTableExtension, &extension) && extension.isText())
        name_ = withDefaultExtension(name_, extension.str());
    }
    list_ = fieldList(args_.fieldList);
    if (list_.empty()) {
      uint16_t count = 0;
      source_->fieldCount(&count);
      for (uint16_t i = 1; i <= count; ++i) rows_.push_back(describeRow(*source_, i));
    } else {
      for (const std::string& entry : list_)
        if (uint16_t position = source_->fieldIndex(entry)) rows_.push_back(describeRow(*source_, position));
    }
    if (rows_.empty()) return fail(Stop{gen::kArgument, cmd_sub::kNotCreated, "DBCREATE"});
    return true;
  }

  // 7, 8. An existing target table is dropped (its table file only); the
  // new one is created under the temporary alias, and its area released.
  bool createTarget() {
    const Driver* entry = findDriver(driver_);
    if (entry && entry->tableExists && entry->tableExists(name_) && entry->dropTable) entry->dropTable(name_);

    request_.area = targetNumber_;
    request_.fileName = name_;
    request_.alias = tempAlias_;
    request_.shared = false;
    request_.readOnly = false;
    Area* target = currentArea();
    if (!target->takeAlias(tempAlias_)) return fail(Stop{});  // freed again when the area closes
    if (!target->defineFields(rows_) || !target->create(request_)) {
      Stop stop{gen::kArgument, cmd_sub::kNotCreated};
      stop.whileTargetCurrent = true;
      return fail(stop);
    }
    releaseCurrentArea();
    inTargetArea_ = false;
    return true;
  }

  // 9. The new file, opened in a new work area, and the map of its fields
  // to the source's, by name.
  bool openTarget() {
    if (!enterTargetArea()) return false;
    target_ = currentArea();
    request_.area = currentAreaNumber();
    if (!target_->open(request_)) {
      Stop stop{gen::kOpen, cmd_sub::kNone};
      stop.unlessQuitting = true;
      return fail(stop);
    }
    openTargetNumber_ = currentAreaNumber();
    // A field that reads and writes back as the same bytes moves as bytes
    // where the two tables' drivers allow it (Area::copyFieldBytes).
    uint16_t count = 0;
    target_->fieldCount(&count);
    for (uint16_t i = 1; i <= count; ++i) {
      std::string fieldName;
      target_->fieldName(i, &fieldName);
      if (!list_.empty() && !listed(list_, fieldName)) continue;
      if (uint16_t from = source_->fieldIndex(fieldName)) {
        Transfer& t = transfer_.emplace_back();
        t.to = i;
        t.from = from;
        t.byteCopy = target_->byteCopy(*source_, from, i);
      }
    }
    // Every field moved as bytes to where it lay: the records move whole.
    wholeRecords_ = list_.empty() && target_->sameLayout(*source_) &&
                    transfer_.size() == count;
    for (const Transfer& t : transfer_) wholeRecords_ = wholeRecords_ && t.from == t.to;
    return true;
  }

  // 10. The source becomes current again, on the record the scope names:
  // a record number, the cursor (WHILE, REST, NEXT), or the first record.
  void positionSource() {
    selectArea(sourceNumber_);
    if (args_.recordNumber.isNumber()) {
      double n = std::trunc(args_.recordNumber.asDouble());
      source_->moveTo(n >= 1 && n <= 4294967295.0 ? static_cast<uint32_t>(n) : 0);
    } else if (!args_.whileCondition.isBlock() && !isTrue(args_.rest) && !args_.nextCount.isNumber()) {
      source_->moveFirst();
    }
  }

  // 11. Each record in scope that passes the FOR condition is appended to
  // the target with its deletion mark and the values of the mapped fields.
  void transferRecords() {
    const bool oneRecord = args_.recordNumber.isNumber();
    const bool hasWhile = args_.whileCondition.isBlock();
    int64_t next = args_.nextCount.isNumber() ? static_cast<int64_t>(std::trunc(args_.nextCount.asDouble())) : 0;
    for (;;) {
      bool atEnd = true;
      if (!source_->reportEof(&atEnd) || atEnd) break;
      if (hasWhile && !yields(args_.whileCondition)) break;
      if (!scope_.at(0)) break;
      if (yields(args_.forCondition)) appendCopy();
      if (next > 0) {
        if (--next == 0) break;
      } else if (oneRecord) {
        break;
      }
      if (!source_->moveBy(1)) break;
    }
  }

  void appendCopy() {
    selectArea(openTargetNumber_);
    if (target_->appendBlank()) {
      bool deleted = false;
      if (source_->isDeleted(&deleted) && deleted) target_->markDeleted();
      // A record moved whole leaves only its date fields to check.
      const bool moved = wholeRecords_ && target_->copyRecordBytes(*source_);
      for (Transfer& t : transfer_) {
        if (moved && t.byteCopy == ByteCopy::kAlways) continue;
        bool byValue = t.byteCopy == ByteCopy::kNever;
        if (!byValue) target_->copyFieldBytes(*source_, t.from, t.to, t.byteCopy, &byValue);
        if (byValue && source_->readField(t.from, &t.value)) target_->writeField(t.to, t.value);
      }
    }
    selectArea(sourceNumber_);
  }

  // 12. Closing the target writes its header; the source is current again.
  void closeTarget() {
    selectArea(openTargetNumber_);
    releaseCurrentArea();
    selectArea(sourceNumber_);
  }

  // A new work area for the target (the lowest free number), current.
  bool enterTargetArea() {
    selectArea(0);
    if (!createArea(driver_)) return fail(Stop{gen::kArgument, cmd_sub::kUnknownDriver});
    inTargetArea_ = true;
    return true;
  }

  bool fail(const Stop& stop) {
    stop_ = stop;
    return false;
  }

  // The one way out of a failed preparation.
  void stopPreparing() {
    const bool ownFailure = stop_.genCode != 0;
    if (ownFailure && stop_.whileTargetCurrent) raiseOwnFailure();
    if (inTargetArea_) releaseCurrentArea();
    if (source_) selectArea(sourceNumber_);
    if (ownFailure && !stop_.whileTargetCurrent && !(stop_.unlessQuitting && quitRequested())) raiseOwnFailure();
    raiseCommandError(gen::kNoTable, cmd_sub::kNoTable, kOperation, kCanDefault);
  }

  void raiseOwnFailure() { raiseCommandError(stop_.genCode, stop_.subCode, stop_.operation); }

  const CopyArguments& args_;
  ProcScope& scope_;
  Stop stop_;
  uint16_t sourceNumber_ = 0;
  Area* source_ = nullptr;
  std::string driver_;
  std::string tempAlias_;
  uint16_t targetNumber_ = 0;
  bool inTargetArea_ = false;  // the target's work area is current and to be released
  std::string name_;
  std::vector<std::string> list_;
  std::vector<StructureRow> rows_;
  OpenRequest request_;
  Area* target_ = nullptr;
  uint16_t openTargetNumber_ = 0;
  // One field moved: its target and source positions, the value it is
  // read into (of the same kind record after record, so a text keeps its
  // buffer), and whether it may move as bytes.
  struct Transfer {
    uint16_t to = 0;
    uint16_t from = 0;
    Value value;
    ByteCopy byteCopy = ByteCopy::kNever;
  };
  std::vector<Transfer> transfer_;
  // Each field moves as bytes into the field at its place: a record's
  // fields move at once (Area::copyRecordBytes).
  bool wholeRecords_ = false;
};

}  // namespace

void internal::DBCOPY(const Value& targetFile, const Value& fieldListArg, const Value& forCondition,
                      const Value& whileCondition, const Value& nextCount, const Value& recordNumber,
                      const Value& rest, const Value& driverArg) {
  ProcScope scope("__DBCOPY");
  if (!scope.at(0) || !targetFile.isText()) return;
  CopyArguments args{targetFile, fieldListArg, forCondition, whileCondition, nextCount, recordNumber, rest, driverArg};
  TableCopy(args, scope).run();
}

}  // namespace cnm
