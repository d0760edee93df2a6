// The system's temporary folder, moved for a test: where the engine's
// temporary files go (File::createTemp) is $TMPDIR on POSIX systems and the
// folder GetTempPathA gives on Windows, which follows %TMP%.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace cnm::test {

#ifndef _WIN32
constexpr const char* kTemporaryFolderVariable = "TMPDIR";
#else
constexpr const char* kTemporaryFolderVariable = "TMP";
#endif

// The variable's value, or nullopt when it is not set.
inline std::optional<std::string> temporaryFolderSetting() {
  const char* value = ::getenv(kTemporaryFolderVariable);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Sets the variable (nullopt: removes it). On Windows, _putenv changes the
// process environment that GetTempPathA reads, too.
inline void setTemporaryFolder(const std::optional<std::string>& path) {
#ifndef _WIN32
  if (path) ::setenv(kTemporaryFolderVariable, path->c_str(), 1);
  else ::unsetenv(kTemporaryFolderVariable);
#else
  ::_putenv((std::string(kTemporaryFolderVariable) + "=" + path.value_or("")).c_str());
#endif
}

// Sets the temporary folder to `path` for the object's lifetime.
class TemporaryFolderAt {
 public:
  explicit TemporaryFolderAt(const std::string& path) : saved_(temporaryFolderSetting()) { setTemporaryFolder(path); }
  ~TemporaryFolderAt() { setTemporaryFolder(saved_); }
  TemporaryFolderAt(const TemporaryFolderAt&) = delete;
  TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace cnm::test
