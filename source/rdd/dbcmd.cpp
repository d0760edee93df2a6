// The operation layer's table operations.
#include "rdd/dbcmd.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/callchain.h"
#include "frame/launch.h"
#include "frame/letters.h"
#include "frame/settings.h"
#include "rdd/dbcmd_codes.h"
#include "rdd/filename.h"
#include "rdd/workarea.h"

namespace cnm {
namespace {

constexpr int64_t kFarSkip = 1'000'000'000'000'000;

bool isTrue(const Value& v) { return v.isLogical() && v.asLogical(); }

// A skip count: the number truncated, else 1. Counts beyond any table's
// size are held at +-10^15, which still reaches either end of every table.
int64_t skipCount(const Value& count) {
  if (!count.isNumber()) return 1;
  if (!count.isDouble()) return std::clamp<int64_t>(count.asInt(), -kFarSkip, kFarSkip);
  double d = std::trunc(count.asDouble());
  if (std::isnan(d)) return 0;
  return static_cast<int64_t>(std::clamp(d, -static_cast<double>(kFarSkip), static_cast<double>(kFarSkip)));
}

// The table of the current work area, or the "Workarea not in use" failure.
Area* tableFor(const char* operation) {
  Area* area = currentArea();
  if (!area) raiseCommandError(gen::kNoTable, cmd_sub::kNoTable, operation, kCanDefault);
  return area;
}

}  // namespace

void raiseCommandError(int genCode, int subCode, std::string_view operation, int flags) {
  ErrorRecord r = makeError("DBCMD", genCode, subCode, operation, flags);
  launchError(r);
}

void DBSELECTAREA(const Value& area) {
  ProcScope scope("DBSELECTAREA");
  if (!scope.at(0)) return;
  if (area.isText()) {
    std::optional<uint32_t> number;
    auto resolve = [&] { return (number = resolveAlias(area.str())).has_value(); };
    if (!retryOnFailure(resolve, [&] { return makeError("BASE", gen::kNoAlias, cmd_sub::kNoAlias, area.str(), kCanRetry); }))
      return;
    selectArea(*number >= 1 && *number <= 65535 ? *number : lowestFreeArea());
    return;
  }
  double n = area.isNumber() ? std::trunc(area.asDouble()) : 0;
  selectArea(n >= 1 && n <= 65535 ? static_cast<int64_t>(n) : lowestFreeArea());
}

// DBUSEAREA, in ten steps (the // 1 .. // 10 below):
//    1. clear the network-error flag;
//    2. not in a new area: close the table of the current one;
//    3. the driver: the one named, else the default;
//    4. no file name is "Argument error";
//    5. the alias: the one given, upper-cased and cut to 32 letters, else
//       one made from the file name; an illegal alias or one in use fails;
//    6. in a new area: select the lowest free one;
//    7. make the driver's work area there ("Argument error" when it can't);
//    8. the file name, with the driver's table extension by default;
//    9. the open request: area, file, alias, shared (by default as the
//       Exclusive setting says), read-only, code page;
//   10. open; a failure sets the network-error flag and releases the area.
void DBUSEAREA(const Value& newArea, const Value& driver, const Value& fileName, const Value& alias,
               const Value& shared, const Value& readOnly, const Value& codePage) {
  ProcScope scope("DBUSEAREA");
  if (!scope.at(0)) return;
  NETERR(false);                                                   // 1
  bool inNewArea = isTrue(newArea);
  if (!inNewArea && currentArea()) releaseCurrentArea();           // 2
  std::string driverName = (driver.isText() && !driver.str().empty())  // 3
                               ? upperCase(driver.str().substr(0, 32))
                               : defaultDriverName();
  if (!fileName.isText() || fileName.str().empty()) {              // 4
    raiseCommandError(gen::kArgument, cmd_sub::kFileName, "DBUSEAREA");
    return;
  }
  std::string name = fileName.str().substr(0, 255);
  std::string aliasName = alias.isText() ? upperCase(alias.str()) : "";  // 5
  while (!aliasName.empty() && aliasName.back() == ' ') aliasName.pop_back();
  if (aliasName.size() > 32) aliasName.resize(32);
  if (aliasName.empty()) aliasName = defaultAlias(name);
  if (!isValidAlias(aliasName)) {
    raiseCommandError(gen::kAliasIllegal, cmd_sub::kAliasIllegal, aliasName, kCanDefault);
    return;
  }
  if (aliasInUse(aliasName)) {
    raiseCommandError(gen::kAliasInUse, cmd_sub::kAliasInUse, aliasName, kCanDefault);
    return;
  }
  if (inNewArea) selectArea(0);                                    // 6
  if (!createArea(driverName)) {                                   // 7
    raiseCommandError(gen::kArgument, cmd_sub::kNotCreated, "DBUSEAREA");
    return;
  }
  Area* area = currentArea();
  Value extension;                                                 // 8
  if (area->tableInfo(TableInfo::kTableExtension, &extension) && extension.isText())
    name = withDefaultExtension(name, extension.str());
  OpenRequest request;                                             // 9
  request.area = currentAreaNumber();
  request.fileName = name;
  request.alias = aliasName;
  request.shared = shared.isLogical() ? shared.asLogical() : !settings().Exclusive;
  request.readOnly = readOnly.isLogical() && readOnly.asLogical();
  request.codePage = codePage.isText() ? codePage.str() : "";
  if (!area->open(request)) {                                      // 10
    NETERR(true);
    releaseCurrentArea();
  }
}

void DBCLOSEAREA() {
  ProcScope scope("DBCLOSEAREA");
  if (!scope.at(0)) return;
  if (currentArea()) releaseCurrentArea();
}

bool DBEOF() {
  Area* area = currentArea();
  bool eof = true;
  if (area) area->reportEof(&eof);
  return eof;
}

bool BOF() {
  Area* area = currentArea();
  bool bof = true;
  if (area) area->reportBof(&bof);
  return bof;
}

bool FOUND() {
  Area* area = currentArea();
  bool found = false;
  if (area) area->reportFound(&found);
  return found;
}

uint32_t RECNO() {
  Area* area = currentArea();
  uint32_t recno = 0;
  if (area) area->reportRecordNumber(&recno);
  return recno;
}

void DBSKIP(const Value& count) {
  ProcScope scope("DBSKIP");
  if (!scope.at(0)) return;
  Area* area = tableFor("DBSKIP");
  if (!area) return;
  area->moveBy(skipCount(count));
}

void DBCREATEINDEX(const Value& indexFile, const Value& keyText, const Value& keyBlock, const Value& unique,
                   const Value& orderName) {
  ProcScope scope("DBCREATEINDEX");
  if (!scope.at(0)) return;
  ORDCREATE(indexFile, orderName, keyText, keyBlock, unique);
}

void ORDCREATE(const Value& indexFile, const Value& orderName, const Value& keyText, const Value& keyBlock,
               const Value& unique) {
  ProcScope scope("ORDCREATE");
  if (!scope.at(0)) return;
  Area* area = tableFor("ORDCREATE");
  if (!area) return;
  bool hasFile = indexFile.isText() && !indexFile.str().empty();
  bool hasName = orderName.isText() && !orderName.str().empty();
  if ((!hasFile && !hasName) || !keyText.isText()) {
    raiseCommandError(gen::kArgument, cmd_sub::kOrderArgument, "ORDCREATE");
    return;
  }
  OrderCreateRequest request;
  request.bagName = hasFile ? indexFile.str() : "";
  if (hasName) request.orderName = orderName.str();
  request.keyText = keyText.str();
  if (keyBlock.isBlock()) request.keyBlock = keyBlock;
  request.unique = unique.isLogical() ? unique.asLogical() : settings().Unique;
  area->createOrder(request);
}

void ORDLISTCLEAR() {
  ProcScope scope("ORDLISTCLEAR");
  if (!scope.at(0)) return;
  Area* area = tableFor("ORDLISTCLEAR");
  if (!area) return;
  area->clearOrders();
}

void ORDLISTADD(const Value& indexFile, const Value& orderName) {
  ProcScope scope("ORDLISTADD");
  if (!scope.at(0)) return;
  Area* area = tableFor("ORDLISTADD");                          // 1
  if (!area) return;
  Value count = Value::integer(0);                              // 2
  area->orderInfo(OrderInfo::kOrderCount, &count);
  if (!indexFile.isText()) {                                    // 3
    if (!indexFile.isNil()) raiseCommandError(gen::kArgument, cmd_sub::kOrderArgument, "ORDLISTADD");
    return;
  }
  std::optional<std::string> name;                              // 4
  if (orderName.isText()) name = orderName.str();
  if (!area->addOrder(indexFile.str(), name)) return;
  if (count.isNumber() && count.asInt() == 0) {                 // 5
    std::string previous;
    area->focusOrder(Value::integer(1), &previous);
    area->moveFirst();
  }
}

bool DBSEEK(const Value& key, const Value& softSeek, const Value& findLast) {
  ProcScope scope("DBSEEK");
  if (!scope.at(0)) return false;
  Area* area = tableFor("DBSEEK");                              // 1
  if (!area) return false;
  if (key.isNil()) {                                            // 2
    raiseCommandError(gen::kArgument, cmd_sub::kSeekKey, "DBSEEK");
    return false;
  }
  bool soft = softSeek.isLogical() ? softSeek.asLogical() : settings().SoftSeek;  // 3
  bool last = findLast.isLogical() && findLast.asLogical();
  if (!area->seek(soft, key, last)) return false;               // 4
  bool found = false;
  area->reportFound(&found);
  return found;
}

}  // namespace cnm
