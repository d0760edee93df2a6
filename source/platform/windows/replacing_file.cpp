// Windows implementation of ReplacingFile.
#include "platform/replacing_file.h"

#include <windows.h>

namespace cnm {
namespace {

constexpr unsigned kNameAttempts = 100;

HANDLE toHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// The system's text for an error code, without its line end.
std::string systemReason(DWORD code) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
  if (n == 0) return "Windows error " + std::to_string(code);
  return std::string(text, n);
}

}  // namespace

bool ReplacingFile::create(const std::string& finalName, std::string* reason) {
  discard();
  // The attributes of a file replaced that say how to treat it (hidden,
  // system, not indexed) are the new file's too; a link gives none. A
  // read-only file would refuse the rename at the end: refused now.
  DWORD kept = FILE_ATTRIBUTE_NORMAL;
  DWORD attributes = GetFileAttributesA(finalName.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      *reason = systemReason(ERROR_DIRECTORY);
      return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      *reason = systemReason(ERROR_ACCESS_DENIED);
      return false;
    }
    DWORD carried = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (carried != 0 && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) kept = carried;
  }
  for (unsigned n = 0; n < kNameAttempts; ++n) {
    std::string name = temporaryNameBeside(finalName, GetCurrentProcessId(), n);
    // CREATE_NEW fails on any existing name, a link included: nothing is
    // ever opened that was there before.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, kept, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(h);
      finalName_ = finalName;
      temporaryName_ = name;
      return true;
    }
    DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      *reason = systemReason(code);
      return false;
    }
  }
  *reason = systemReason(ERROR_FILE_EXISTS);
  return false;
}

bool ReplacingFile::write(const void* data, size_t size, std::string* reason) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(toHandle(handle_), p, chunk, &written, nullptr)) {
      *reason = systemReason(GetLastError());
      return false;
    }
    if (written == 0) {  // nothing went out: no room left
      *reason = systemReason(ERROR_DISK_FULL);
      return false;
    }
    p += written;
    size -= written;
  }
  return true;
}

bool ReplacingFile::commit(std::string* reason) {
  HANDLE h = toHandle(handle_);
  handle_ = -1;
  bool ok = FlushFileBuffers(h) != 0;
  DWORD code = ok ? 0 : GetLastError();
  if (!CloseHandle(h) && ok) {
    ok = false;
    code = GetLastError();
  }
  if (ok && !MoveFileExA(temporaryName_.c_str(), finalName_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    code = GetLastError();
  }
  if (!ok) {
    *reason = systemReason(code);
    DeleteFileA(temporaryName_.c_str());
  }
  temporaryName_.clear();
  return ok;
}

void ReplacingFile::discard() {
  if (handle_ != -1) CloseHandle(toHandle(handle_));
  handle_ = -1;
  if (!temporaryName_.empty()) DeleteFileA(temporaryName_.c_str());
  temporaryName_.clear();
}

}  // namespace cnm
