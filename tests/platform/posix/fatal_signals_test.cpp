// The owner of the fatal signals: the last words before the process ends,
// the course each signal had before, and no loop when that course hands
// the signal back. Each case runs in a child process of its own, which
// writes what happened into a pipe.
#include "platform/posix/fatal_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace cnm {
namespace {

int g_pipe = -1;  // the child's end of the pipe

void say(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  ssize_t ignored = ::write(g_pipe, text, n);
  (void)ignored;
}

void lastWords() { say("words;"); }
void customCourse(int) { say("course;"); }
void courseThatRaisesAgain(int sig) {
  say("again;");
  raise(sig);
}

struct Ending {
  int status = 0;
  std::string said;
};

// Runs `body` in a child with the pipe as g_pipe; gives how it ended and
// what it said.
template <typename Body>
Ending howItEnds(Body body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    g_pipe = fds[1];
    body();
    say("went on;");
    ::_exit(0);
  }
  ::close(fds[1]);
  Ending e;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) e.said.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(child, &e.status, 0);
  return e;
}

void setDisposition(int sig, void (*handler)(int)) {
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sigaction(sig, &sa, nullptr);
}

TEST(FatalSignalsTest, TheLastWordsComeBeforeTheProcessEndsByTheSignal) {
  for (int sig : {SIGQUIT, SIGABRT, SIGFPE, SIGSEGV, SIGBUS, SIGILL}) {
    Ending e = howItEnds([sig] {
      setDisposition(sig, SIG_DFL);
      takeFatalSignals();
      setLastWords(lastWords);
      raise(sig);
    });
    ASSERT_TRUE(WIFSIGNALED(e.status)) << sig << ": " << e.said;
    EXPECT_EQ(WTERMSIG(e.status), sig);
    EXPECT_EQ(e.said, "words;") << sig;
  }
}

// No last words once they were withdrawn (the console closed).
TEST(FatalSignalsTest, WithdrawnLastWordsAreNotSaid) {
  Ending e = howItEnds([] {
    setDisposition(SIGQUIT, SIG_DFL);
    takeFatalSignals();
    setLastWords(lastWords);
    setLastWords(nullptr);
    raise(SIGQUIT);
  });
  ASSERT_TRUE(WIFSIGNALED(e.status));
  EXPECT_EQ(WTERMSIG(e.status), SIGQUIT);
  EXPECT_EQ(e.said, "");
}

// A quit signal the starter ignored (a background job of a shell) stays
// ignored, without last words.
TEST(FatalSignalsTest, ASignalSentFromOutsideThatWasIgnoredStaysIgnored) {
  Ending e = howItEnds([] {
    setDisposition(SIGQUIT, SIG_IGN);
    takeFatalSignals();
    setLastWords(lastWords);
    raise(SIGQUIT);
  });
  ASSERT_TRUE(WIFEXITED(e.status));
  EXPECT_EQ(e.said, "went on;");
}

// A handler in place before the owner (or set after it and taken back) is
// the signal's course after the last words; one that hands the signal back
// to the owner ends the process by the signal instead of looping.
TEST(FatalSignalsTest, TheCourseBeforeIsTakenAndCannotLoop) {
  Ending kept = howItEnds([] {
    setDisposition(SIGQUIT, customCourse);
    takeFatalSignals();
    setLastWords(lastWords);
    raise(SIGQUIT);
  });
  ASSERT_TRUE(WIFEXITED(kept.status));
  EXPECT_EQ(kept.said, "words;course;went on;");

  Ending takenBack = howItEnds([] {
    takeFatalSignals();
    setDisposition(SIGQUIT, courseThatRaisesAgain);  // someone else's handler
    takeFatalSignals();                              // taken back: theirs is the course
    setLastWords(lastWords);
    raise(SIGQUIT);
  });
  ASSERT_TRUE(WIFSIGNALED(takenBack.status)) << takenBack.said;
  EXPECT_EQ(WTERMSIG(takenBack.status), SIGQUIT);
  EXPECT_EQ(takenBack.said, "words;again;");
}

}  // namespace
}  // namespace cnm
