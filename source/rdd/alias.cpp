// Aliases: names of open tables, each bound to its work area number.
#include <cctype>
#include <string>
#include <unordered_map>

#include "frame/launch.h"
#include "frame/letters.h"
#include "rdd/dbcmd.h"
#include "rdd/dbcmd_codes.h"
#include "rdd/filename.h"
#include "rdd/workarea.h"

namespace cnm {
namespace {

std::unordered_map<std::string, uint16_t> g_aliases;

// The last lookup of registeredAlias, as asked and as answered: a job
// that reads a field through the same alias for every record then asks
// the table once. Any change of the registry forgets it.
struct LastLookup {
  bool valid = false;
  std::string asked;
  std::optional<uint16_t> answer;
};
LastLookup g_last;

bool isAliasStart(unsigned char c) { return std::isalpha(c) || c == '_'; }
bool isAliasChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

std::string_view skipSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// The alias as registered: upper case, ending at the first space or tab.
std::string aliasKey(std::string_view alias, size_t limit) {
  alias = skipSpaces(alias);
  std::string key;
  for (char c : alias) {
    if (c == ' ' || c == '\t' || key.size() >= limit) break;
    key.push_back(upperLetter(c));
  }
  return key;
}

// Single letters A..K stand for work areas 1..11 and M for none.
std::optional<uint32_t> letterArea(const std::string& key) {
  if (key.size() != 1) return std::nullopt;
  char c = key[0];
  if (c >= 'A' && c <= 'K') return static_cast<uint32_t>(c - 'A' + 1);
  if (c == 'M') return 0;
  return std::nullopt;
}

}  // namespace

bool isValidAlias(std::string_view alias) {
  alias = skipSpaces(alias);
  if (alias.empty() || !isAliasStart(static_cast<unsigned char>(alias[0]))) return false;
  for (size_t i = 1; i < alias.size() && alias[i] != ' '; ++i)
    if (!isAliasChar(static_cast<unsigned char>(alias[i]))) return false;
  return true;
}

std::optional<uint32_t> resolveAlias(std::string_view alias) {
  alias = skipSpaces(alias);
  if (!alias.empty() && std::isdigit(static_cast<unsigned char>(alias[0]))) {
    uint64_t n = 0;
    for (size_t i = 0; i < alias.size() && std::isdigit(static_cast<unsigned char>(alias[i])); ++i) {
      n = n * 10 + static_cast<uint64_t>(alias[i] - '0');
      if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(n);
  }
  std::string key = aliasKey(alias, 63);
  if (auto letter = letterArea(key)) return letter;
  if (auto registered = registeredAlias(key)) return *registered;
  return std::nullopt;
}

bool aliasInUse(std::string_view alias) {
  std::string key = aliasKey(alias, 63);
  return letterArea(key).has_value() || g_aliases.count(key) != 0;
}

bool registerAlias(std::string_view alias, uint16_t number) {
  if (!isValidAlias(alias)) {
    raiseCommandError(gen::kAliasIllegal, cmd_sub::kAliasIllegal, alias, kCanDefault);
    return false;
  }
  if (aliasInUse(alias)) {
    raiseCommandError(gen::kAliasInUse, cmd_sub::kAliasInUse, alias, kCanDefault);
    return false;
  }
  g_aliases[aliasKey(alias, 63)] = number;
  g_last.valid = false;
  return true;
}

void freeAlias(std::string_view alias) {
  g_aliases.erase(aliasKey(alias, 63));
  g_last.valid = false;
}

std::optional<uint16_t> registeredAlias(std::string_view alias) {
  if (g_last.valid && g_last.asked == alias) return g_last.answer;
  auto it = g_aliases.find(aliasKey(alias, 63));
  g_last.answer = it == g_aliases.end() ? std::nullopt : std::optional<uint16_t>(it->second);
  g_last.asked.assign(alias);
  g_last.valid = true;
  return g_last.answer;
}

std::string defaultAlias(std::string_view fileName) {
  std::string base = upperCase(splitFileName(fileName).base);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base.size() > 32) base.resize(32);
  return base;
}

}  // namespace cnm
