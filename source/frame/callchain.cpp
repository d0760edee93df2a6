/*
 * Holds the stack of running procedures and answers questions about it by level or depth.
 * ProcScope pushes an entry when constructed, and its destructor cuts g_depth back to the scope's
 * own index, so scopes must end in reverse order of entry. Entries keep bare character pointers,
 * so the names passed in must outlive their scope.
 */
#include "frame/callchain.h"

#include <vector>

#include "frame/frame.h"
#include "frame/settings.h"

namespace cnm {

namespace callchain_internal {

namespace {
std::vector<CallEntry> g_buffer;  // owns the entries g_chain points at
}  // namespace

CallEntry* g_chain = nullptr;
size_t g_depth = 0;
size_t g_capacity = 0;
uint32_t g_entries = 0;

void grow() {
  // Capacity goes 64, 128, 256. Resizing can move the entries, so g_chain is set again and scopes
  // hold an index, not a pointer.
  g_buffer.resize(g_capacity < 64 ? 64 : 2 * g_capacity);
  g_chain = g_buffer.data();
  g_capacity = g_buffer.size();
}

}  // namespace callchain_internal

using callchain_internal::g_chain;
using callchain_internal::g_depth;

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
  if (level < 0 || static_cast<size_t>(level) >= g_depth) return nullptr;
  // With three procedures running, level 0 is entry 2 and level 2 is entry 0.
  return &g_chain[g_depth - 1 - static_cast<size_t>(level)];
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

size_t callDepth() { return g_depth; }

const CallEntry& callEntryAt(size_t depth) { return g_chain[depth]; }

void setEntryPoll(void (*poll)()) { g_entryPoll = poll; }

}  // namespace cnm
