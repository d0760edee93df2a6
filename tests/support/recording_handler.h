// A failure handler for tests: records every error record it gets and
// answers as the test says. Its records are checked with test::IsError
// (support/error_matcher.h).
//
// The answer to a record is, in this order: the next scripted answer
// (answer(), retryTimes()); retry, while retries() allows and the record can
// be retried; false (default, or a substitute of false) where the record
// allows it; otherwise a break request, the only way to leave a record that
// allows neither default nor substitute without ending the test process.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "frame/error.h"
#include "frame/frame.h"
#include "frame/launch.h"
#include "frame/value.h"
#include "support/error_matcher.h"

namespace cnm::test {

class RecordingHandler {
 public:
  RecordingHandler() {
    previous_ = ERRORBLOCK(FailureHandler([this](ErrorRecord& r) { return handle(r); }));
  }
  ~RecordingHandler() {
    ERRORBLOCK(previous_);
    clearActionRequest();
  }
  RecordingHandler(const RecordingHandler&) = delete;
  RecordingHandler& operator=(const RecordingHandler&) = delete;

  // Answers given in turn, whatever the record allows.
  void answer(std::vector<Value> answers) { answers_.assign(answers.begin(), answers.end()); }
  void retryTimes(int n) {
    for (int i = 0; i < n; ++i) answers_.push_back(Value::logical(true));
  }
  // Retry answers for records that can be retried, n of them in all.
  void retries(int n) { retries_ = n; }
  // Called with each record before the answer is chosen.
  void onRecord(std::function<void(const ErrorRecord&)> hook) { hook_ = std::move(hook); }

  const std::vector<ErrorRecord>& records() const { return records_; }
  const ErrorRecord& last() const { return records_.back(); }
  size_t count() const { return records_.size(); }
  void clear() { records_.clear(); }

 private:
  Value handle(ErrorRecord& r) {
    clearActionRequest();
    records_.push_back(r);
    if (hook_) hook_(r);
    if (!answers_.empty()) {
      Value v = answers_.front();
      answers_.pop_front();
      return v;
    }
    if (r.CanRetry && retries_ > 0) {
      --retries_;
      return Value::logical(true);
    }
    if (r.CanDefault || r.CanSubstitute) return Value::logical(false);
    requestBreak();
    return Value();
  }

  FailureHandler previous_;
  std::deque<Value> answers_;
  int retries_ = 0;
  std::function<void(const ErrorRecord&)> hook_;
  std::vector<ErrorRecord> records_;
};

// A test fixture base that starts and ends every test with a fresh frame
// (no handler, default settings, no variables). Being a base class, it runs
// before the members of the fixture, so a RecordingHandler member stays
// installed.
class FreshFrameTest : public ::testing::Test {
 protected:
  FreshFrameTest() { resetFrameForTests(); }
  ~FreshFrameTest() override { resetFrameForTests(); }
};

}  // namespace cnm::test
