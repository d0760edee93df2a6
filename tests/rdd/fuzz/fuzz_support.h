// What the fuzz targets of the table engine share: a scratch directory
// whose files are removed when the fuzzer ends, settings for many runs per
// second, a failure handler that gives every failure up, and the set-up
// before the first input.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/launch.h"
#include "frame/settings.h"
#include "rdd/dbcmd.h"
#include "rdd/workarea.h"

namespace cnm::fuzz {

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  writeFile(path, bytes.data(), bytes.size());
}

// A fresh directory under $TMPDIR (absolute: the fuzzer reads its corpus
// relative to the directory it started in); `files` in it, and the
// directory itself, are removed at exit.
inline std::string scratchDir(std::vector<std::string> files) {
  static std::string dir;
  static std::vector<std::string> names;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cnm-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  dir = pattern;
  names = std::move(files);
  std::atexit([] {
    for (const std::string& n : names) unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
  });
  return dir;
}

// Default settings without forced writes to disk; every failure is given
// up (a break where giving up is not allowed).
inline void giveUpEveryFailure() {
  resetSettings();
  settings().CommitToDisk = false;
  ERRORBLOCK(FailureHandler([](ErrorRecord& r) {
    clearActionRequest();
    if (!r.CanDefault) requestBreak();
    return Value::logical(false);
  }));
}

// What a target does before its first input: a scratch directory for
// `files`, every failure given up, and `driver` (registered by
// `initialise`) the default. Returns the directory.
inline std::string setUpTarget(std::vector<std::string> files, bool (*initialise)(), const char* driver) {
  std::string dir = scratchDir(std::move(files));
  giveUpEveryFailure();
  initialise();
  internal::RDDSETDEFAULT(Value::text(driver));
  return dir;
}

}  // namespace cnm::fuzz
