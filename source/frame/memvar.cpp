#include "frame/memvar.h"

#include <optional>
#include <vector>

namespace cnm {
namespace {

// Indexed by symbol number; nullopt where no variable of that name exists.
std::vector<std::optional<Value>> g_variables;

}  // namespace

const Value* findVariable(const Symbol& name) {
  if (name.id() >= g_variables.size() || !g_variables[name.id()]) return nullptr;
  return &*g_variables[name.id()];
}

void assignVariable(const Symbol& name, Value value) {
  if (name.id() >= g_variables.size()) g_variables.resize(symbolCount());
  g_variables[name.id()] = std::move(value);
}

void releaseVariables() { g_variables.clear(); }

}  // namespace cnm
