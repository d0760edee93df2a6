// The parts of system_needs.h that need the system's own headers.
#include "support/system_needs.h"

#ifndef _WIN32
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace cnm::test {

#ifndef _WIN32

bool cutFromOutside(const std::string& path, uint64_t length) {
  return exitCodeOfChild([&] { return ::truncate(path.c_str(), static_cast<off_t>(length)) == 0 ? 0 : 1; }) == 0;
}

#else

bool underWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

namespace {

// The Linux name of a file, as Wine knows it; empty when not under Wine.
std::string unixName(const std::string& path) {
  using UnixFileName = char*(CDECL*)(const wchar_t*);
  auto unixFileName = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  wchar_t wide[MAX_PATH], full[MAX_PATH];
  if (!unixFileName || !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) ||
      !GetFullPathNameW(wide, MAX_PATH, full, nullptr))
    return {};
  char* name = unixFileName(full);
  if (!name) return {};
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

bool hasLength(const std::string& path, uint64_t length) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
         (uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow) == length;
}

}  // namespace

bool cutFromOutside(const std::string& path, uint64_t length) {
  std::string name = unixName(path);
  if (name.empty() || name.find(' ') != std::string::npos) return false;  // one word on the command line
  std::string command = "/usr/bin/truncate -s " + std::to_string(length) + " " + name;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  // Wine gives no handle of a Linux process to wait for: the file tells
  // when the cut is made.
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  for (int wait = 0; wait < 3000; ++wait) {
    if (hasLength(path, length)) return true;
    Sleep(10);
  }
  return false;
}

#endif

}  // namespace cnm::test
