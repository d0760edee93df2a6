// Placeholder failure report until the full report lands: prints the
// message on the error output and quits with error level 1.
#include "frame/frame.h"
#include "frame/launch.h"
#include "rtl/errorsys.h"

namespace cnm {

std::string ERRORMESSAGE(const ErrorRecord& r) {
  std::string m = r.Severity > 1 ? "Error " : "Warning ";
  m += r.SubSystem + "/" + std::to_string(r.SubCode);
  if (!r.Description.empty()) m += "  " + r.Description;
  if (!r.FileName.empty())
    m += ": " + r.FileName;
  else if (!r.Operation.empty())
    m += ": " + r.Operation;
  return m;
}

std::string operandList(const Value&) { return ""; }
bool LOGERROR(const ErrorRecord&) { return false; }
Value ALERT(const Value&, const Value&) { return Value(); }

Value DEFERROR(ErrorRecord& record) {
  writeErrorOutput(ERRORMESSAGE(record) + "\n");
  ERRORLEVEL(1);
  __QUIT();
  return Value::logical(false);
}

void ERRORSYS() {
  ERRORBLOCK(FailureHandler([](ErrorRecord& r) { return DEFERROR(r); }));
}

}  // namespace cnm
