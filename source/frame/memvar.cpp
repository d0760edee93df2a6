#include "frame/memvar.h"

#include <memory>
#include <vector>

namespace cnm {
namespace {

// Indexed by symbol number; null where no variable of that name exists.
// Each value lives on its own, so that growing the table for a new name
// leaves every value where it is.
std::vector<std::unique_ptr<Value>> g_variables;

}  // namespace

const Value* findVariable(const Symbol& name) {
  return name.id() < g_variables.size() ? g_variables[name.id()].get() : nullptr;
}

void assignVariable(const Symbol& name, Value&& value) {
  if (name.id() >= g_variables.size()) g_variables.resize(symbolCount());
  std::unique_ptr<Value>& slot = g_variables[name.id()];
  if (slot)
    *slot = std::move(value);
  else
    slot = std::make_unique<Value>(std::move(value));
}

void releaseVariables() { g_variables.clear(); }

}  // namespace cnm
