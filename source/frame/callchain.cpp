#include "frame/callchain.h"

#include <vector>

#include "frame/frame.h"
#include "frame/settings.h"

namespace cnm {

namespace callchain_internal {

std::vector<CallEntry> g_chain;
uint32_t g_entries = 0;

}  // namespace callchain_internal

using callchain_internal::g_chain;

namespace {

void (*g_entryPoll)() = nullptr;

}  // namespace

void callchain_internal::pollOnEntry() {
  if (g_entryPoll && (settings().Cancel || settings().Debug)) g_entryPoll();
}

void ProcScope::setLine(int line) { g_chain[index_].line = line; }

bool ProcScope::at(int line) {
  g_chain[index_].line = line;
  return !quitRequested();
}

static const CallEntry* entryAtLevel(int level) {
  if (level < 0 || static_cast<size_t>(level) >= g_chain.size()) return nullptr;
  return &g_chain[g_chain.size() - 1 - static_cast<size_t>(level)];
}

std::string PROCNAME(int level) {
  const CallEntry* e = entryAtLevel(level);
  return e ? e->name : "";
}

int PROCLINE(int level) {
  const CallEntry* e = entryAtLevel(level);
  return e ? e->line : 0;
}

std::string PROCFILE(int level) {
  const CallEntry* e = entryAtLevel(level);
  return e ? e->module : "";
}

size_t callDepth() { return g_chain.size(); }

const CallEntry& callEntryAt(size_t depth) { return g_chain[depth]; }

void setEntryPoll(void (*poll)()) { g_entryPoll = poll; }

}  // namespace cnm
