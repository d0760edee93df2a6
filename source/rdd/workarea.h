// Work areas, aliases, drivers: the state of the operation layer.
//
// Work areas are numbered 1..65535; number 0 means none. Each holds at most
// one open table. The open tables sit in a list ordered by area number, with
// a map from area number to list position; map and list grow in steps of
// 256. One work area is current; every operation works on its table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rdd/area.h"

namespace cnm {

// ---- Drivers ------------------------------------------------------------------

struct Driver {
  std::string name;  // upper case: "DBF", "DBFDBT", "DBFNTX"
  std::function<std::unique_ptr<Area>()> make;
  // Operations on a file name without a work area.
  std::function<bool(const std::string&)> tableExists;
  std::function<bool(const std::string&)> dropTable;
};

// Registers a driver; a name already registered is kept, not registered twice.
bool registerDriver(Driver driver);
const Driver* findDriver(std::string_view name);
void unregisterDriversForTests();

// The default driver name (at most 32 characters); empty until start-up.
const std::string& defaultDriverName();
namespace internal {
// __RDDSETDEFAULT: gives the old default; a non-empty text becomes the new
// one, upper-cased and cut to 32 characters (registered or not).
std::string RDDSETDEFAULT(const Value& driverName = Value());
}  // namespace internal

// ---- Work areas ---------------------------------------------------------------

uint16_t currentAreaNumber();
Area* currentArea();  // nullptr for an empty work area
Area* areaAt(uint32_t number);
// Selects number n; outside 1..65535 the current number becomes 0.
void selectArea(int64_t number);
// The smallest number from 1 upward whose slot holds no table.
uint16_t lowestFreeArea();
// Creates a work area for the driver: the current number, or the lowest
// free one when the current number is 0. The new table object is made,
// initialised and becomes the current table. False (nothing raised) when
// the driver is not registered.
// REQUIRES: the current work area holds no table (release it first).
bool createArea(std::string_view driverName);
// close, then release the current work area; the slot empties, the current
// number stays.
void releaseCurrentArea();
// Closes every table (ascending area number), then releases every work
// area; work area 1 becomes current, with no table.
void closeAllAreas();
// Before an abrupt end of the process: every table sends the records it
// holds written back to its file (Area::sendWrittenRecords).
void sendWrittenRecordsOfAllTables();
// Number of open tables; capacity of the list and of the number map.
size_t openTableCount();
size_t tableListCapacity();
size_t areaMapSize();

// ---- Aliases ------------------------------------------------------------------

// Leading spaces skipped; a letter or underscore, then letters, digits or
// underscores, up to the end or the first space.
bool isValidAlias(std::string_view alias);
// The work area an alias text stands for: leading digits give that number;
// a single letter A..K gives 1..11 and M gives 0; otherwise the registered
// alias. nullopt when none.
std::optional<uint32_t> resolveAlias(std::string_view alias);
// Whether the text resolves as a single letter A..K, M or a registered alias.
bool aliasInUse(std::string_view alias);
// Registers `alias` for work area `number`: an invalid alias raises
// "Illegal characters in alias" (DBCMD 17/1010), one in use "Alias already
// in use" (DBCMD 18/1011), both with CanDefault, and fail.
bool registerAlias(std::string_view alias, uint16_t number);
void freeAlias(std::string_view alias);
// The registered alias's work area (registered names only).
std::optional<uint16_t> registeredAlias(std::string_view alias);
// The default alias of a file name: the base name upper-cased (a..z only),
// trailing spaces removed, at most 32 characters.
std::string defaultAlias(std::string_view fileName);

// ---- The network-error flag ---------------------------------------------------

bool NETERR(std::optional<bool> newValue = std::nullopt);

}  // namespace cnm
