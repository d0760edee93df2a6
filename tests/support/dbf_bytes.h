// A byte-level writer of DBF tables for the tests, which does not use the
// engine's own format code: the header, the field descriptors and the
// records laid out by hand, so that a test can write any table, sound or
// broken.
//
//   offset  size  header (32 bytes)
//        0     1  version (0x03; 0x83 with a memo file)
//        1     3  date of the last update: year - 1900, month, day
//        4     4  record count
//        8     2  header length
//       10     2  record length (the flag byte included)
//       28     1  table flags
//       29     1  code page
//   then one 32-byte descriptor per field (name 0..10, type 11, length 16,
//   decimals 17), 0x0D (and 0x00), the records (a flag byte ' ' or '*',
//   then the fields), 0x1A.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace cnm::test {

struct FieldSpec {
  std::string name;  // stored as given (up to 11 bytes), zero-padded
  char type;
  uint8_t length;
  uint8_t decimals = 0;
};

// Header fields default to a consistent plain table; every one can be
// overridden to make a broken file.
struct DbfBytes {
  uint8_t version = 0x03;
  uint8_t year = 124, month = 1, day = 15;
  std::vector<FieldSpec> fields;
  std::vector<std::string> records;  // each record's bytes, flag byte included
  int recordCountOverride = -1;
  int headerLengthOverride = -1;
  int recordLengthOverride = -1;
  uint8_t flags = 0;
  uint8_t codePage = 0;
  bool terminatorZero = true;    // 0x0D then 0x00
  std::string trailer = "\x1A";  // after the records

  int computedRecordLength() const {
    int n = 1;
    for (const FieldSpec& f : fields) n += f.type == 'C' ? f.length + 256 * f.decimals : f.length;
    return n;
  }

  Bytes build() const {
    int headerLength = headerLengthOverride >= 0
                           ? headerLengthOverride
                           : 32 + 32 * static_cast<int>(fields.size()) + (terminatorZero ? 2 : 1);
    int recordLength = recordLengthOverride >= 0 ? recordLengthOverride : computedRecordLength();
    uint32_t count = recordCountOverride >= 0 ? static_cast<uint32_t>(recordCountOverride)
                                              : static_cast<uint32_t>(records.size());
    Bytes b(32, 0);
    b[0] = version;
    b[1] = year;
    b[2] = month;
    b[3] = day;
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(count >> (8 * i));
    b[8] = static_cast<uint8_t>(headerLength);
    b[9] = static_cast<uint8_t>(headerLength >> 8);
    b[10] = static_cast<uint8_t>(recordLength);
    b[11] = static_cast<uint8_t>(recordLength >> 8);
    b[28] = flags;
    b[29] = codePage;
    for (const FieldSpec& f : fields) {
      Bytes d(32, 0);
      for (size_t i = 0; i < f.name.size() && i < 11; ++i) d[i] = static_cast<uint8_t>(f.name[i]);
      d[11] = static_cast<uint8_t>(f.type);
      d[16] = f.length;
      d[17] = f.decimals;
      b.insert(b.end(), d.begin(), d.end());
    }
    b.push_back(0x0D);
    if (terminatorZero) b.push_back(0x00);
    if (headerLengthOverride >= 0) b.resize(static_cast<size_t>(headerLengthOverride), 0);
    for (const std::string& r : records) b.insert(b.end(), r.begin(), r.end());
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
  }

  void write(const std::string& path) const { writeBytes(path, build()); }
};

// One record of a table given by its values: each is padded with spaces or
// cut to its field's length; fields without a value are spaces.
struct DbfRow {
  std::vector<std::string> values;
  bool deleted = false;
};

// A plain table of `fields` holding `rows`.
inline void writeTable(const std::string& path, std::vector<FieldSpec> fields, const std::vector<DbfRow>& rows) {
  DbfBytes t;
  t.fields = std::move(fields);
  for (const DbfRow& row : rows) {
    std::string r(1, row.deleted ? '*' : ' ');
    for (size_t i = 0; i < t.fields.size(); ++i) {
      std::string v = i < row.values.size() ? row.values[i] : "";
      v.resize(t.fields[i].length, ' ');
      r += v;
    }
    t.records.push_back(r);
  }
  t.write(path);
}

// A plain table of one character field CODE of `width` bytes holding `codes`.
inline void writeTable(const std::string& path, const std::vector<std::string>& codes, uint8_t width = 10) {
  std::vector<DbfRow> rows;
  rows.reserve(codes.size());
  for (const std::string& code : codes) rows.push_back(DbfRow{{code}});
  writeTable(path, {{"CODE", 'C', width}}, rows);
}

}  // namespace cnm::test
