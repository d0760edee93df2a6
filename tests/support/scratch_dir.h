// A scratch directory for one test, and reading a file whole.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cnm::test {

// A fresh directory that is the current directory for the test's lifetime.
class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/cnm-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    const char* made = ::mkdtemp(buf.data());
    path_ = made ? made : "";
    char cwd[4096];
    old_ = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    if (path_.empty() || ::chdir(path_.c_str()) != 0) path_.clear();
  }
  ~ScratchDir() {
    if (path_.empty() || ::chdir(old_.c_str()) != 0 || std::getenv("CNM_KEEP_SCRATCH")) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string old_;
};

// The whole file as text (empty when it cannot be read).
inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace cnm::test
