// Windows implementation of wouldReplace: names made full and long
// (GetFullPathNameA, GetLongPathNameA), files told by volume serial number
// and file index (GetFileInformationByHandle).
#include "platform/file_identity.h"

#include <windows.h>

#include <optional>

namespace cnm {
namespace {

struct Identity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
  bool operator==(const Identity&) const = default;
};

// The file or folder at `name`; a link as the last component taken as
// itself unless `followLast`. Only its attributes are asked for, which no
// share mode denies: a file another program holds is told too.
std::optional<Identity> identityOf(const std::string& name, bool followLast) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLast ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!known) return std::nullopt;
  return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// What one of the A calls that fill a buffer gives: the text, or empty.
template <typename Call>
std::string filled(Call call) {
  DWORD n = call(nullptr, 0);
  if (n == 0) return {};
  std::string text(n, '\0');
  n = call(text.data(), static_cast<DWORD>(text.size()));
  if (n == 0 || n >= text.size()) return {};
  text.resize(n);
  return text;
}

// One place in a folder: the folder (links followed), the name in it, and
// the full name of what is there.
struct Entry {
  Identity folder;
  std::string name;
  std::string path;
};

// The entry `name` names: made full, its short names made long where the
// file is there; a stream taken as its file, trailing dots and spaces
// dropped. None when its folder is not there, or its last component is no
// name of its own.
std::optional<Entry> entryOf(const std::string& name) {
  std::string full = filled([&](char* buf, DWORD size) { return GetFullPathNameA(name.c_str(), size, buf, nullptr); });
  if (full.empty()) return std::nullopt;
  std::string longer = filled([&](char* buf, DWORD size) { return GetLongPathNameA(full.c_str(), buf, size); });
  if (!longer.empty()) full = longer;
  size_t cut = full.find_last_of("\\/");
  if (cut == std::string::npos) return std::nullopt;
  std::string folder = full.substr(0, cut + 1);
  std::string last = full.substr(cut + 1);
  last = last.substr(0, last.find(':'));
  while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
  if (last.empty()) return std::nullopt;
  std::optional<Identity> folderIdentity = identityOf(folder, true);
  if (!folderIdentity) return std::nullopt;
  return Entry{*folderIdentity, last, folder + last};
}

}  // namespace

bool wouldReplace(const std::string& target, const std::string& file) {
  std::optional<Entry> replaced = entryOf(target);
  std::optional<Entry> entry = entryOf(file);
  if (!replaced || !entry) return false;
  if (entry->folder == replaced->folder && sameNameWithoutCase(entry->name, replaced->name)) return true;
  std::optional<Identity> held = identityOf(replaced->path, false);
  if (!held) return false;
  for (bool followLast : {false, true}) {
    std::optional<Identity> its = identityOf(entry->path, followLast);
    if (its && *its == *held) return true;
  }
  return false;
}

}  // namespace cnm
