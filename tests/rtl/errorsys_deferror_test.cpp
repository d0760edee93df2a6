// DEFERROR's decisions with a scripted message box, on a run without a
// screen: the quiet cases, the box texts, and the quit path's report lines,
// log, error level and quit request.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "rdd/workarea.h"
#include "rtl/console.h"
#include "rtl/errorsys.h"
#include "support/recording_handler.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

namespace fs = std::filesystem;

struct AlertCall {
  std::string message;
  Value choices;
};

// Replaces the message box by a script: each call is noted in calls_, and the answers are taken
// from the front of answers_. With no answer left the box returns NIL, which is what sends
// DEFERROR down its quit path in these tests.
class DefError : public test::FreshFrameTest {
 protected:
  void SetUp() override {
    // NETERR is state outside the fixture, so it is cleared before and after each test.
    NETERR(false);
    previous_ = setDefErrorAlert([this](const Value& message, const Value& choices) {
      calls_.push_back({message.isText() ? message.str() : "<not text>", choices});
      if (answers_.empty()) return Value();
      Value v = answers_.front();
      answers_.erase(answers_.begin());
      return v;
    });
  }
  void TearDown() override {
    // The scripted box points to this fixture and must not stay installed after it.
    setDefErrorAlert(previous_);
    NETERR(false);
  }

  // Runs DEFERROR with standard output captured.
  Value run(ErrorRecord& r, std::string* out) {
    // Output buffered before the run must leave by the old descriptor, or it would show up in the
    // captured text.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int fd = ::open("stdout.txt", O_CREAT | O_TRUNC | O_WRONLY, 0644);
    dup2(fd, STDOUT_FILENO);
    Value answer = DEFERROR(r);
    // Flushed while the descriptor still points to the file; after the switch back, buffered
    // report lines would be missing from the capture.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fd);
    *out = test::readText("stdout.txt");
    return answer;
  }

  test::ScratchDir scratch_;
  AlertFunction previous_;
  std::vector<AlertCall> calls_;
  std::vector<Value> answers_;
};

// The operation stays empty, so a message built from such a record names a file or nothing. An OS
// code of 0 means there is none.
ErrorRecord recordOf(int genCode, int subCode, int flags, int osCode = 0) {
  ErrorRecord r = makeError("DBFNTX", genCode, subCode, "", flags);
  r.OsCode = osCode;
  return r;
}

TEST_F(DefError, QuietCasesAnswerWithoutShowingAnything) {
  std::string out;
  // A division by zero that can be substituted is answered with the number 0 and leaves NETERR
  // alone.
  ErrorRecord zero = makeError("BASE", gen::kZeroDivisor, 1340, "/", kCanSubstitute);
  Value v = run(zero, &out);
  ASSERT_TRUE(v.isNumber());
  EXPECT_EQ(v.asInt(), 0);
  EXPECT_FALSE(NETERR());

  // An open failure with OS code 32, a sharing violation, is answered with false and sets NETERR,
  // so the program can test for it and carry on.
  ErrorRecord busy = recordOf(gen::kOpen, 1001, kCanDefault | kCanRetry, 32);
  v = run(busy, &out);
  ASSERT_TRUE(v.isLogical());
  EXPECT_FALSE(v.asLogical());
  EXPECT_TRUE(NETERR());

  // Cleared so that the check below proves the append lock sets it by itself.
  NETERR(false);
  ErrorRecord appendLock = recordOf(gen::kAppendLock, 1024, kCanDefault);
  v = run(appendLock, &out);
  EXPECT_TRUE(v.isLogical() && !v.asLogical());
  EXPECT_TRUE(NETERR());

  // None of the three may leave a trace: no box, no output, no quit request, no error level and no
  // log.
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(out, "");
  EXPECT_FALSE(quitRequested());
  EXPECT_EQ(ERRORLEVEL(), 0);
  EXPECT_FALSE(fs::exists("error.log"));
}

TEST_F(DefError, NearMissesOfTheQuietCasesAreReported) {
  // Sharing violation without CanDefault, another OS code, append lock without CanDefault.
  ErrorRecord cases[] = {recordOf(gen::kOpen, 1001, kCanRetry, 32), recordOf(gen::kOpen, 1001, kCanDefault, 5),
                         recordOf(gen::kAppendLock, 1024, kCanRetry)};
  for (ErrorRecord& r : cases) {
    std::string out;
    // A quit request left by the case before would let the check below pass without this case
    // making one.
    clearActionRequest();
    run(r, &out);
    EXPECT_FALSE(NETERR());
    EXPECT_TRUE(quitRequested());
  }
  // One box for each record: being reported means the box was shown, not only that quit was
  // requested.
  EXPECT_EQ(calls_.size(), 3u);
}

TEST_F(DefError, WithoutAScreenTheQuitPathReportsLogsAndRequestsQuit) {
  std::string out;
  Value answer;
  {
    // The scopes build the call chain that the report prints, innermost first. DBUSEAREA has
    // neither module nor line, hence "DBUSEAREA(0)" with nothing after "module:".
    ProcScope main("MAIN", "job.cpp");
    main.setLine(28);
    ProcScope use("DBUSEAREA");
    // The flags are those of the quiet sharing violation; only OS code 2 instead of 32 makes this
    // a reported error.
    ErrorRecord r = recordOf(gen::kOpen, 1001, kCanDefault | kCanRetry, 2);
    r.FileName = "as.dbf";
    // The handler's own levels are not part of the report.
    ProcScope handler("DEFERROR", "errorsys.cpp");
    answer = run(r, &out);
  }
  ASSERT_EQ(calls_.size(), 1u);
  // The box text uses semicolons as line breaks, while the report on standard output has a blank
  // before the OS error and lists the whole chain.
  EXPECT_EQ(calls_[0].message, "Error DBFNTX/1001  Open error: as.dbf;(DOS Error 2);DBUSEAREA(0) in module: ");
  EXPECT_TRUE(calls_[0].choices.isNil());
  EXPECT_EQ(out,
            "\nError DBFNTX/1001  Open error: as.dbf (DOS Error 2)"
            "\n"
            "\nError at ...: DBUSEAREA(0) in Module: "
            "\nCalled from : MAIN(28) in Module: job.cpp"
            "\n");
  // The handler still returns, with false, and the quit is only requested; error level 1 is set on
  // the way.
  EXPECT_TRUE(answer.isLogical() && !answer.asLogical());
  EXPECT_EQ(ERRORLEVEL(), 1);
  EXPECT_TRUE(quitRequested());
  std::string log = test::readText("error.log");
  // rfind from position 0 finds a match only at the very start, so this checks that the log opens
  // with its star line.
  EXPECT_EQ(log.rfind(std::string(31, '*') + " Error log file " + std::string(32, '*') + "\r\n", 0), 0u);
  EXPECT_NE(log.find("MAIN                  :      28 in Module: job.cpp\r\n"), std::string::npos);
  EXPECT_EQ(log.find("DEFERROR"), std::string::npos);
}

TEST_F(DefError, OperandsJoinTheMessageAndNoOsCodeMeansNoOsText) {
  std::string out;
  ErrorRecord r = makeError("BASE", gen::kArgument, 1081, "+", kCanSubstitute,
                            Value::array({Value::text("a"), Value::integer(1)}));
  r.CanSubstitute = false;  // as a plain record, so the box is shown
  run(r, &out);
  ASSERT_EQ(calls_.size(), 1u);
  const std::string message =
      "Error BASE/1081  Argument error: + Arguments: ( [ 1] = Type: C Val: a [ 2] = Type: N Val:          1)";
  EXPECT_EQ(calls_[0].message, message + ";(0) in module: ");
  // Only the start of the output is compared; with an OS code, its text would stand right after
  // the message.
  EXPECT_EQ(out.rfind("\n" + message + "\n\nError at ...: (0) in Module: \n", 0), 0u);
}

}  // namespace
}  // namespace cnm
