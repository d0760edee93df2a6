// Launching a failure: the installed failure handler is called with the
// error record and its answer checked against what the record allows.
//
// Launching runs in nine steps (the // 1 .. // 9 below):
//   1. no failure handler installed is unrecoverable error 9002;
//   2. handlers already nested ErrorLoopLimit deep: unrecoverable error 9003;
//   3. one level deeper, call the handler with the record, one level back;
//   4. a quit requested during the call (the default handler requests it
//      after its report) runs the shutdown and ends the process;
//   5. a break requested during the call: the answer is break, and the
//      failed operation gives up;
//   6. no answer is unrecoverable error 9001;
//   7. launchError: the answer must be true or false for a record that
//      allows no substitute; true is retry, taken only when the record
//      allows a retry, false is default, taken only when it allows a
//      default; anything else is unrecoverable error 9001;
//   8. launchSubstitute: the answer becomes the failed operation's result
//      when the record allows a substitute, else unrecoverable error 9001;
//   9. a retry counts one more try in the record.
//
// The minimal failure handler, in force during start-up until the default
// one is installed, writes fixed texts (frame/fixed_texts.h).
#include "frame/launch.h"

#include "frame/fixed_texts.h"
#include "frame/frame.h"
#include "frame/settings.h"

namespace cnm {
namespace {

FailureHandler g_handler;
int g_depth = 0;

// Calls the handler (steps 1 to 4) and gives its raw answer.
Value callHandler(ErrorRecord& record) {
  if (!g_handler) unrecoverableError(fatal::kNoHandler);                               // 1
  if (g_depth >= settings().ErrorLoopLimit) unrecoverableError(fatal::kHandlerNesting);  // 2
  ++g_depth;                                                                           // 3
  Value answer = g_handler(record);
  --g_depth;
  if (quitRequested()) endProcess(shutdown());                                         // 4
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
  if (breakRequested()) {  // 5
    clearActionRequest();
    return Answer::kBreak;
  }
  if (answer.isNil()) unrecoverableError(fatal::kRecoveryFailure);                             // 6
  if (!answer.isLogical() || record.CanSubstitute) unrecoverableError(fatal::kRecoveryFailure);  // 7
  if (answer.asLogical()) {
    if (!record.CanRetry) unrecoverableError(fatal::kRecoveryFailure);
    ++record.Tries;  // 9
    return Answer::kRetry;
  }
  if (!record.CanDefault) unrecoverableError(fatal::kRecoveryFailure);
  return Answer::kDefault;
}

Value launchSubstitute(ErrorRecord& record) {
  Value answer = callHandler(record);
  if (breakRequested()) {  // 5
    clearActionRequest();
    return Value();
  }
  if (answer.isNil()) unrecoverableError(fatal::kRecoveryFailure);             // 6
  if (!record.CanSubstitute) unrecoverableError(fatal::kRecoveryFailure);      // 8
  return answer;
}

Value minimalHandler(ErrorRecord& record) {
  std::string out = fixed_text::kMinimalHeading;
  auto line = [&out](const char* label, const std::string& value) {
    out += label;
    out += value;
    out += fixed_text::kMinimalLineEnd;
  };
  line(fixed_text::kMinimalOperation, record.Operation);
  line(fixed_text::kMinimalDescription, record.Description);
  line(fixed_text::kMinimalSource, record.ModuleName);
  line(fixed_text::kMinimalProcedure, record.ProcName);
  line(fixed_text::kMinimalLine, std::to_string(record.ProcLine));
  writeStandardOutput(out);
  internal::QUIT();
  return Value::logical(false);
}

}  // namespace cnm
