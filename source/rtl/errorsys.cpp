// DEFERROR, the default failure handler, and ERRORSYS, which installs it.
#include <string>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "frame/launch.h"
#include "platform/file.h"
#include "rdd/workarea.h"
#include "rtl/console.h"
#include "rtl/errorsys.h"
#include "rtl/logerror.h"

namespace cnm {
namespace {

// Empty until setDefErrorAlert fills it; showAlert tests it on each call and uses ALERT while it
// is empty.
AlertFunction g_alert;

Value showAlert(const Value& message, const Value& choices) {
  return g_alert ? g_alert(message, choices) : ALERT(message, choices);
}

Value text(std::string s) { return Value::text(std::move(s)); }

// The failure record's procedure, then its callers, on the console.
void reportLines(const ErrorRecord& r, const std::string& message) {
  QOUT({text(message)});
  QOUT();
  QOUT({text("Error at ...:"), text(r.ProcName + "(" + std::to_string(r.ProcLine) + ") in Module:"),
        text(r.ModuleName)});
  // callersOf leaves out the failed procedure itself, which the "Error at" line above has already
  // named.
  for (const LogProcedure& p : callersOf(r))
    QOUT({text("Called from :"), text(p.name + "(" + std::to_string(p.line) + ") in Module:"), text(p.module)});
}

}  // namespace

AlertFunction setDefErrorAlert(AlertFunction alert) {
  // The old function is moved out before the new one goes in, so a caller can restore it by
  // passing the result back.
  AlertFunction old = std::move(g_alert);
  g_alert = std::move(alert);
  return old;
}

Value DEFERROR(ErrorRecord& r) {
  // The three failures settled quietly.
  if (r.GenCode == gen::kZeroDivisor) return Value::integer(0);
  // A sharing violation is settled here only when the operation accepts a default. The caller gets
  // false and finds the reason in NETERR; no box is shown and nothing is logged.
  if (r.GenCode == gen::kOpen && r.OsCode == kOsSharingViolation && r.CanDefault) {
    NETERR(true);
    return Value::logical(false);
  }
  if (r.GenCode == gen::kAppendLock && r.CanDefault) {
    NETERR(true);
    return Value::logical(false);
  }

  std::string message = ERRORMESSAGE(r);
  // Stays empty when OsCode is 0, and the later tests of osText then leave out both the text and
  // its ";" separator.
  std::string osText = r.OsCode != 0 ? "(DOS Error " + std::to_string(r.OsCode) + ")" : "";
  if (r.Args.isArray()) message += " Arguments: (" + operandList(r.Args) + ")";

  if (MAXCOL() > 0) {
    Array choices = {text("Quit")};
    // Button numbers shift with these flags: Default is button 3 after Retry but button 2 without
    // it. The answer is therefore matched by its label below, not by its number.
    if (r.CanRetry) choices.push_back(text("Retry"));
    if (r.CanDefault) choices.push_back(text("Default"));
    const Value boxText = text(osText.empty() ? message : message + ";" + osText);
    Value chosen;
    // Esc gives 0 and brings the box back. Nil, which ALERT gives when nothing was shown, ends the
    // loop, fails the number test below and takes the quit path.
    do {
      chosen = showAlert(boxText, Value::array(choices));
      // A cancel during the box ends the run; the frame takes over.
      if (quitRequested()) return Value::logical(false);
    } while (chosen.isNumber() && chosen.asInt() == 0);
    if (chosen.isNumber() && chosen.asInt() >= 1 && static_cast<size_t>(chosen.asInt()) <= choices.size()) {
      const std::string& button = choices[static_cast<size_t>(chosen.asInt() - 1)].str();
      if (button == "Retry") return Value::logical(true);
      if (button == "Default") return Value::logical(false);
    }
  } else {
    std::string where = r.ProcName + "(" + std::to_string(r.ProcLine) + ") in module: " + r.ModuleName;
    showAlert(text(message + (osText.empty() ? "" : ";" + osText) + ";" + where), Value());
    if (quitRequested()) return Value::logical(false);
  }

  // Quit: the report, the log, error level 1, and the shutdown by the frame.
  if (!osText.empty()) message += " " + osText;
  // The report and the log come before the quit request, while the call chain and the work areas
  // can still be read.
  reportLines(r, message);
  LOGERROR(r);
  ERRORLEVEL(1);
  QOUT();
  internal::QUIT();
  return Value::logical(false);
}

void ERRORSYS() {
  ERRORBLOCK(FailureHandler([](ErrorRecord& r) { return DEFERROR(r); }));
}

}  // namespace cnm
