// A failure handler for tests: records every error record it gets and
// answers from a script (retry, default, a substitute value), falling back
// to default, or to a break request where default is not allowed.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "frame/error.h"
#include "frame/frame.h"
#include "frame/launch.h"
#include "frame/value.h"

namespace cnm::test {

class RecordingHandler {
 public:
  RecordingHandler() {
    previous_ = ERRORBLOCK(FailureHandler([this](ErrorRecord& r) { return handle(r); }));
  }
  ~RecordingHandler() { ERRORBLOCK(previous_); }
  RecordingHandler(const RecordingHandler&) = delete;
  RecordingHandler& operator=(const RecordingHandler&) = delete;

  // Answers given in turn; once they run out, `fallback` (default: false).
  void answer(std::vector<Value> answers) { answers_.assign(answers.begin(), answers.end()); }
  void retryTimes(int n) {
    for (int i = 0; i < n; ++i) answers_.push_back(Value::logical(true));
  }
  void setFallback(Value v) { fallback_ = std::move(v); }

  const std::vector<ErrorRecord>& records() const { return records_; }
  const ErrorRecord& last() const { return records_.back(); }
  size_t count() const { return records_.size(); }
  void clear() { records_.clear(); }

 private:
  Value handle(ErrorRecord& r) {
    records_.push_back(r);
    if (answers_.empty()) {
      if (r.CanDefault || r.CanSubstitute) return fallback_;
      // Retry only, or no answer allowed at all: give up by a break.
      requestBreak();
      return Value();
    }
    Value v = answers_.front();
    answers_.pop_front();
    return v;
  }

  FailureHandler previous_;
  std::deque<Value> answers_;
  Value fallback_ = Value::logical(false);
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
