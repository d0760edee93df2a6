// POSIX implementation of ReplacingFile.
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/file.h"

namespace cnm {
namespace {

// Each attempt passes another number for the name; only a name already taken leads to the next
// attempt.
constexpr unsigned kNameAttempts = 100;

std::string systemReason(int err) { return std::strerror(err); }

}  // namespace

bool ReplacingFile::create(const std::string& finalName, std::string* reason) {
  discard();
  // The permission bits of a file replaced (only rwx: a set-group-ID bit
  // without group execution asks for mandatory locks on some systems).
  std::optional<mode_t> keptMode;
  struct stat st;
  // lstat looks at a link itself, as the rename in commit() replaces the link and not its target.
  // A failure here is passed over: the file may simply not exist yet.
  if (::lstat(finalName.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      *reason = systemReason(EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      *reason = "not a regular file";
      return false;
    }
    if (S_ISREG(st.st_mode)) keptMode = st.st_mode & 0777;
  }
  for (unsigned n = 0; n < kNameAttempts; ++n) {
    std::string name = temporaryNameBeside(finalName, static_cast<unsigned long>(::getpid()), n);
    // O_EXCL makes the open fail on an existing name, so no other file is written over.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // The mode given to open is cut by the umask, so the kept bits are set explicitly: 0664 under
    // umask 022 would otherwise become 0644.
    if (fd >= 0 && keptMode && ::fchmod(fd, *keptMode) != 0) {
      // Saved first, as close and unlink may change errno.
      int err = errno;
      ::close(fd);
      ::unlink(name.c_str());
      *reason = systemReason(err);
      return false;
    }
    if (fd >= 0) {
      handle_ = fd;
      finalName_ = finalName;
      temporaryName_ = name;
      return true;
    }
    if (errno != EEXIST) {
      *reason = systemReason(errno);
      return false;
    }
  }
  *reason = systemReason(EEXIST);
  return false;
}

bool ReplacingFile::write(const void* data, size_t size, std::string* reason) {
  // Cleared so that a failure which sets no errno is not reported with an old one.
  errno = 0;
  if (writeToDescriptor(static_cast<int>(handle_), std::string_view(static_cast<const char*>(data), size))) return true;
  *reason = systemReason(errno != 0 ? errno : ENOSPC);  // a write that took nothing: no room left
  return false;
}

// Needs a successful create() before it. The data is synced before the rename, so the final name
// does not pass to contents still unwritten; the first error is the one reported.
bool ReplacingFile::commit(std::string* reason) {
  int fd = static_cast<int>(handle_);
  // Given up before the close, so that a later discard() does not close the descriptor again.
  handle_ = -1;
  bool ok = ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temporaryName_.c_str(), finalName_.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    *reason = systemReason(err);
    ::unlink(temporaryName_.c_str());
  }
  // With the name cleared, a later discard() has nothing to remove.
  temporaryName_.clear();
  return ok;
}

void ReplacingFile::discard() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (!temporaryName_.empty()) ::unlink(temporaryName_.c_str());
  temporaryName_.clear();
}

}  // namespace cnm
