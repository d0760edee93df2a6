// What the fuzz targets of the table engine share: the read path chosen
// from the environment, a scratch directory (in memory where the system
// has one) whose files are removed when the process ends, a fresh frame
// whose failure handler gives every failure up, the set-up before the
// first input, and the split of an input into the files it stands for.
//
// The same target functions run under the fuzzer (libfuzzer_main.cpp) and
// in the unit test that replays the regression inputs
// (fuzz_regression_test.cpp): both choose the read path the same way.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "frame/launch.h"
#include "frame/settings.h"
#include "platform/file_view.h"
#include "rdd/dbcmd.h"
#include "rdd/workarea.h"

namespace cnm::fuzz {

// The environment variable that chooses the read path: "off" turns file
// views off for the whole process (the buffered path of shared opens and
// of the Windows build), anything else leaves them on.
inline constexpr const char* kReadPathVariable = "CNM_FILE_VIEWS";

// Chooses the read path from the environment; called before the first
// file is opened. Gives "buffered" or "mapped", for the log.
inline const char* chooseReadPath() {
  const char* setting = std::getenv(kReadPathVariable);
  bool buffered = setting && std::string_view(setting) == "off";
  allowFileViews(!buffered);
  return buffered ? "buffered" : "mapped";
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::setvbuf(f, nullptr, _IONBF, 0);  // one write, without a buffer to allocate and size
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  writeFile(path, bytes.data(), bytes.size());
}

inline void writeFile(const std::string& path, std::string_view bytes) {
  writeFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

inline void removeFile(const std::string& path) { std::remove(path.c_str()); }

// The start of a scratch directory's name; the process id follows.
inline constexpr std::string_view kScratchPrefix = "cnm-fuzz-";

// The directories of earlier runs that ended without removing theirs (a
// kill, a crash): named after a process that is gone.
inline void removeDirsOfEndedRuns(const std::filesystem::path& base) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(kScratchPrefix, 0) != 0) continue;
    long pid = std::strtol(name.c_str() + kScratchPrefix.size(), nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

// A fresh directory, removed with all it holds when the process ends. It
// lies in $CNM_FUZZ_DIR if set, else in /dev/shm where that exists (the
// files of every input are written and read in memory), else in the
// system's temporary folder; its name holds the process id, so that the
// next run removes it if this one is killed. The path is absolute: the
// fuzzer reads and writes its corpus relative to the directory it started in.
inline std::string scratchDir() {
  namespace fs = std::filesystem;
  static std::string dir;
  if (!dir.empty()) return dir;
  std::error_code ec;
  const char* chosen = std::getenv("CNM_FUZZ_DIR");
  fs::path base = chosen && *chosen                    ? fs::path(chosen)
                  : fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                       : fs::temp_directory_path(ec);
  removeDirsOfEndedRuns(base);
  std::random_device random;
  std::string prefix = std::string(kScratchPrefix) + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100 && dir.empty(); ++attempt) {
    fs::path candidate = fs::absolute(base, ec) / (prefix + std::to_string(random()));
    if (fs::create_directory(candidate, ec)) dir = candidate.string();
  }
  if (dir.empty()) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  });
  return dir;
}

// The failures given up since the process started.
inline size_t g_failures = 0;
inline size_t failures() { return g_failures; }

// Gives a failure up: false where a default is allowed, else a break.
inline Value giveUp(ErrorRecord& r) {
  ++g_failures;
  clearActionRequest();
  if (!r.CanDefault) requestBreak();
  return Value::logical(false);
}

// A fresh frame for one input: no variables, default settings without
// forced writes to disk, every failure given up, and `defaultDirectory`
// where tables named without a directory are looked for and made.
inline void freshFrame(const std::string& defaultDirectory = {}) {
  resetFrameForTests();
  settings().CommitToDisk = false;
  settings().Default = defaultDirectory;
  ERRORBLOCK(FailureHandler(giveUp));
}

// What a target does before its first input: the scratch directory, and
// `driver` (registered by `initialise`) the default. Gives the directory.
inline std::string setUpTarget(bool (*initialise)(), const char* driver) {
  std::string dir = scratchDir();
  initialise();
  internal::RDDSETDEFAULT(Value::text(driver));
  return dir;
}

// Runs one operation of the operation layer, then forgets a break the
// handler asked for, so that the next one runs too. Gives whether it ran
// without a failure.
template <typename F>
bool step(F operation) {
  size_t before = failures();
  operation();
  clearActionRequest();
  return failures() == before;
}

// The mark that separates the files of one input: a table file, then its
// memo file, and so on. Three bytes a table rarely holds, so that most
// mutations keep the files apart.
inline constexpr uint8_t kFileMark[] = {0xFF, 0xFE, 0xFD};

// The parts of an input between file marks, at most `most` of them (the
// last takes the rest, marks and all). An input without a mark is one part.
inline std::vector<std::string_view> splitFiles(const uint8_t* data, size_t size, size_t most) {
  std::vector<std::string_view> parts;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view mark(reinterpret_cast<const char*>(kFileMark), sizeof kFileMark);
  while (parts.size() + 1 < most) {
    size_t at = rest.find(mark);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + mark.size());
  }
  parts.push_back(rest);
  return parts;
}

// Writes each part to the file of the same position in `names` (in `dir`);
// the files that have no part are removed.
inline void writeParts(const std::string& dir, const std::vector<std::string>& names,
                       const std::vector<std::string_view>& parts) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (i < parts.size()) writeFile(dir + "/" + names[i], parts[i]);
    else removeFile(dir + "/" + names[i]);
  }
}

}  // namespace cnm::fuzz
