// Fuzz target for the memo reader and writer. The input gives a table of
// memo references and the memo file:
//
//   byte 0         bits 0-2: records - 1 (1..8); bits 6-7: the table's
//                  version byte (0x83, 0x03, 0xF5, 0x30)
//   bytes 1-2      length of the text written at the end (modulo 3000),
//                  little-endian
//   then 10 bytes  per record: its memo field as stored (a block number in
//                  digits, binary, blanks or anything)
//   the rest       the memo file
//
// Every memo of every record is read, then one text is written into the
// first record and read back, and the table is closed. Bad bytes must give
// error records, never a crash, a hang or an allocation without bound.
#include <cstdint>
#include <string>
#include <vector>

#include "rdd/dbcmd.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/fuzz/fuzz_support.h"
#include "rdd/fuzz/fuzz_targets.h"
#include "rdd/workarea.h"

namespace cnm::fuzz {
namespace {

constexpr size_t kReference = 10;

// A table of fields ID C2 and NOTE M10 holding `references`.
std::vector<uint8_t> tableBytes(uint8_t version, const std::vector<std::string>& references) {
  const uint16_t headerLength = version == 0x30 ? 32 + 64 + 1 : 32 + 64 + 2;
  const uint16_t recordLength = 1 + 2 + kReference;
  std::vector<uint8_t> b(32, 0);
  b[0] = version;
  b[1] = 124, b[2] = 1, b[3] = 15;
  b[4] = static_cast<uint8_t>(references.size());
  b[8] = headerLength & 0xFF, b[9] = headerLength >> 8;
  b[10] = recordLength & 0xFF, b[11] = recordLength >> 8;
  if (version == 0x30) b[28] = 0x02;  // the flag that says "memo"
  const struct {
    const char* name;
    char type;
    uint8_t length;
  } fields[] = {{"ID", 'C', 2}, {"NOTE", 'M', kReference}};
  for (const auto& f : fields) {
    std::vector<uint8_t> d(32, 0);
    for (size_t i = 0; f.name[i]; ++i) d[i] = static_cast<uint8_t>(f.name[i]);
    d[11] = static_cast<uint8_t>(f.type);
    d[16] = f.length;
    b.insert(b.end(), d.begin(), d.end());
  }
  b.push_back(0x0D);
  if (version != 0x30) b.push_back(0x00);
  for (size_t r = 0; r < references.size(); ++r) {
    b.push_back(' ');
    b.push_back(static_cast<uint8_t>('A' + r));
    b.push_back(' ');
    b.insert(b.end(), references[r].begin(), references[r].end());
  }
  b.push_back(0x1A);
  return b;
}

}  // namespace

void memoInput(const uint8_t* data, size_t size) {
  static const std::string dir = setUpTarget(dbfdbtInitialise, "DBFDBT");
  if (size < 3) return;
  freshFrame();
  static const uint8_t kVersions[] = {0x83, 0x03, 0xF5, 0x30};
  size_t records = (data[0] & 7) + 1;
  uint8_t version = kVersions[data[0] >> 6];
  size_t textLength = (data[1] | (data[2] << 8)) % 3000;
  size_t at = 3;
  std::vector<std::string> references;
  for (size_t r = 0; r < records; ++r) {
    std::string ref(kReference, ' ');
    for (size_t i = 0; i < kReference && at < size; ++i) ref[i] = static_cast<char>(data[at++]);
    references.push_back(ref);
  }
  writeFile(dir + "/m.dbf", tableBytes(version, references));
  writeFile(dir + "/m.dbt", data + at, size - at);

  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text(dir + "/m.dbf"), Value::text("NOTES"));
  clearActionRequest();
  if (Area* area = currentArea()) {
    Value v;
    for (size_t r = 1; r <= records; ++r) {
      area->moveTo(static_cast<uint32_t>(r));
      area->readField(2, &v);
      clearActionRequest();
    }
    std::string text(textLength, ' ');
    for (size_t i = 0; i < textLength; ++i) text[i] = static_cast<char>('a' + i % 26);
    if (textLength > 10) text[textLength / 2] = 0x1A;  // the end mark inside a text
    area->moveTo(1);
    area->writeField(2, Value::text(text));
    clearActionRequest();
    area->readField(2, &v);
    clearActionRequest();
    DBCLOSEAREA();
  }
  clearActionRequest();
}

}  // namespace cnm::fuzz
