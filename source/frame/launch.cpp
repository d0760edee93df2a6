#include "frame/launch.h"

#include "frame/frame.h"
#include "frame/settings.h"
#include "platform/file.h"

namespace cnm {
namespace {

FailureHandler g_handler;
int g_depth = 0;

// Calls the handler (launch steps 1 to 6) and gives its raw answer.
Value callHandler(ErrorRecord& record) {
  if (!g_handler) unrecoverableError(fatal::kNoHandler);
  if (g_depth >= settings().ErrorLoopLimit) unrecoverableError(fatal::kHandlerNesting);
  ++g_depth;
  Value answer = g_handler(record);
  --g_depth;
  if (quitRequested()) endProcess(shutdown());
  return answer;
}

}  // namespace

FailureHandler ERRORBLOCK(std::optional<FailureHandler> newHandler) {
  FailureHandler old = g_handler;
  if (newHandler) g_handler = std::move(*newHandler);
  return old;
}

int handlerDepth() { return g_depth; }

Answer launchError(ErrorRecord& record) {
  Value answer = callHandler(record);
  if (breakRequested()) {  // the break goes to the failed operation, which gives up
    clearActionRequest();
    return Answer::kBreak;
  }
  if (answer.isNil()) unrecoverableError(fatal::kRecoveryFailure);
  if (!answer.isLogical() || record.CanSubstitute) unrecoverableError(fatal::kRecoveryFailure);
  if (answer.asLogical()) {
    if (!record.CanRetry) unrecoverableError(fatal::kRecoveryFailure);
    ++record.Tries;
    return Answer::kRetry;
  }
  if (!record.CanDefault) unrecoverableError(fatal::kRecoveryFailure);
  return Answer::kDefault;
}

Value launchSubstitute(ErrorRecord& record) {
  Value answer = callHandler(record);
  if (breakRequested()) {
    clearActionRequest();
    return Value();
  }
  if (answer.isNil() || !record.CanSubstitute) unrecoverableError(fatal::kRecoveryFailure);
  return answer;
}

Value minimalHandler(ErrorRecord& record) {
  std::string out = "Error!\n";
  auto line = [&out](const char* label, const std::string& value) {
    out += label;
    out += value;
    out += "\r\n";
  };
  line("Operation: ", record.Operation);
  line("Description: ", record.Description);
  line("Source: ", record.ModuleName);
  line("Procedure: ", record.ProcName);
  line("Line: ", std::to_string(record.ProcLine));
  writeToDescriptor(kStandardOutput, out);
  internal::QUIT();
  return Value::logical(false);
}

}  // namespace cnm
