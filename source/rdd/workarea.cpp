// Work areas, drivers and the network-error flag.
#include "rdd/workarea.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "frame/letters.h"

namespace cnm {
namespace {

constexpr size_t kStep = 256;

std::vector<Driver> g_drivers;
std::string g_defaultDriver;
bool g_netErr = false;

// Open tables ordered by area number, and the number map: map[n] is the
// list position + 1 of area n's table, 0 when the slot is empty.
std::vector<std::unique_ptr<Area>> g_tables;
std::vector<uint16_t> g_map;
// g_currentArea repeats what areaAt(g_current) would give, so code that changes the selection or
// the table in it must set both. Number 0 means no area is selected; a null pointer with another
// number is a selected area without a table.
uint16_t g_current = 1;
Area* g_currentArea = nullptr;

// Rounds up to a multiple of 256: 1 gives 256, 256 stays, 257 gives 512.
size_t roundUp(size_t n) { return (n + kStep - 1) / kStep * kStep; }

// An insert or erase shifts the tables from that position on, so only their map entries need
// rewriting; earlier ones still hold.
void reindexFrom(size_t position) {
  for (size_t i = position; i < g_tables.size(); ++i) g_map[g_tables[i]->areaNumber()] = static_cast<uint16_t>(i + 1);
}

// Capacity grows in steps of 256; with 256 or more entries unused it
// shrinks to the smallest multiple of 256 above the number of entries.
void fitCapacity() {
  if (g_tables.empty()) {
    std::vector<std::unique_ptr<Area>>().swap(g_tables);
    std::vector<uint16_t>().swap(g_map);
    return;
  }
  // With 255 tables and room for 512, 257 entries are unused and the new list has room for 256.
  // Only the owning pointers move, so g_currentArea stays valid.
  if (g_tables.capacity() - g_tables.size() >= kStep) {
    std::vector<std::unique_ptr<Area>> fresh;
    fresh.reserve(g_tables.size() / kStep * kStep + kStep);
    for (auto& t : g_tables) fresh.push_back(std::move(t));
    g_tables.swap(fresh);
  }
}

}  // namespace

// ---- Drivers --------------------------------------------------------------------

bool registerDriver(Driver driver) {
  // A second driver of the same name is dropped, and the call still reports success.
  if (findDriver(driver.name)) return true;
  g_drivers.push_back(std::move(driver));
  return true;
}

// The match is exact, including case. The pointer leads into g_drivers, so a later registration
// may invalidate it.
const Driver* findDriver(std::string_view name) {
  for (const Driver& d : g_drivers)
    if (d.name == name) return &d;
  return nullptr;
}

void unregisterDriversForTests() {
  g_drivers.clear();
  g_defaultDriver.clear();
}

const std::string& defaultDriverName() { return g_defaultDriver; }

std::string internal::RDDSETDEFAULT(const Value& driverName) {
  std::string old = g_defaultDriver;
  // Anything but non-empty text leaves the default as it was, which lets a caller just ask for it.
  // The name is not checked against the registered drivers here.
  if (driverName.isText() && !driverName.str().empty()) {
    g_defaultDriver = upperCase(driverName.str().substr(0, 32));
  }
  return old;
}

// ---- Work areas -------------------------------------------------------------------

uint16_t currentAreaNumber() { return g_current; }
Area* currentArea() { return g_currentArea; }

Area* areaAt(uint32_t number) {
  if (number == 0 || number >= g_map.size() || g_map[number] == 0) return nullptr;
  return g_tables[g_map[number] - 1].get();
}

void selectArea(int64_t number) {
  // An out-of-range number deselects; createArea then takes the lowest free area.
  if (number < 1 || number > 65535) {
    g_current = 0;
    g_currentArea = nullptr;
    return;
  }
  g_current = static_cast<uint16_t>(number);
  g_currentArea = areaAt(g_current);
}

uint16_t lowestFreeArea() {
  // The counter is wider than 16 bits so that it can pass 65535 and end the loop; 0 then says that
  // no area is free.
  for (uint32_t n = 1; n <= 65535; ++n)
    if (!areaAt(n)) return static_cast<uint16_t>(n);
  return 0;
}

bool createArea(std::string_view driverName) {
  const Driver* driver = findDriver(driverName);
  if (!driver) return false;
  if (g_current == 0) g_current = lowestFreeArea();
  if (g_current == 0) return false;
  assert(!areaAt(g_current));  // REQUIRES: the work area holds no table
  // The map is indexed by area number, so it needs one entry more than the number: area 256 makes
  // it 512 long.
  if (g_map.size() <= g_current) g_map.resize(roundUp(g_current + 1u), 0);
  std::unique_ptr<Area> area = driver->make();
  area->initArea();
  area->areaNumber_ = g_current;
  Area* raw = area.get();
  auto at = std::lower_bound(g_tables.begin(), g_tables.end(), g_current,
                             [](const std::unique_ptr<Area>& a, uint16_t n) { return a->areaNumber() < n; });
  size_t position = static_cast<size_t>(at - g_tables.begin());
  // Reserving before the insert keeps growth in steps of 256 instead of the vector's own policy.
  if (g_tables.size() == g_tables.capacity()) g_tables.reserve(roundUp(g_tables.size() + 1));
  g_tables.insert(g_tables.begin() + static_cast<std::ptrdiff_t>(position), std::move(area));
  reindexFrom(position);
  g_currentArea = raw;
  return true;
}

// The erase destroys the table, so its number and position are read before it. g_current is left
// alone: the area stays selected, now empty, and createArea can use it again.
void releaseCurrentArea() {
  Area* area = g_currentArea;
  if (!area) return;
  area->close();
  area->release();
  size_t position = g_map[area->areaNumber()] - 1u;
  g_map[area->areaNumber()] = 0;
  g_tables.erase(g_tables.begin() + static_cast<std::ptrdiff_t>(position));
  reindexFrom(position);
  fitCapacity();
  g_currentArea = nullptr;
}

void closeAllAreas() {
  // No relations exist, so no table is ever skipped as a relation's child.
  for (auto& t : g_tables) t->close();
  // Tables are released only after all of them have been closed.
  for (auto& t : g_tables) t->release();
  g_tables.clear();
  fitCapacity();
  g_current = 1;
  g_currentArea = nullptr;
}

void sendWrittenRecordsOfAllTables() {
  for (auto& t : g_tables) t->sendWrittenRecords();
}

size_t openTableCount() { return g_tables.size(); }
size_t tableListCapacity() { return g_tables.capacity(); }
size_t areaMapSize() { return g_map.size(); }

bool NETERR(std::optional<bool> newValue) {
  bool old = g_netErr;
  if (newValue) g_netErr = *newValue;
  return old;
}

}  // namespace cnm
