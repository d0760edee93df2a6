/*
 * Interns upper-cased names in one process-wide table: an id is the name's position in the deque,
 * and the map leads from name to id.
 */
#include "frame/symbol.h"

#include <deque>
#include <unordered_map>

#include "frame/letters.h"

namespace cnm {
namespace {

struct Table {
  std::deque<std::string> names;  // a deque keeps references stable as it grows
  std::unordered_map<std::string_view, uint32_t> ids;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

Symbol::Symbol(std::string_view name) {
  std::string upper = upperCase(name);
  Table& t = table();
  auto it = t.ids.find(upper);
  if (it != t.ids.end()) {
    id_ = it->second;
    return;
  }
  id_ = static_cast<uint32_t>(t.names.size());
  t.names.push_back(std::move(upper));
  // The key views the deque's string, which stays put; `upper` has been moved from.
  t.ids.emplace(t.names.back(), id_);
}

const std::string& Symbol::name() const { return table().names[id_]; }

uint32_t symbolCount() { return static_cast<uint32_t>(table().names.size()); }

}  // namespace cnm
