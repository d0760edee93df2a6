// The call chain: which procedures are running, each with its current
// source line. Built-in operations count as procedures with line 0, so a
// failure inside one shows that operation first and its caller next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cnm {

struct CallEntry {
  const char* name;
  const char* module;
  int line;
};

// Enters a procedure for the lifetime of the object. On the first entry and
// then on every 65536th one the frame polls the keyboard for the cancel
// keys (when Cancel or Debug is on), see setEntryPoll().
namespace callchain_internal {
// The running procedures, outermost first: entries [0, g_depth) of a
// buffer of g_capacity, and the count of entries so far. Entering and
// leaving are inline (every statement of the job does both); the buffer
// grows out of line.
extern CallEntry* g_chain;
extern size_t g_depth;
extern size_t g_capacity;
extern uint32_t g_entries;
void grow();
void pollOnEntry();
}  // namespace callchain_internal

class ProcScope {
 public:
  explicit ProcScope(const char* name, const char* module = "") : index_(callchain_internal::g_depth) {
    using namespace callchain_internal;
    if (g_depth == g_capacity) grow();
    g_chain[g_depth++] = CallEntry{name, module, 0};
    // Entries 1, 65537, 131073, ...: the counter wraps at 2^16.
    if ((g_entries++ & 0xFFFF) == 0) pollOnEntry();
  }
  ~ProcScope() { callchain_internal::g_depth = index_; }
  ProcScope(const ProcScope&) = delete;
  ProcScope& operator=(const ProcScope&) = delete;

  void setLine(int line);
  // Sets the current line and tells whether the procedure may go on: false
  // once quit has been requested, when every procedure returns at once.
  bool at(int line);

 private:
  size_t index_;
};

// Name, current line and module of the procedure `level` levels up the
// chain (0 the running one). Beyond the outermost procedure the name is
// empty and the line 0.
std::string PROCNAME(int level = 0);
int PROCLINE(int level = 0);
std::string PROCFILE(int level = 0);

// Number of procedures running.
size_t callDepth();
// The entry at `depth` counted from the outermost (0); REQUIRES depth < callDepth().
const CallEntry& callEntryAt(size_t depth);

// The keyboard poll the frame runs on procedure entries (installed by the console).
void setEntryPoll(void (*poll)());

}  // namespace cnm
