// Launching a failure: the installed failure handler gets the error record
// and answers retry, default or (for substitute launches) a value; and the
// retry helper every retried operation runs its attempts through.
#pragma once

#include <functional>
#include <optional>

#include "frame/error.h"
#include "frame/value.h"

namespace cnm {

enum class Answer { kRetry, kDefault, kBreak };

// A failure handler takes the record and answers with a value: true (retry),
// false (default), any value for a substitute launch.
using FailureHandler = std::function<Value(ErrorRecord&)>;

// ERRORBLOCK: gives the installed handler; a given one is installed.
FailureHandler ERRORBLOCK(std::optional<FailureHandler> newHandler = std::nullopt);

// Plain launch. Answers retry (and counts it in Tries) or default; break
// when a break was requested during the handler call. An answer the record
// does not allow, a missing handler or handlers nested deeper than
// ErrorLoopLimit end the process (9001, 9002, 9003). A quit requested
// during the handler call runs the shutdown and ends the process.
Answer launchError(ErrorRecord& record);

// Substitute launch, for records with CanSubstitute: the handler's answer
// becomes the failed operation's result.
Value launchSubstitute(ErrorRecord& record);

// Raise the failure; while the handler answers Retry, try again.
//
// Runs attempt() until it succeeds, then gives true. After each failed
// attempt the failure is raised through raise(record): the record is made
// by makeRecord() at the first failure and raised again, the same record,
// after every later one, so that its Tries counts the retries. With osCode,
// each raise carries *osCode, the OS code of the attempt that failed last.
// Any answer but Retry ends the attempts: false, and the caller gives up
// (closing what it had opened).
//
// The first attempt runs inline; the raising and retrying after a failure
// is kept out of line, so that an operation that succeeds (nearly every
// one) pays nothing for the record it might have needed.
template <typename Attempt, typename MakeRecord, typename Raise>
[[gnu::noinline, gnu::cold]] bool retryAfterFailure(Attempt&& attempt, MakeRecord&& makeRecord, Raise&& raise,
                                                    const int* osCode) {
  ErrorRecord record = makeRecord();
  do {
    if (osCode) record.OsCode = *osCode;
    if (raise(record) != Answer::kRetry) return false;
  } while (!attempt());
  return true;
}

template <typename Attempt, typename MakeRecord, typename Raise>
bool retryOnFailure(Attempt&& attempt, MakeRecord&& makeRecord, Raise&& raise, const int* osCode = nullptr) {
  if (attempt()) [[likely]]
    return true;
  return retryAfterFailure(attempt, makeRecord, raise, osCode);
}

// The same, raised straight through launchError.
template <typename Attempt, typename MakeRecord>
bool retryOnFailure(Attempt&& attempt, MakeRecord&& makeRecord) {
  return retryOnFailure(attempt, makeRecord, launchError);
}

// Number of handler calls running now.
int handlerDepth();

// The minimal failure handler of the start-up (before ERRORSYS).
Value minimalHandler(ErrorRecord& record);

}  // namespace cnm
