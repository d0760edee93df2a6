// __DBCOPY: copies the table of the current work area into a new table file.
//
// The target is created through the driver, opened in a work area of its
// own under a temporary alias (VQTMP001..VQTMP999), filled record by record
// and closed again, which gives it its final header. The source's work area
// is current again at the end, whatever happens.
//
//   1. remember the source            7. drop an existing target table
//   2. driver                         8. alias, fields, create; release
//   3. temporary alias                9. open the new file
//   4. work area for the target      10. position the source
//   5. target file name              11. transfer the records
//   6. structure rows                12. close the target, select the source
//
// A failure in steps 3 to 9 raises its own record and then "Workarea not in
// use" (DBCMD 35/2001, operation "DBAPP").
#include <cmath>
#include <string>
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

// The closing failure of a copy stopped while preparing the target.
void raisePreparationStop() { raiseCommandError(gen::kNoTable, cmd_sub::kNoTable, kOperation, kCanDefault); }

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

}  // namespace

void internal::DBCOPY(const Value& targetFile, const Value& fieldListArg, const Value& forCondition,
              const Value& whileCondition, const Value& nextCount, const Value& recordNumber, const Value& rest,
              const Value& driverArg) {
  ProcScope scope("__DBCOPY");
  if (!scope.at(0) || !targetFile.isText()) return;

  const uint16_t sourceNumber = currentAreaNumber();                        // 1
  Area* source = currentArea();
  if (!source) {
    raisePreparationStop();
    return;
  }
  std::string driver = (driverArg.isText() && !driverArg.str().empty())    // 2
                           ? upperCase(driverArg.str().substr(0, 32))
                           : defaultDriverName();
  std::string tempAlias = temporaryAlias();                                // 3
  if (tempAlias.empty()) {
    raiseCommandError(gen::kAliasInUse, cmd_sub::kAliasInUse, kOperation);
    raisePreparationStop();
    return;
  }
  selectArea(0);                                                           // 4
  if (!createArea(driver)) {
    selectArea(sourceNumber);
    raiseCommandError(gen::kArgument, cmd_sub::kUnknownDriver, kOperation);
    raisePreparationStop();
    return;
  }
  Area* target = currentArea();
  const uint16_t targetNumber = currentAreaNumber();

  std::string name = targetFile.str().substr(0, 255);                      // 5
  if (splitFileName(name).extension.empty()) {
    Value extension;
    if (source->tableInfo(TableInfo::kTableExtension, &extension) && extension.isText())
      name = withDefaultExtension(name, extension.str());
  }

  std::vector<std::string> list = fieldList(fieldListArg);                 // 6
  std::vector<StructureRow> rows;
  auto addRow = [&](uint16_t position) {
    StructureRow row;
    Value v;
    source->describeField(position, kDescribeName, &v);
    row.name = v.isText() ? v.str() : "";
    source->describeField(position, kDescribeType, &v);
    row.type = v.isText() ? v.str() : "";
    source->describeField(position, kDescribeLength, &v);
    row.length = v.isNumber() ? static_cast<int>(v.asInt()) : 0;
    source->describeField(position, kDescribeDecimals, &v);
    row.decimals = v.isNumber() ? static_cast<int>(v.asInt()) : 0;
    rows.push_back(row);
  };
  uint16_t sourceFields = 0;
  source->fieldCount(&sourceFields);
  if (list.empty()) {
    for (uint16_t i = 1; i <= sourceFields; ++i) addRow(i);
  } else {
    for (const std::string& entry : list)
      if (uint16_t position = source->fieldIndex(entry)) addRow(position);
  }
  if (rows.empty()) {
    releaseCurrentArea();
    selectArea(sourceNumber);
    raiseCommandError(gen::kArgument, cmd_sub::kNotCreated, "DBCREATE");
    raisePreparationStop();
    return;
  }

  const Driver* driverEntry = findDriver(driver);                          // 7
  if (driverEntry && driverEntry->tableExists && driverEntry->tableExists(name) && driverEntry->dropTable)
    driverEntry->dropTable(name);

  OpenRequest request;                                                     // 8
  request.area = targetNumber;
  request.fileName = name;
  request.alias = tempAlias;
  request.shared = false;
  request.readOnly = false;
  if (!registerAlias(tempAlias, targetNumber)) {
    releaseCurrentArea();
    selectArea(sourceNumber);
    raisePreparationStop();
    return;
  }
  target->alias = tempAlias;  // freed again when the area closes
  if (!target->defineFields(rows) || !target->create(request)) {
    raiseCommandError(gen::kArgument, cmd_sub::kNotCreated, kOperation);
    releaseCurrentArea();
    selectArea(sourceNumber);
    raisePreparationStop();
    return;
  }
  releaseCurrentArea();
  selectArea(0);
  if (!createArea(driver)) {
    selectArea(sourceNumber);
    raiseCommandError(gen::kArgument, cmd_sub::kUnknownDriver, kOperation);
    raisePreparationStop();
    return;
  }
  target = currentArea();
  request.area = currentAreaNumber();
  if (!target->open(request)) {                                            // 9
    releaseCurrentArea();
    selectArea(sourceNumber);
    if (!quitRequested()) raiseCommandError(gen::kOpen, cmd_sub::kNone, kOperation);
    raisePreparationStop();
    return;
  }
  const uint16_t openTargetNumber = currentAreaNumber();

  // The values go field by field, by name: target position -> source position.
  std::vector<std::pair<uint16_t, uint16_t>> transfer;
  uint16_t targetFields = 0;
  target->fieldCount(&targetFields);
  for (uint16_t i = 1; i <= targetFields; ++i) {
    std::string fieldName;
    target->fieldName(i, &fieldName);
    if (!list.empty() && !listed(list, fieldName)) continue;
    if (uint16_t from = source->fieldIndex(fieldName)) transfer.emplace_back(i, from);
  }

  selectArea(sourceNumber);                                                // 10
  bool hasRecord = recordNumber.isNumber();
  bool hasWhile = whileCondition.isBlock();
  bool hasNext = nextCount.isNumber();
  bool hasRest = rest.isLogical() && rest.asLogical();
  if (hasRecord) {
    double n = std::trunc(recordNumber.asDouble());
    source->moveTo(n >= 1 && n <= 4294967295.0 ? static_cast<uint32_t>(n) : 0);
  } else if (!hasWhile && !hasRest && !hasNext) {
    source->moveFirst();
  }
  int64_t next = hasNext ? static_cast<int64_t>(std::trunc(nextCount.asDouble())) : 0;

  Value value;                                                             // 11
  for (;;) {
    bool atEnd = true;
    if (!source->reportEof(&atEnd) || atEnd) break;
    if (hasWhile && !yields(whileCondition)) break;
    if (!scope.at(0)) break;
    if (yields(forCondition)) {
      selectArea(openTargetNumber);
      if (target->appendBlank()) {
        bool deleted = false;
        if (source->isDeleted(&deleted) && deleted) target->markDeleted();
        for (const auto& [to, from] : transfer)
          if (source->readField(from, &value)) target->writeField(to, value);
      }
      selectArea(sourceNumber);
    }
    if (next > 0) {
      if (--next == 0) break;
    } else if (hasRecord) {
      break;
    }
    if (!source->moveBy(1)) break;
  }

  selectArea(openTargetNumber);                                            // 12
  releaseCurrentArea();
  selectArea(sourceNumber);
}

}  // namespace cnm
