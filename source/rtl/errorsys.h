// The default failure report: the handler ERRORSYS installs, the message
// box, the report lines and the error log.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "frame/error.h"
#include "frame/value.h"

namespace cnm {

// Installs the default failure handler (DEFERROR).
void ERRORSYS();
// Settles a failure: true retry, false default, 0 substitute; on quit it
// reports, writes the error log, sets error level 1 and requests quit.
Value DEFERROR(ErrorRecord& record);
// "Error DBFNTX/1001  Open error: as.dbf" and the like.
std::string ERRORMESSAGE(const ErrorRecord& record);
// " [ 1] = Type: C Val: abc" for each operand; empty unless `args` is an array.
std::string operandList(const Value& args);
// Writes the error log (see rtl/logerror.h); gives false.
bool LOGERROR(const ErrorRecord& record);
// The message box: gives the chosen button (1 first), 0 for Esc, nil when
// nothing was shown (//NOALERT, no message) and at once, without waiting,
// when no key can ever come (no terminal): an unattended run never hangs.
Value ALERT(const Value& message, const Value& choices = Value());

// The message box DEFERROR shows; tests put a scripted one in its place.
// Gives the previous one. An empty function restores ALERT.
using AlertFunction = std::function<Value(const Value& message, const Value& choices)>;
AlertFunction setDefErrorAlert(AlertFunction alert);

}  // namespace cnm
