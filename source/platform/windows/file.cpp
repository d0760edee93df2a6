// Windows implementation of the file layer: the sharing rules are the
// system's own share modes, and the OS codes are GetLastError's.
#include "platform/file.h"

#include <windows.h>

namespace cnm {
namespace {

HANDLE toHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t fromHandle(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

// Only files on disk are tables: a device name (CON, NUL, a pipe) opens,
// but is refused here the way the POSIX layer refuses what is not a
// regular file.
bool isDiskFile(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

bool isDirectory(const std::string& name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The handle CreateFileA gave for `name`, if it is a disk file; otherwise
// INVALID_HANDLE_VALUE with *osCode set (and a handle to anything else
// closed again). CreateFileA refuses a directory as access denied, which
// the table driver would take for a file another program holds: it is
// told as not a regular file, as on POSIX systems.
HANDLE checkedHandle(HANDLE h, const std::string& name, int* osCode) {
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    *osCode = err == ERROR_ACCESS_DENIED && isDirectory(name) ? kOsNotRegularFile : static_cast<int>(err);
    return h;
  }
  if (!isDiskFile(h)) {
    CloseHandle(h);
    *osCode = kOsNotRegularFile;
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// The 64-bit offset of a positioned read or write.
OVERLAPPED at(uint64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

constexpr DWORD kChunk = 1u << 30;  // one call moves at most this much

HANDLE standardHandle(int fd) {
  if (fd == kStandardOutput) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (fd == kStandardError) return GetStdHandle(STD_ERROR_HANDLE);
  return toHandle(fd);  // a handle number given with //STDERR
}

}  // namespace

int osCodeFromErrno(int err) { return err; }

void File::close() {
  if (handle_ != -1) CloseHandle(toHandle(handle_));
  handle_ = -1;
}

bool File::open(const std::string& name, bool readOnly, Share share, int* osCode) {
  close();
  *osCode = 0;
  DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // Exclusive: deny all other opens; shared: deny none.
  DWORD shareMode = share == Share::kShared ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
  HANDLE h = checkedHandle(
      CreateFileA(name.c_str(), access, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr), name,
      osCode);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = fromHandle(h);
  name_ = name;
  return true;
}

bool File::create(const std::string& name, int* osCode) {
  close();
  *osCode = 0;
  // CREATE_ALWAYS empties an existing file only when no other open holds
  // it; otherwise the call fails with a sharing violation and the file
  // keeps its bytes.
  HANDLE h = checkedHandle(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_ARCHIVE, nullptr),
                           name, osCode);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = fromHandle(h);
  name_ = name;
  return true;
}

bool File::readAt(uint64_t offset, void* buf, size_t n, size_t* got, int* osCode) const {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    DWORD want = n - done > kChunk ? kChunk : static_cast<DWORD>(n - done);
    DWORD read = 0;
    OVERLAPPED ov = at(offset + done);
    if (!ReadFile(toHandle(handle_), p + done, want, &read, &ov)) {
      DWORD err = GetLastError();
      if (err == ERROR_HANDLE_EOF) break;  // at or past the end: a short read
      if (osCode) *osCode = static_cast<int>(err);
      *got = done;
      return false;
    }
    if (read == 0) break;
    done += read;
  }
  *got = done;
  return true;
}

bool File::writeAt(uint64_t offset, const void* buf, size_t n, int* osCode, size_t* written) {
  size_t done = 0;
  const char* p = static_cast<const char*>(buf);
  bool ok = true;
  while (done < n) {
    DWORD want = n - done > kChunk ? kChunk : static_cast<DWORD>(n - done);
    DWORD wrote = 0;
    OVERLAPPED ov = at(offset + done);
    if (!WriteFile(toHandle(handle_), p + done, want, &wrote, &ov) || wrote == 0) {
      DWORD err = GetLastError();
      if (osCode) *osCode = err != 0 ? static_cast<int>(err) : kOsDiskFull;
      ok = false;
      break;
    }
    done += wrote;
  }
  if (written) *written = done;
  return ok;
}

bool File::size(uint64_t* out) const {
  LARGE_INTEGER li;
  if (!GetFileSizeEx(toHandle(handle_), &li)) return false;
  *out = static_cast<uint64_t>(li.QuadPart);
  return true;
}

bool File::truncate(uint64_t length, int* osCode) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(length);
  if (SetFilePointerEx(toHandle(handle_), li, nullptr, FILE_BEGIN) && SetEndOfFile(toHandle(handle_))) return true;
  if (osCode) *osCode = static_cast<int>(GetLastError());
  return false;
}

bool File::sync() { return FlushFileBuffers(toHandle(handle_)) != 0; }

bool File::createTemp(File* file, int* osCode) {
  file->close();
  char dir[MAX_PATH + 1];
  DWORD len = GetTempPathA(sizeof dir, dir);
  if (len == 0 || len > MAX_PATH) {
    *osCode = static_cast<int>(GetLastError());
    return false;
  }
  // GetTempFileNameA makes the name unique by creating the file (empty).
  char name[MAX_PATH + 1];
  if (GetTempFileNameA(dir, "cnm", 0, name) == 0) {
    *osCode = static_cast<int>(GetLastError());
    return false;
  }
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *osCode = static_cast<int>(GetLastError());
    DeleteFileA(name);
    return false;
  }
  file->handle_ = fromHandle(h);
  file->name_ = name;
  *osCode = 0;
  return true;
}

bool writeToDescriptor(int fd, std::string_view text) {
  HANDLE h = standardHandle(fd);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  while (!text.empty()) {
    DWORD want = text.size() > kChunk ? kChunk : static_cast<DWORD>(text.size());
    DWORD wrote = 0;
    if (!WriteFile(h, text.data(), want, &wrote, nullptr) || wrote == 0) return false;
    text.remove_prefix(wrote);
  }
  return true;
}

bool fileExists(const std::string& name) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(name.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

bool removeFile(const std::string& name, int* osCode) {
  // A file another open holds without sharing deletion is not deleted:
  // the call fails with a sharing violation.
  if (DeleteFileA(name.c_str())) {
    *osCode = 0;
    return true;
  }
  *osCode = static_cast<int>(GetLastError());
  return false;
}

}  // namespace cnm
