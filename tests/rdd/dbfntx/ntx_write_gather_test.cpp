// The write gathering of a new index file: whatever the order pages are
// saved in and however far the file reaches (within the first, growing
// window, or past several full windows), the file holds every page as last
// saved, as if each had been written on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "rdd/dbfntx/ntx_format.h"
#include "rdd/dbfntx/ntx_write_gather.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

using ntx::kBlockSize;
using ntx::WriteGatherer;

std::vector<uint8_t> pageOf(uint32_t number, uint8_t version) {
  std::vector<uint8_t> page(kBlockSize);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(number * 7 + i + version);
  return page;
}

struct GatherCase {
  const char* name;
  uint32_t pages;      // pages 1 .. pages - 1 saved in order (page 0 is the header)
  uint32_t savedLate;  // this page saved again after all the others (0: none)
};

class WriteGatherTest : public ::testing::TestWithParam<GatherCase> {};

TEST_P(WriteGatherTest, TheFileHoldsEveryPageAsLastSaved) {
  const GatherCase& c = GetParam();
  test::ScratchDir dir;
  File file;
  int os = 0;
  ASSERT_TRUE(file.create(dir.file("x.ntx"), &os)) << os;
  std::vector<uint8_t> expected(size_t{c.pages} * kBlockSize, 0);
  auto save = [&](uint32_t number, uint8_t version, WriteGatherer* gatherer) {
    std::vector<uint8_t> page = pageOf(number, version);
    uint64_t offset = uint64_t{number} * kBlockSize;
    std::copy(page.begin(), page.end(), expected.begin() + static_cast<ptrdiff_t>(offset));
    WriteGatherer::Put put = gatherer->put(&file, offset, page.data(), &os);
    ASSERT_NE(put, WriteGatherer::Put::kFailed) << number;
    // A page the gatherer does not take is written by the caller at once.
    if (put == WriteGatherer::Put::kNotTaken) {
      ASSERT_TRUE(file.writeAt(offset, page.data(), kBlockSize, &os));
    }
  };
  WriteGatherer gatherer;
  ASSERT_TRUE(gatherer.start());
  for (uint32_t number = 1; number < c.pages; ++number) save(number, 0, &gatherer);
  if (c.savedLate) save(c.savedLate, 1, &gatherer);
  ASSERT_TRUE(gatherer.stop(&file, &os)) << os;
  // The header, written at the end of a build.
  std::vector<uint8_t> header = pageOf(0, 2);
  std::copy(header.begin(), header.end(), expected.begin());
  ASSERT_TRUE(file.writeAt(0, header.data(), kBlockSize, &os));
  file.close();
  EXPECT_EQ(test::readBytes(dir.file("x.ntx")), expected);
}

constexpr uint32_t kWindowPages = WriteGatherer::kWindowBytes / kBlockSize;
constexpr uint32_t kFirstWindowPages = WriteGatherer::kFirstWindowBytes / kBlockSize;

INSTANTIATE_TEST_SUITE_P(
    Table, WriteGatherTest,
    ::testing::Values(GatherCase{"OnePage", 2, 0}, GatherCase{"FillsTheFirstWindow", kFirstWindowPages, 1},
                      GatherCase{"OnePastTheFirstWindow", kFirstWindowPages + 1, 3},
                      GatherCase{"GrowsSeveralTimes", kFirstWindowPages * 9 + 5, kFirstWindowPages},
                      GatherCase{"FillsAWholeWindow", kWindowPages, kWindowPages - 1},
                      GatherCase{"PastSeveralWindows", kWindowPages * 2 + 300, kWindowPages + 7},
                      GatherCase{"LatePageBelowTheWindow", kWindowPages + 10, 5}),
    [](const ::testing::TestParamInfo<GatherCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cnm
