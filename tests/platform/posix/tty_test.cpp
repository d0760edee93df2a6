// The terminal backend on a pseudo-terminal made by the test: raw mode and
// its restore, size, reads, the sequences written around the session.
#include "platform/posix/tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace cnm {
namespace {

class TtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slaveName_ = ptsname(master_);
    // A second descriptor on the terminal keeps it open and shows its mode.
    peer_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(peer_, 0);
    ASSERT_EQ(tcgetattr(peer_, &before_), 0);
    winsize ws{};
    ws.ws_row = 33;
    ws.ws_col = 101;
    ioctl(master_, TIOCSWINSZ, &ws);
    ASSERT_TRUE(tty::open(slaveName_.c_str()));
  }
  void TearDown() override {
    tty::close();
    ::close(peer_);
    ::close(master_);
  }

  // What the program wrote to the terminal so far.
  std::string drain() {
    std::string out;
    char buf[512];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  termios now() {
    termios t{};
    tcgetattr(peer_, &t);
    return t;
  }

  int master_ = -1, peer_ = -1;
  std::string slaveName_;
  termios before_{};
};

TEST_F(TtyTest, RawModeAndItsRestore) {
  ASSERT_TRUE(tty::enterRawMode(false));
  termios raw = now();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_NE(raw.c_oflag & OPOST, 0u);  // "\n" from others still starts a line
  tty::restore();
  tty::restore();  // a second time changes nothing
  termios after = now();
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before_.c_cc[VTIME]);
  EXPECT_FALSE(tty::inRawMode());
}

TEST_F(TtyTest, KeysArriveAsBytesIncludingCtrlCAndEnter) {
  ASSERT_TRUE(tty::enterRawMode(false));
  ASSERT_EQ(::write(master_, "a\x03\r", 3), 3);
  std::string got;
  char buf[16];
  for (int i = 0; i < 20 && got.size() < 3; ++i) {
    size_t n = tty::read(buf, sizeof buf, 50);
    got.append(buf, n);
  }
  EXPECT_EQ(got, "a\x03\r");
  EXPECT_EQ(tty::read(buf, sizeof buf, 0), 0u);  // nothing more: no wait
}

TEST_F(TtyTest, AHangUpIsNoticedAndReadsNoLongerWait) {
  ASSERT_TRUE(tty::enterRawMode(false));
  EXPECT_FALSE(tty::hungUp());
  ::close(master_);  // the terminal window goes away
  master_ = -1;
  char buf[8];
  EXPECT_EQ(tty::read(buf, sizeof buf, 1000), 0u);
  EXPECT_TRUE(tty::hungUp());
}

TEST_F(TtyTest, SizeComesFromTheTerminal) {
  int rows = 0, cols = 0;
  ASSERT_TRUE(tty::size(&rows, &cols));
  EXPECT_EQ(rows, 33);
  EXPECT_EQ(cols, 101);
}

TEST_F(TtyTest, MouseReportsAndLookAreSwitchedBackAtRestore) {
  EXPECT_EQ(drain(), "");
  ASSERT_TRUE(tty::enterRawMode(true));
  EXPECT_EQ(drain(), "\x1b[?1000h\x1b[?1006h");
  ASSERT_TRUE(tty::write("\x1b[0;97;41mX"));
  drain();
  tty::restore();
  EXPECT_EQ(drain(), std::string("\x1b[?1006l\x1b[?1000l") + "\x1b[0m\x1b[?25h\x1b[0 q");
  tty::restore();
  EXPECT_EQ(drain(), "");
}

TEST_F(TtyTest, TellsItsOwnTerminalFromOthers) {
  EXPECT_TRUE(tty::isThisTerminal(peer_));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(tty::isThisTerminal(fds[1]));
  EXPECT_FALSE(tty::isTerminal(fds[1]));
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TtyOpenTest, NoTerminalNoOpen) {
  EXPECT_FALSE(tty::open("/dev/null"));
  EXPECT_FALSE(tty::open("/nonexistent/tty"));
  EXPECT_FALSE(tty::isOpen());
  tty::restore();  // harmless without a terminal
}

// Run in a child with a session of its own whose controlling terminal is a
// fresh pseudo-terminal: the foreground process group takes the terminal, a
// job in another process group (started with "&" from an interactive shell)
// does not, as using it would stop that job. Exit code 0 when both hold.
int foregroundAndBackgroundOpen(const std::string& slave) {
  if (setsid() < 0) return 10;
  int fd = ::open(slave.c_str(), O_RDWR);
  if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) return 11;
  bool foreground = tty::open("/dev/tty");
  tty::close();
  if (!foreground) return 12;
  pid_t job = fork();
  if (job == 0) {
    if (setpgid(0, 0) != 0) _exit(13);
    _exit(tty::open("/dev/tty") ? 14 : 0);
  }
  int status = 0;
  if (job < 0 || waitpid(job, &status, 0) != job) return 15;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 16;
}

TEST(TtyOpenTest, ABackgroundJobTakesNoTerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(foregroundAndBackgroundOpen(slave));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "14: the background job took the terminal";
}

TEST(TtyLocaleTest, Utf8IsReadFromTheFirstLocaleVariableSet) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "pl_PL.UTF-8", true}, {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "C", false},          {"C", nullptr, "pl_PL.UTF-8", false},
      {nullptr, "C.UTF-8", "C", true},          {"", "", "", false},
      {nullptr, nullptr, nullptr, false},       {nullptr, nullptr, "pl_PL.ISO-8859-2", false},
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const Case& c : cases) {
    const char* values[] = {c.all, c.ctype, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    EXPECT_EQ(tty::localeIsUtf8(), c.utf8) << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}

}  // namespace
}  // namespace cnm
