// The owner of the fatal signals: the last words before the process ends,
// the course each signal had before, and no loop when that course hands
// the signal back. Each case runs in a child process of its own, which
// writes what happened into a pipe.
#include "platform/posix/fatal_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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

// What the system tells of a process (Linux's /proc/PID/status): its
// state letter and whether a signal is pending for it; false when the
// process is gone or the system tells nothing.
bool processState(pid_t pid, char* state, bool* pending) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) return false;
  *state = '?';
  *pending = false;
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key, value;
    fields >> key >> value;
    if (key == "State:") *state = value.empty() ? '?' : value[0];
    if ((key == "SigPnd:" || key == "ShdPnd:") && value.find_first_not_of('0') != std::string::npos) *pending = true;
  }
  return *state != '?';
}

// Waits (five seconds at most) until `pid` sleeps with no signal pending:
// blocked in its read, with any signal sent before taken. False when it
// ended or never did.
bool asleepWithNothingPending(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    char state;
    bool pending;
    if (!processState(pid, &state, &pending) || state == 'Z') return false;
    if (state == 'S' && !pending) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A quit signal that the handler lets go (ignored, or its course a handler
// that returns) comes while the process waits in a read: the read goes on
// and gets what comes later, instead of failing with EINTR.
TEST(FatalSignalsTest, AReadThatASignalLetGoInterruptsGoesOn) {
  char state;
  bool pending;
  if (!processState(::getpid(), &state, &pending)) GTEST_SKIP() << "the system does not tell a process's state";
  struct Case {
    void (*course)(int);
    const char* said;
  } cases[] = {
      {SIG_IGN, "read x;"},
      {customCourse, "course;read x;"},
  };
  for (const Case& c : cases) {
    int status[2], data[2];
    ASSERT_EQ(::pipe(status), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, data), 0);
    pid_t child = ::fork();
    if (child == 0) {
      ::close(status[0]);
      ::close(data[0]);
      g_pipe = status[1];
      setDisposition(SIGQUIT, c.course);
      takeFatalSignals();
      char got;
      say("ready;");
      ssize_t n = ::read(data[1], &got, 1);
      if (n == 1) {
        char text[] = "read ?;";
        text[5] = got;
        say(text);
      } else {
        say(n < 0 && errno == EINTR ? "EINTR;" : "failed;");
      }
      ::_exit(0);
    }
    ::close(status[1]);
    ::close(data[1]);
    std::string said;
    char buf[64];
    while (said.find("ready;") == std::string::npos) {
      ssize_t n = ::read(status[0], buf, sizeof buf);
      ASSERT_GT(n, 0);
      said.append(buf, static_cast<size_t>(n));
    }
    EXPECT_TRUE(asleepWithNothingPending(child)) << "not waiting in its read";
    ::kill(child, SIGQUIT);
    // Taken: the child is back in its read, or has left it.
    asleepWithNothingPending(child);
    ssize_t sent = ::send(data[0], "x", 1, MSG_NOSIGNAL);
    (void)sent;
    ssize_t n;
    while ((n = ::read(status[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
    int how = 0;
    ::waitpid(child, &how, 0);
    ::close(status[0]);
    ::close(data[0]);
    EXPECT_TRUE(WIFEXITED(how)) << said;
    EXPECT_EQ(said, std::string("ready;") + c.said);
  }
}

}  // namespace
}  // namespace cnm
