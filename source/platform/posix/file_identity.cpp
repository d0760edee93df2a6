// POSIX implementation of wouldReplace: files told by device and inode
// (lstat(2), stat(2)), links of a file followed with readlink(2).
#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace cnm {
namespace {

// The most links followed from one name, as the system's own limit.
constexpr int kMostLinks = 40;

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

// The file at `name`; the last component not followed when it is a link.
std::optional<Identity> heldAt(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// One place in a folder: the folder (links followed) and a name in it.
struct Entry {
  Identity folder;
  std::string name;
};

// `name` up to and with its last '/'; empty when it has none.
std::string folderPart(const std::string& name) {
  size_t cut = name.find_last_of('/');
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// The entry `name` names; none when its folder is not there, or when its
// last component is no name of its own ("", "." or "..", a folder).
std::optional<Entry> entryOf(const std::string& name) {
  std::string folder = folderPart(name);
  std::string last = name.substr(folder.size());
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  struct stat st;
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return std::nullopt;
  return Entry{Identity{st.st_dev, st.st_ino}, last};
}

// `name` and, when it is a link, every name on the way to where its links
// end: each link's text read in turn, taken from the link's own folder when
// it is relative. A dangling link ends at the name it points to, where an
// open that creates would make the file.
std::vector<std::string> namesOnTheWay(std::string name) {
  std::vector<std::string> names{name};
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::vector<char> text(static_cast<size_t>(st.st_size) + 256);
    ssize_t n = ::readlink(name.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size()) break;  // gone, or grown since
    std::string target(text.data(), static_cast<size_t>(n));
    name = target[0] == '/' ? target : folderPart(name) + target;
    names.push_back(name);
  }
  return names;
}

}  // namespace

bool wouldReplace(const std::string& target, const std::string& file) {
  std::optional<Entry> replaced = entryOf(target);
  if (!replaced) return false;
  std::optional<Identity> held = heldAt(target);
  for (const std::string& name : namesOnTheWay(file)) {
    std::optional<Entry> entry = entryOf(name);
    if (entry && entry->folder == replaced->folder && sameNameWithoutCase(entry->name, replaced->name)) return true;
    std::optional<Identity> its = heldAt(name);
    if (held && its && *held == *its) return true;
  }
  return false;
}

}  // namespace cnm
