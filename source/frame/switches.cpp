/*
 * Sorts the command line into switches and plain arguments, held in two process-wide lists, and
 * looks switches up there first and in one environment variable after. setCommandLine has to run
 * before a look-up can see the command line. The environment is read and split again at each
 * look-up that gets that far.
 */
#include "frame/switches.h"

#include <cctype>
#include <cstdlib>

namespace cnm {
namespace {

std::vector<std::string> g_switches;   // command-line switches without "//"
std::vector<std::string> g_arguments;  // the other arguments

// Matches `name` as a case-blind prefix of `word`; gives the value after it.
std::optional<std::string> match(std::string_view word, std::string_view name) {
  if (word.size() < name.size()) return std::nullopt;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(word[i])) != std::toupper(static_cast<unsigned char>(name[i])))
      return std::nullopt;
  std::string_view value = word.substr(name.size());
  // A longer word leaves its tail as the value: INFORMATION sought as INFO gives "RMATION". Only
  // one colon is dropped.
  if (!value.empty() && value.front() == ':') value.remove_prefix(1);
  return std::string(value);
}

}  // namespace

void setCommandLine(int argc, char** argv) {
  g_switches.clear();
  g_arguments.clear();
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a.substr(0, 2) == "//")
      g_switches.emplace_back(a.substr(2));
    else
      g_arguments.emplace_back(a);
  }
}

std::vector<std::string> splitSwitchList(std::string_view list) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && std::string_view(" ;,\t").find(list[i]) != std::string_view::npos) ++i;
    size_t start = i;
    while (i < list.size() && std::string_view(" ;,\t").find(list[i]) == std::string_view::npos) ++i;
    std::string_view w = list.substr(start, i - start);
    if (w.substr(0, 2) == "//") w.remove_prefix(2);
    // Separators at the end of the list, or a bare "//", leave an empty word here.
    if (!w.empty()) out.emplace_back(w);
  }
  return out;
}

std::optional<std::string> findSwitch(std::string_view name) {
  for (const std::string& s : g_switches)
    if (auto v = match(s, name)) return v;
  const char* env = std::getenv("TALLIS");
  // A TALLIS that is set but lacks the switch still hides VORKEN.
  if (!env || !*env) env = std::getenv("VORKEN");
  if (env && *env)
    for (const std::string& s : splitSwitchList(env))
      if (auto v = match(s, name)) return v;
  return std::nullopt;
}

const std::vector<std::string>& startArguments() { return g_arguments; }

}  // namespace cnm
