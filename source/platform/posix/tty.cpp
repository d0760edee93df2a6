#include "platform/posix/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"

namespace cnm::tty {
namespace {

// Everything restore() touches is plain data set before it can run, so the
// restore is safe inside a signal handler.
int g_fd = -1;
termios g_saved{};
bool g_haveSaved = false;
volatile sig_atomic_t g_raw = 0;     // the mode differs from g_saved
volatile sig_atomic_t g_wrote = 0;   // colours or cursor may have changed
volatile sig_atomic_t g_mouse = 0;   // mouse reports are on
bool g_atexitDone = false;
bool g_hungUp = false;

constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";
constexpr char kResetLook[] = "\x1b[0m\x1b[?25h\x1b[0 q";

// writeToDescriptor calls nothing but write(), so this is safe in a signal
// handler too.
void writeRaw(const char* p, size_t n) {
  if (g_fd >= 0) writeToDescriptor(g_fd, std::string_view(p, n));
}

void restoreAtExit() { restore(); }

}  // namespace

bool open(const char* path) {
  if (g_fd >= 0) return true;
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!isatty(fd) || tcgetattr(fd, &g_saved) != 0) {
    ::close(fd);
    return false;
  }
  // A job started in the background of an interactive shell (or by a
  // wrapper that gives it a process group of its own) may not use the
  // terminal: its first mode change or read would stop it until someone
  // brings it to the foreground. Such a run is an unattended one.
  pid_t foreground = tcgetpgrp(fd);
  if (foreground > 0 && foreground != getpgrp()) {
    ::close(fd);
    return false;
  }
  g_fd = fd;
  g_haveSaved = true;
  g_hungUp = false;
  g_raw = 0;
  g_wrote = 0;
  g_mouse = 0;
  if (!g_atexitDone) {
    g_atexitDone = true;
    std::atexit(restoreAtExit);
  }
  return true;
}

bool isOpen() { return g_fd >= 0; }

void close() {
  if (g_fd < 0) return;
  restore();
  ::close(g_fd);
  g_fd = -1;
  g_haveSaved = false;
}

bool size(int* rows, int* cols) {
  winsize ws{};
  if (g_fd < 0 || ioctl(g_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *cols = ws.ws_col;
  return true;
}

bool enterRawMode(bool mouse) {
  if (g_fd < 0 || !g_haveSaved) return false;
  termios raw = g_saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
  raw.c_cc[VMIN] = 0;   // read() gives what is there ...
  raw.c_cc[VTIME] = 0;  // ... at once; waits are done with poll()
  // TCSANOW, not TCSAFLUSH: keys typed before the start stay in the queue.
  g_raw = 1;
  if (tcsetattr(g_fd, TCSANOW, &raw) != 0) {
    g_raw = 0;
    return false;
  }
  if (mouse) {
    g_mouse = 1;
    write(std::string_view(kMouseOn, sizeof kMouseOn - 1));
  }
  return true;
}

bool inRawMode() { return g_raw != 0; }

void restore() {
  if (g_fd < 0) return;
  if (g_mouse) {
    g_mouse = 0;
    writeRaw(kMouseOff, sizeof kMouseOff - 1);
  }
  if (g_wrote) {
    g_wrote = 0;
    writeRaw(kResetLook, sizeof kResetLook - 1);
  }
  if (g_raw && g_haveSaved) {
    g_raw = 0;
    tcsetattr(g_fd, TCSANOW, &g_saved);
  }
}

bool write(std::string_view bytes) {
  if (g_fd < 0) return false;
  g_wrote = 1;
  return writeToDescriptor(g_fd, bytes);
}

size_t read(char* buf, size_t n, int timeoutMs) {
  if (g_fd < 0 || n == 0) return 0;
  pollfd p{g_fd, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) g_hungUp = true;
  if (ready <= 0 || !(p.revents & POLLIN)) return 0;
  ssize_t got = ::read(g_fd, buf, n);
  if (got < 0 && errno == EIO) g_hungUp = true;
  return got > 0 ? static_cast<size_t>(got) : 0;
}

bool hungUp() { return g_hungUp; }

bool isThisTerminal(int fd) {
  if (g_fd < 0 || !isatty(fd)) return false;
  struct stat a{}, b{};
  if (fstat(fd, &a) != 0 || fstat(g_fd, &b) != 0) return false;
  return a.st_rdev == b.st_rdev;
}

bool isTerminal(int fd) { return isatty(fd) != 0; }

bool localeIsUtf8() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* name : names) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string_view s(v);
    for (size_t i = 0; i + 4 <= s.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(s[i])) != 'u') continue;
      if (std::tolower(static_cast<unsigned char>(s[i + 1])) != 't') continue;
      if (std::tolower(static_cast<unsigned char>(s[i + 2])) != 'f') continue;
      size_t j = i + 3;
      if (s[j] == '-' && j + 1 < s.size()) ++j;
      if (s[j] == '8') return true;
    }
    return false;
  }
  return false;
}

}  // namespace cnm::tty
