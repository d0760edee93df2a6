/*
 * Builds the records that describe failures. An operation calls makeError(), which looks up the
 * description by generic code, has ERRORNEW() fill the record and then sets severity and flags.
 * Where the caller gives no module, procedure or line, they come from the top of the call chain,
 * so a record must be made while the failing procedure's scope is still open.
 */
#include "frame/error.h"

#include "frame/callchain.h"
#include "frame/frame.h"

namespace cnm {
namespace {

struct CodeText {
  int code;
  const char* text;
};

// fixed_texts.h counts these descriptions as fixed output, so their wording and letter case must
// stay. The numbering has gaps, and a code without a row, such as 9, gets an empty description.
const CodeText kGenCodes[] = {
    {0, "Unknown error"},
    {1, "Argument error"},
    {2, "Bound error"},
    {3, "String overflow"},
    {4, "Numeric overflow"},
    {5, "Zero divisor"},
    {6, "Numeric error"},
    {7, "Syntax error"},
    {8, "Operation too complex"},
    {11, "Memory low"},
    {12, "Undefined function"},
    {13, "No exported method"},
    {14, "Variable does not exist"},
    {15, "Alias does not exist"},
    {16, "No exported variable"},
    {17, "Illegal characters in alias"},
    {18, "Alias already in use"},
    {20, "Create error"},
    {21, "Open error"},
    {22, "Close error"},
    {23, "Read error"},
    {24, "Write error"},
    {25, "Print error"},
    {30, "Operation not supported"},
    {31, "Limit exceeded"},
    {32, "Corruption detected"},
    {33, "Data type error"},
    {34, "Data width error"},
    {35, "Workarea not in use"},
    {36, "Workarea not indexed"},
    {37, "Exclusive required"},
    {38, "Lock required"},
    {39, "Write not allowed"},
    {40, "Append lock failed"},
    {41, "Lock Failure"},
    {46, "array access"},
    {47, "array assign"},
    {48, "array dimension"},
    {49, "not an array"},
    {50, "conditional"},
};

// Set while a record is being made; a nested request is refused.
bool g_making = false;

}  // namespace

const char* genCodeText(int genCode) {
  for (const CodeText& c : kGenCodes)
    if (c.code == genCode) return c.text;
  return "";
}

int ErrorRecord::flags() const {
  return (CanRetry ? kCanRetry : 0) | (CanSubstitute ? kCanSubstitute : 0) | (CanDefault ? kCanDefault : 0);
}

// Sets all three flags from the word, so a bit that is missing clears its flag: 5 means retry and
// default, but not substitute.
void ErrorRecord::setFlags(int flagWord) {
  CanRetry = (flagWord & kCanRetry) != 0;
  CanSubstitute = (flagWord & kCanSubstitute) != 0;
  CanDefault = (flagWord & kCanDefault) != 0;
}

std::optional<ErrorRecord> ERRORNEW(std::string_view subSystem, int genCode, int subCode, std::string_view operation,
                                    std::string_view description, const Value& args, std::optional<std::string> module,
                                    std::optional<std::string> procName, std::optional<int> procLine) {
  // Must come before the flag is set, or every request would be refused.
  if (g_making) return std::nullopt;
  g_making = true;
  ErrorRecord r;
  r.SubSystem = subSystem;
  r.GenCode = genCode;
  r.SubCode = subCode;
  r.Operation = operation;
  r.Description = description;
  r.Args = args;
  // ERRORNEW() enters no scope of its own, so level 0 is the procedure that asked for the record.
  r.ModuleName = module ? *module : PROCFILE(0);
  r.ProcName = procName ? *procName : PROCNAME(0);
  r.ProcLine = procLine ? *procLine : PROCLINE(0);
  r.chainDepth = callDepth();
  g_making = false;
  return r;
}

ErrorRecord makeError(std::string_view subSystem, int genCode, int subCode, std::string_view operation, int flags,
                      const Value& args) {
  std::optional<ErrorRecord> r = ERRORNEW(subSystem, genCode, subCode, operation, genCodeText(genCode), args);
  // This call must not return, because the next line uses the record.
  if (!r) unrecoverableError(fatal::kCallerText, "Couldn't create Error object in vq_errNew()");
  r->Severity = 2;
  r->setFlags(flags);
  // Moves the record out of the optional instead of copying its strings and values.
  return std::move(*r);
}

}  // namespace cnm
