// A scratch directory for one test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace cnm::test {

// A fresh directory that is the current directory for the test's lifetime.
class ScratchDir {
 public:
  ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const char* base = std::getenv("TMPDIR");
    fs::path dir = base && *base ? fs::path(base) : fs::temp_directory_path(ec);
    std::random_device random;
    // A name nobody else holds: create_directory fails on one that exists.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      fs::path candidate = dir / ("cnm-test-" + std::to_string(random()));
      if (fs::create_directory(candidate, ec)) path_ = candidate.generic_string();
    }
    old_ = fs::current_path(ec).string();
    if (path_.empty()) return;
    fs::current_path(path_, ec);
    if (ec) path_.clear();
  }
  ~ScratchDir() {
    std::error_code ec;
    if (path_.empty() || std::getenv("CNM_KEEP_SCRATCH")) return;
    std::filesystem::current_path(old_, ec);
    if (ec) return;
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

}  // namespace cnm::test
