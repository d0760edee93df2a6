// Launching a failure: the answers a record allows, Tries, nesting limits.
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "frame/launch.h"
#include "support/recording_handler.h"

namespace cnm {
namespace {

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override { resetFrameForTests(); }
  void TearDown() override { resetFrameForTests(); }
};

TEST_F(LaunchTest, RetryIsCountedInTriesAndDefaultEndsTheAttempts) {
  test::RecordingHandler handler;
  handler.retryTimes(2);
  ErrorRecord r = makeError("DBFNTX", gen::kOpen, 1001, "", kCanRetry | kCanDefault);
  int attempts = 1;
  while (launchError(r) == Answer::kRetry) ++attempts;
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(r.Tries, 2);
  ASSERT_EQ(handler.count(), 3u);
  EXPECT_EQ(handler.records()[0].Tries, 0);
  EXPECT_EQ(handler.records()[2].Tries, 2);  // the same record, reused
}

// The retry helper: how many attempts run, how often the one record is made
// and raised, what it carries, and what the caller is told.
TEST_F(LaunchTest, RetryHelperRaisesOneRecordUntilTheAttemptSucceedsOrTheHandlerGivesUp) {
  struct Case {
    const char* what;
    int failures;      // attempts that fail before one succeeds
    int retries;       // Retry answers the handler gives, then Default
    bool breaks;       // the record cannot default: the handler requests a break
    bool succeeded;    // what the helper gives
    int attempts;      // attempts run
  } cases[] = {
      {"first attempt succeeds: nothing raised", 0, 5, false, true, 1},
      {"succeeds on the third attempt", 2, 5, false, true, 3},
      {"handler gives up at once", 4, 0, false, false, 1},
      {"handler gives up after two retries", 4, 2, false, false, 3},
      {"a break ends the attempts", 4, 1, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetFrameForTests();
    test::RecordingHandler handler;
    handler.retryTimes(c.retries);
    int attempts = 0;
    int made = 0;
    int osCode = 0;
    auto attempt = [&] {
      ++attempts;
      osCode = 100 + attempts;  // each attempt fails with a code of its own
      return attempts > c.failures;
    };
    auto make = [&] {
      ++made;
      return makeError("DBFNTX", gen::kOpen, 1001, "", c.breaks ? kCanRetry : kCanRetry | kCanDefault);
    };
    EXPECT_EQ(retryOnFailure(attempt, make, launchError, &osCode), c.succeeded);
    EXPECT_EQ(attempts, c.attempts);
    size_t raised = static_cast<size_t>(c.succeeded ? c.failures : attempts);
    ASSERT_EQ(handler.count(), raised);
    EXPECT_EQ(made, raised > 0 ? 1 : 0);  // made at the first failure only
    for (size_t i = 0; i < raised; ++i) {
      EXPECT_EQ(handler.records()[i].Tries, static_cast<int>(i));    // the same record, retried
      EXPECT_EQ(handler.records()[i].OsCode, 101 + static_cast<int>(i));  // of the attempt that failed
    }
  }
}

TEST_F(LaunchTest, RetryHelperRaisesThroughLaunchErrorByDefault) {
  test::RecordingHandler handler;
  handler.retryTimes(1);
  int attempts = 0;
  auto make = [] { return makeError("BASE", gen::kNoVariable, 1003, "X", kCanRetry); };
  EXPECT_TRUE(retryOnFailure([&] { return ++attempts == 2; }, make));
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_EQ(handler.last().SubSystem, "BASE");
  EXPECT_EQ(handler.last().OsCode, 0);
}

TEST_F(LaunchTest, RecordCarriesItsPartsAndTheRunningProcedure) {
  ProcScope outer("MAIN", "job.cpp");
  outer.setLine(28);
  ProcScope inner("DBUSEAREA");
  ErrorRecord r = makeError("DBCMD", gen::kAliasInUse, 1011, "AS", kCanDefault, Value::array({Value::integer(1)}));
  EXPECT_EQ(r.SubSystem, "DBCMD");
  EXPECT_EQ(r.Description, "Alias already in use");
  EXPECT_EQ(r.Severity, 2);
  EXPECT_EQ(r.flags(), kCanDefault);
  EXPECT_EQ(r.ProcName, "DBUSEAREA");
  EXPECT_EQ(r.ProcLine, 0);
  EXPECT_EQ(PROCNAME(1), "MAIN");
  EXPECT_EQ(PROCLINE(1), 28);
  EXPECT_EQ(PROCFILE(1), "job.cpp");
  EXPECT_EQ(PROCNAME(2), "");
  ASSERT_TRUE(r.Args.isArray());
}

// The chain keeps every level while it grows deep, and each level's line.
TEST_F(LaunchTest, ADeepChainKeepsEveryLevelAndUnwindsWhole) {
  constexpr int kLevels = 300;
  const size_t depthBefore = callDepth();
  std::function<void(int)> enter = [&](int level) {
    ProcScope scope(level % 2 ? "ODD" : "EVEN");
    scope.setLine(level);
    if (level < kLevels) {
      enter(level + 1);
      EXPECT_EQ(PROCLINE(0), level);  // still this level's line after the deeper ones left
      return;
    }
    EXPECT_EQ(callDepth(), depthBefore + kLevels);
    for (int up : {0, 1, 63, 64, 65, 200, kLevels - 1}) {
      EXPECT_EQ(PROCLINE(up), kLevels - up) << up;
      EXPECT_EQ(PROCNAME(up), (kLevels - up) % 2 ? "ODD" : "EVEN") << up;
    }
  };
  enter(1);
  EXPECT_EQ(callDepth(), depthBefore);
}

TEST_F(LaunchTest, SubstituteAnswerBecomesTheResult) {
  test::RecordingHandler handler;
  handler.answer({Value::integer(7)});
  ErrorRecord r = makeError("BASE", gen::kArgument, 1111, "LEN", kCanSubstitute);
  Value v = launchSubstitute(r);
  ASSERT_TRUE(v.isNumber());
  EXPECT_EQ(v.asInt(), 7);
}

TEST_F(LaunchTest, GenericCodeTexts) {
  EXPECT_STREQ(genCodeText(21), "Open error");
  EXPECT_STREQ(genCodeText(41), "Lock Failure");
  EXPECT_STREQ(genCodeText(9), "");
}

using LaunchDeathTest = LaunchTest;

TEST_F(LaunchDeathTest, AnswersTheRecordDoesNotAllowAreUnrecoverable) {
  struct Refused {
    int flags;
    Value answer;
  };
  const Refused cases[] = {
      {kCanDefault, Value::logical(true)},    // retry not allowed
      {kCanRetry, Value::logical(false)},     // default not allowed
      {kCanRetry | kCanDefault, Value()},     // no answer
      {kCanRetry, Value::integer(1)},         // not a logical answer
      {kCanSubstitute, Value::logical(true)}, // plain launch of a substitute record
  };
  for (const Refused& c : cases) {
    EXPECT_EXIT(
        {
          ERRORBLOCK(FailureHandler([&](ErrorRecord&) { return c.answer; }));
          ErrorRecord r = makeError("BASE", 1, 1, "", c.flags);
          launchError(r);
        },
        ::testing::ExitedWithCode(1), "Unrecoverable error 9001: Error recovery failure");
  }
}

TEST_F(LaunchDeathTest, NoHandlerIs9002) {
  EXPECT_EXIT(
      {
        ErrorRecord r = makeError("BASE", 1, 1, "", kCanDefault);
        launchError(r);
      },
      ::testing::ExitedWithCode(1), "Unrecoverable error 9002: No ERRORBLOCK\\(\\) for error");
}

TEST_F(LaunchDeathTest, NinthNestedLaunchIs9003) {
  int calls = 0;
  EXPECT_EXIT(
      {
        // A handler that itself fails on every call.
        ERRORBLOCK(FailureHandler([&](ErrorRecord&) {
          ++calls;
          ErrorRecord inner = makeError("BASE", 1, 1, "", kCanDefault);
          launchError(inner);
          return Value::logical(false);
        }));
        ErrorRecord r = makeError("BASE", 1, 1, "", kCanDefault);
        launchError(r);
      },
      ::testing::ExitedWithCode(1), "Unrecoverable error 9003: Too many recursive error handler calls");
  // Exactly ErrorLoopLimit (8) nested calls are allowed before that.
  int depthSeen = 0;
  ERRORBLOCK(FailureHandler([&](ErrorRecord&) {
    depthSeen = std::max(depthSeen, handlerDepth());
    if (handlerDepth() < 8) {
      ErrorRecord inner = makeError("BASE", 1, 1, "", kCanDefault);
      launchError(inner);
    }
    return Value::logical(false);
  }));
  ErrorRecord r = makeError("BASE", 1, 1, "", kCanDefault);
  EXPECT_EQ(launchError(r), Answer::kDefault);
  EXPECT_EQ(depthSeen, 8);
  (void)calls;
}

TEST_F(LaunchDeathTest, QuitRequestedByTheHandlerShutsDownWithTheErrorLevel) {
  bool closed = false;
  EXPECT_EXIT(
      {
        Runtime rt;
        rt.closeAllTables = [&] {
          closed = true;
          writeErrorOutput("tables closed\n");
        };
        setRuntimeForTests(rt);
        ERRORBLOCK(FailureHandler([](ErrorRecord&) {
          ERRORLEVEL(1);
          internal::QUIT();
          return Value::logical(false);
        }));
        ErrorRecord r = makeError("BASE", 1, 1, "", kCanDefault);
        launchError(r);
      },
      ::testing::ExitedWithCode(1), "tables closed");
  (void)closed;
}

TEST_F(LaunchDeathTest, MinimalHandlerPrintsTheRecordAndQuits) {
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // the handler writes to standard output
        ERRORBLOCK(FailureHandler(minimalHandler));
        ProcScope p("MAIN", "job.cpp");
        p.setLine(10);
        ErrorRecord r = makeError("DBFNTX", gen::kOpen, 1001, "DBUSEAREA", kCanDefault);
        launchError(r);
      },
      ::testing::ExitedWithCode(0),
      "Error!\n.*Operation: DBUSEAREA.*Description: Open error.*Source: job.cpp.*Procedure: MAIN.*Line: 10");
}

}  // namespace
}  // namespace cnm
