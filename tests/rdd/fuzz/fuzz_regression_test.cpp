// Replays the inputs kept for each fuzz target through the target's own
// function, on the read path ctest chooses (mapped. and buffered.):
//
//   regressions/<target>/   inputs that once made the target fail (a crash,
//                           a sanitizer report, a hang, memory without
//                           bound), each minimised and named after what it
//                           found; the engine has been fixed since
//   corpus/<target>/        the seeds make_seeds.py writes; a target whose
//                           seeds run.sh makes at fuzz time (dbf_open_fuzz,
//                           from the tables of tests/fixtures) replays the
//                           same inputs, made here from the same tables
//
// An input passes when the target returns: a fault shows as the sanitizer
// build's report (or a crash) of this test, naming the file. Every target
// has a folder of regression inputs, kept by a dotfile (.keep) while it
// holds none: a missing folder fails, an empty one is a skipped test, and
// dotfiles are no inputs. Seeds that replay nothing fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rdd/fuzz/fuzz_support.h"
#include "rdd/fuzz/fuzz_targets.h"
#include "rdd/workarea.h"

namespace cnm::fuzz {

// A failed case names its target, not the bytes of its parameter.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = fs::path(CNM_SOURCE_DIR) / "tests" / "rdd" / "fuzz";
const fs::path kFixturesDir = fs::path(CNM_SOURCE_DIR) / "tests" / "fixtures";

// One input of a target: where it comes from (for the trace) and its bytes.
struct Input {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isDotfile(const fs::path& file) { return file.filename().string().rfind('.', 0) == 0; }

// The inputs of `folder`, by name: its regular files but dotfiles.
std::vector<Input> inputsIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file() && !isDotfile(entry.path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<Input> inputs;
  for (const fs::path& file : files) inputs.push_back(Input{file.string(), bytesOf(file)});
  return inputs;
}

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The header and the first `records` records of a table, its record count
// set to match, then the end-of-file mark.
std::vector<uint8_t> tableHead(const std::vector<uint8_t>& table, uint32_t records) {
  if (table.size() < 32) return table;
  const size_t headerLength = table[8] | table[9] << 8;
  const size_t recordLength = table[10] | table[11] << 8;
  const size_t length = std::min(table.size(), headerLength + records * recordLength);
  std::vector<uint8_t> head(table.begin(), table.begin() + static_cast<ptrdiff_t>(length));
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<uint8_t>(records >> (8 * i));
  head.push_back(0x1A);
  return head;
}

// The seeds of dbf_open_fuzz, as make_seeds.py --tables-into makes them
// (keep the two the same): every table of fixtures/realworld whole,
// followed by a file mark and its memo file where it has one (names
// matched whatever their letter case), and the first 40 records of each
// real table of fixtures/realdata.
std::vector<Input> fixtureTables() {
  std::map<std::string, fs::path> files;  // by lower-case name
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kFixturesDir / "realworld", ec))
    if (entry.is_regular_file()) files[lowerCase(entry.path().filename().string())] = entry.path();
  std::vector<Input> inputs;
  for (const auto& [lower, path] : files) {
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".dbf") != 0) continue;
    Input input{path.string(), bytesOf(path)};
    auto memo = files.find(lower.substr(0, lower.size() - 4) + ".dbt");
    if (memo != files.end()) {
      input.name += " with " + memo->second.filename().string();
      input.bytes.insert(input.bytes.end(), std::begin(kFileMark), std::end(kFileMark));
      std::vector<uint8_t> memoBytes = bytesOf(memo->second);
      input.bytes.insert(input.bytes.end(), memoBytes.begin(), memoBytes.end());
    }
    inputs.push_back(std::move(input));
  }
  for (const char* name : {"pkwiu_cn.dbf", "as.dbf"}) {
    fs::path path = kFixturesDir / "realdata" / name;
    if (fs::is_regular_file(path, ec))
      inputs.push_back(Input{path.string() + " (first 40 records)", tableHead(bytesOf(path), 40)});
  }
  return inputs;
}

// The targets whose seeds run.sh makes at fuzz time, and what from.
const std::map<std::string_view, std::vector<Input> (*)()> kSeedsMadeAtFuzzTime = {
    {"dbf_open_fuzz", fixtureTables},
};

std::vector<Input> seedsOf(const Target& target) {
  auto made = kSeedsMadeAtFuzzTime.find(target.name);
  return made != kSeedsMadeAtFuzzTime.end() ? made->second() : inputsIn(kFuzzDir / "corpus" / target.name);
}

void replay(const Target& target, const std::vector<Input>& inputs) {
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    target.run(input.bytes.data(), input.bytes.size());
    closeAllAreas();
  }
  ::testing::Test::RecordProperty("inputs", static_cast<int>(inputs.size()));
}

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, RegressionInputsRunClean) {
  const Target& target = GetParam();
  const fs::path folder = kFuzzDir / "regressions" / target.name;
  ASSERT_TRUE(fs::is_directory(folder)) << target.name << " has no folder of regression inputs: " << folder
                                        << " (an empty one holds a .keep)";
  std::vector<Input> inputs = inputsIn(folder);
  if (inputs.empty()) {
    GTEST_SKIP() << target.name << " has no regression input yet (" << folder << ")";
  }
  replay(target, inputs);
}

TEST_P(FuzzInputs, SeedsRunClean) {
  const Target& target = GetParam();
  std::vector<Input> inputs = seedsOf(target);
  ASSERT_FALSE(inputs.empty()) << target.name << " has no seed to replay";
  replay(target, inputs);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

// A folder of inputs under another name than a target's would never be
// replayed.
TEST(FuzzInputFolders, EachNamesATarget) {
  std::set<std::string> targets;
  for (const Target& target : kTargets) targets.insert(target.name);
  for (const char* kind : {"regressions", "corpus"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kFuzzDir / kind, ec)) {
      if (!entry.is_directory()) continue;
      EXPECT_TRUE(targets.count(entry.path().filename().string())) << entry.path() << " names no fuzz target";
    }
  }
}

}  // namespace
}  // namespace cnm::fuzz
