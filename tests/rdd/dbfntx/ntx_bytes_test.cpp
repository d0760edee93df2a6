// The two writers of index bytes lay out the same file: NtxBytes (the unit
// tests', ntx_bytes.h) and make_seeds.py (the fuzz targets' seeds). The
// seed of an order over the fuzz table's FLAG field, one page, is written
// again here with NtxBytes and compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rdd/dbfntx/ntx_bytes.h"
#include "support/file_bytes.h"

namespace cnm {
namespace {

TEST(NtxBytesTest, WritesTheSeedWritersLayout) {
  // FLAG of the fuzz table's twenty records as stored; the key of a
  // logical field is "T" for true and "F" for anything else.
  const std::string flags = "TFTFTFT? TFTTFTFTFFT";
  std::vector<test::NtxItem> items;
  for (char key : {'F', 'T'})
    for (size_t r = 0; r < flags.size(); ++r)
      if ((flags[r] == 'T') == (key == 'T')) items.push_back({0, static_cast<uint32_t>(r + 1), std::string(1, key)});
  const uint16_t maxItems = 90;  // the page capacity of a 1-byte key
  test::NtxBytes expected(1, maxItems, "FLAG");
  expected.addPage(items);

  test::Bytes seed = test::readBytes(std::string(CNM_SOURCE_DIR) + "/tests/rdd/fuzz/corpus/ntx_fuzz/flag_one_page.ntx");
  ASSERT_EQ(seed.size(), 2 * ntx::kBlockSize);
  EXPECT_TRUE(seed == expected.build()) << "make_seeds.py and ntx_bytes.h write different bytes";
}

}  // namespace
}  // namespace cnm
