// POSIX implementation of the file layer.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cnm {
namespace {

// Whether the directory part of `name` exists; tells "path not found" from
// "file not found" the way the error records need it.
bool parentExists(const std::string& name) {
  size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::string dir = slash == 0 ? "/" : name.substr(0, slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int osCodeForOpen(const std::string& name, int err) {
  if (err == ENOENT && !parentExists(name)) return kOsPathNotFound;
  if (err == ENOTDIR) return kOsPathNotFound;
  return osCodeFromErrno(err);
}

// Takes the whole-file lock that stands for the sharing mode: a write lock
// (exclusive) or a read lock (shared). A write lock needs a descriptor open
// for writing.
bool lockWholeFile(int fd, short type) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Opens `name` with `flags` as a regular file only. O_NONBLOCK keeps a FIFO
// from blocking the open; it is cleared again once the file is known to be
// regular. Gives the descriptor, or -1 with *osCode set.
int openRegular(const std::string& name, int flags, int* osCode) {
  int fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    *osCode = osCodeForOpen(name, errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *osCode = kOsNotRegularFile;
    return -1;
  }
  // The status flags are the ones given (F_SETFL ignores the access mode
  // and the creation flags among them): no F_GETFL needed.
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int osCodeFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return kOsFileNotFound;
    case ENOTDIR: return kOsPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kOsAccessDenied;
    case EAGAIN: return kOsSharingViolation;
    case EISDIR: return kOsNotRegularFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kOsDiskFull;
    case EEXIST: return 80;        // file exists
    case ENAMETOOLONG: return 206;  // file name too long
    case EMFILE:
    case ENFILE: return 4;          // too many open files
    case EIO: return 29;            // write fault
    default: return err;
  }
}

void File::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing the descriptor drops its lock
  handle_ = -1;
}

bool File::open(const std::string& name, bool readOnly, Share share, int* osCode) {
  close();
  *osCode = 0;
  int fd = openRegular(name, readOnly ? O_RDONLY : O_RDWR, osCode);
  if (fd < 0) return false;
  bool locked;
  if (share == Share::kShared) {
    locked = lockWholeFile(fd, F_RDLCK);
  } else if (!readOnly) {
    locked = lockWholeFile(fd, F_WRLCK);
  } else {
    // A write lock needs a writable descriptor; the lock belongs to that
    // descriptor, so it is the one kept. Without write access a read lock
    // at least keeps writers out.
    int unused = 0;
    int rw = openRegular(name, O_RDWR, &unused);
    if (rw >= 0) {
      ::close(fd);
      fd = rw;
      locked = lockWholeFile(fd, F_WRLCK);
    } else {
      locked = lockWholeFile(fd, F_RDLCK);
    }
  }
  if (!locked) {
    int err = errno;
    ::close(fd);
    *osCode = (err == EAGAIN || err == EACCES) ? kOsSharingViolation : osCodeFromErrno(err);
    return false;
  }
  handle_ = fd;
  name_ = name;
  return true;
}

bool File::create(const std::string& name, int* osCode) {
  close();
  *osCode = 0;
  int fd = openRegular(name, O_RDWR | O_CREAT, osCode);
  if (fd < 0) return false;
  // The lock comes before the cut: a file another open holds is never emptied.
  if (!lockWholeFile(fd, F_WRLCK)) {
    ::close(fd);
    *osCode = kOsSharingViolation;
    return false;
  }
  if (::ftruncate(fd, 0) != 0) {
    *osCode = osCodeFromErrno(errno);
    ::close(fd);
    return false;
  }
  handle_ = fd;
  name_ = name;
  return true;
}

bool File::readAt(uint64_t offset, void* buf, size_t n, size_t* got, int* osCode) const {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(static_cast<int>(handle_), p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (osCode) *osCode = osCodeFromErrno(errno);
      *got = done;
      return false;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  *got = done;
  return true;
}

bool File::writeAt(uint64_t offset, const void* buf, size_t n, int* osCode, size_t* written) {
  size_t done = 0;
  const char* p = static_cast<const char*>(buf);
  bool ok = true;
  while (done < n) {
    ssize_t r = ::pwrite(static_cast<int>(handle_), p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (osCode) *osCode = r < 0 ? osCodeFromErrno(errno) : kOsDiskFull;
      ok = false;
      break;
    }
    done += static_cast<size_t>(r);
  }
  if (written) *written = done;
  return ok;
}

bool File::size(uint64_t* out) const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return false;
  *out = static_cast<uint64_t>(st.st_size);
  return true;
}

bool File::truncate(uint64_t length, int* osCode) {
  if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(length)) == 0) return true;
  if (osCode) *osCode = osCodeFromErrno(errno);
  return false;
}

bool File::sync() { return ::fsync(static_cast<int>(handle_)) == 0; }

// The one loop that writes a text whole, again after a signal interrupts
// it (the terminal's writes use it too). It calls nothing but write(), so
// it is safe in a signal handler.
bool writeToDescriptor(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool fileExists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

bool removeFile(const std::string& name, int* osCode) {
  *osCode = 0;
  File f;
  if (!f.open(name, false, Share::kExclusive, osCode)) {
    // A file we may not open for writing may still be removable; only a
    // lock held by another open forbids it.
    if (*osCode == kOsSharingViolation || *osCode == kOsFileNotFound || *osCode == kOsPathNotFound) return false;
  }
  // Unlinking while holding the lock: no other open can take the file in between.
  if (::unlink(name.c_str()) != 0) {
    *osCode = osCodeForOpen(name, errno);
    return false;
  }
  *osCode = 0;
  return true;
}

bool File::createTemp(File* file, int* osCode) {
  file->close();
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = (dir && *dir) ? dir : "/tmp";
  if (pattern.back() != '/') pattern += '/';
  pattern += "cnmXXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    *osCode = osCodeFromErrno(errno);
    return false;
  }
  lockWholeFile(fd, F_WRLCK);
  file->handle_ = fd;
  file->name_ = pattern;
  *osCode = 0;
  return true;
}

}  // namespace cnm
