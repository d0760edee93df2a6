// Replays the inputs kept for each fuzz target through the target's own
// function, on the read path ctest chooses (mapped. and buffered.):
//
//   regressions/<target>/   inputs that once made the target fail (a crash,
//                           a sanitizer report, a hang, memory without
//                           bound), each minimised and named after what it
//                           found; the engine has been fixed since
//   corpus/<target>/        the seeds make_seeds.py writes
//
// An input passes when the target returns: a fault shows as the sanitizer
// build's report (or a crash) of this test, naming the file. A folder that
// is missing or empty replays nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rdd/fuzz/fuzz_targets.h"
#include "rdd/workarea.h"

namespace cnm::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = fs::path(CNM_SOURCE_DIR) / "tests" / "rdd" / "fuzz";

std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs every file of `folder` through the target; gives how many ran.
size_t replay(const Target& target, const fs::path& folder) {
  size_t count = 0;
  for (const fs::path& file : filesIn(folder)) {
    SCOPED_TRACE(file.string());
    std::vector<uint8_t> input = bytesOf(file);
    target.run(input.data(), input.size());
    closeAllAreas();
    ++count;
  }
  return count;
}

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, RegressionInputsRunClean) {
  const Target& target = GetParam();
  size_t count = replay(target, kFuzzDir / "regressions" / target.name);
  RecordProperty("inputs", static_cast<int>(count));
}

TEST_P(FuzzInputs, SeedsRunClean) {
  const Target& target = GetParam();
  size_t count = replay(target, kFuzzDir / "corpus" / target.name);
  RecordProperty("inputs", static_cast<int>(count));
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cnm::fuzz
