#include "frame/callchain.h"

#include <vector>

#include "frame/frame.h"
#include "frame/settings.h"

namespace cnm {
namespace {

std::vector<CallEntry> g_chain;
uint32_t g_entries = 0;
void (*g_entryPoll)() = nullptr;

}  // namespace

ProcScope::ProcScope(const char* name, const char* module) : index_(g_chain.size()) {
  g_chain.push_back(CallEntry{name, module, 0});
  // Entries 1, 65537, 131073, ...: the counter wraps at 2^16.
  if ((g_entries++ & 0xFFFF) == 0 && g_entryPoll && (settings().Cancel || settings().Debug)) g_entryPoll();
}

ProcScope::~ProcScope() { g_chain.resize(index_); }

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
