#include "frame/memvar.h"

#include <cctype>
#include <string>
#include <unordered_map>

namespace cnm {
namespace {

std::unordered_map<std::string, Value> g_variables;

std::string upper(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const Value* findVariable(std::string_view name) {
  auto it = g_variables.find(upper(name));
  return it == g_variables.end() ? nullptr : &it->second;
}

void assignVariable(std::string_view name, Value value) { g_variables[upper(name)] = std::move(value); }

void releaseVariables() { g_variables.clear(); }

}  // namespace cnm
