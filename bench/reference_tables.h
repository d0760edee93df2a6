// What both reference programs of the benchmark share, with no table
// engine: reading a DBF header and its field list, whole reads and writes
// at an offset, the deleted flag, the digit filter, the six-wide counter
// text and the page count of a bulk index build. Included by
// reference.cpp and reference_per_prefix.cpp only (each is one file for
// g++; run_bench.py hashes this header with each of them).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = 1 << 20;  // bytes read or written at a time

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "reference: %s\n", what);
  std::exit(2);
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; }
void put32(uint8_t* p, uint32_t v) { put16(p, v & 0xFFFF); put16(p + 2, v >> 16); }

struct Field {
  std::string name;
  char type;
  uint32_t length;
  uint8_t decimals;
  uint32_t offset;
};

struct Table {
  int fd = -1;
  uint16_t headerLength = 0;
  uint32_t recordLength = 0;
  uint32_t count = 0;
  std::vector<Field> fields;
  std::vector<uint8_t> header;  // the header bytes as read

  const Field& field(const char* name) const {
    for (const Field& f : fields)
      if (f.name == name) return f;
    die("a field is missing");
  }
};

void readAll(int fd, uint64_t offset, uint8_t* out, size_t n) {
  while (n > 0) {
    ssize_t got = pread(fd, out, n, static_cast<off_t>(offset));
    if (got <= 0) die("read error");
    out += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
}

void writeAll(int fd, uint64_t offset, const uint8_t* in, size_t n) {
  while (n > 0) {
    ssize_t put = pwrite(fd, in, n, static_cast<off_t>(offset));
    if (put <= 0) die("write error");
    in += put;
    n -= static_cast<size_t>(put);
    offset += static_cast<uint64_t>(put);
  }
}

Table openTable(const char* name, int flags) {
  Table t;
  t.fd = open(name, flags);
  if (t.fd < 0) die("cannot open a table");
  uint8_t h[32];
  readAll(t.fd, 0, h, 32);
  t.headerLength = le16(h + 8);
  t.header.resize(t.headerLength);
  readAll(t.fd, 0, t.header.data(), t.headerLength);
  t.recordLength = 1;
  for (size_t at = 32; at + 32 <= t.headerLength && t.header[at] != 0x0D; at += 32) {
    const uint8_t* d = &t.header[at];
    Field f;
    f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 10));
    f.type = static_cast<char>(d[11]);
    f.length = f.type == 'C' ? d[16] + 256u * d[17] : d[16];
    f.decimals = f.type == 'C' ? 0 : d[17];
    f.offset = t.recordLength;
    t.recordLength += f.length;
    t.fields.push_back(f);
  }
  off_t size = lseek(t.fd, 0, SEEK_END);
  t.count = size > t.headerLength ? static_cast<uint32_t>((size - t.headerLength) / t.recordLength) : 0;
  return t;
}

bool deletedFlag(uint8_t flag) {
  bool alt = flag == 'D' || flag == 'E';
  return alt ? flag == 'D' : flag == '*';
}

// The digits of a field, in order, padded with spaces to its width.
void keepDigits(uint8_t* p, uint32_t length) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < length; ++i)
    if (p[i] >= '0' && p[i] <= '9') p[kept++] = p[i];
  std::memset(p + kept, ' ', length - kept);
}

// STR(n, 6): right-aligned, six asterisks when it does not fit.
void str6(uint32_t n, uint8_t* out) {
  if (n > 999999) {
    std::memset(out, '*', 6);
    return;
  }
  for (int i = 5; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(n ? '0' + n % 10 : ' ');
    n /= 10;
  }
  if (out[5] == ' ') out[5] = '0';
}

// The pages a bulk build of n keys allocates: full pages saved as they fill,
// a key carried up from each full page, one page per level started on
// demand, and a leaf for an empty tree.
uint64_t indexPages(uint64_t n, uint32_t maxItems) {
  std::vector<uint32_t> fill;  // keys in the current page of each level
  uint64_t pages = 0;
  for (uint64_t k = 0; k < n; ++k) {
    size_t level = 0;
    while (level < fill.size() && fill[level] == maxItems) {
      fill[level] = 0;  // saved; a new page of that level starts
      ++pages;
      ++level;
    }
    if (level == fill.size()) {
      fill.push_back(0);
      ++pages;
    }
    ++fill[level];
  }
  return pages == 0 ? 1 : pages;
}

// The header length of a copy of `source`: 32 bytes, 32 per field, the
// end mark and one byte after it.
uint32_t copyHeaderLength(const Table& source) {
  return static_cast<uint32_t>(32 + 32 * source.fields.size() + 2);
}

// Creates pkwiucn.dbf with the header of a copy of `source` (its fields,
// its record count, today's date) and gives its descriptor.
int createCopy(const Table& source) {
  const uint32_t n = source.count;
  const uint32_t rl = source.recordLength;
  int copy = open("pkwiucn.dbf", O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (copy < 0) die("cannot create pkwiucn.dbf");
  const size_t fieldCount = source.fields.size();
  const uint32_t headerLength = copyHeaderLength(source);
  std::vector<uint8_t> header(headerLength, 0);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  header[0] = 0x03;
  header[1] = static_cast<uint8_t>(local.tm_year & 0xFF);
  header[2] = static_cast<uint8_t>(local.tm_mon + 1);
  header[3] = static_cast<uint8_t>(local.tm_mday);
  put32(&header[4], n);
  put16(&header[8], headerLength);
  put16(&header[10], rl);
  for (size_t i = 0; i < fieldCount; ++i) {
    const Field& f = source.fields[i];
    uint8_t* d = &header[32 + 32 * i];
    std::memcpy(d, f.name.data(), f.name.size());
    d[11] = static_cast<uint8_t>(f.type);
    d[16] = static_cast<uint8_t>(f.length & 0xFF);
    d[17] = f.type == 'C' ? static_cast<uint8_t>(f.length >> 8) : f.decimals;
  }
  header[headerLength - 2] = 0x0D;
  writeAll(copy, 0, header.data(), header.size());
  return copy;
}

// The normalised copy, streamed in blocks: every record of `source` with
// its deleted flag made plain and both codes reduced to digits goes to
// `copy` after its header, then the end mark. Each record's key (code,
// then its record number as STR(n, 6)) goes to keys at keyStride bytes
// apart, its CN code to cnCodes.
void writeNormalisedCopy(const Table& source, int copy, uint32_t headerLength, const Field& code, const Field& cn,
                         uint8_t* keys, size_t keyStride, uint8_t* cnCodes) {
  const uint32_t n = source.count;
  const uint32_t rl = source.recordLength;
  const uint32_t perBlock = std::max<uint32_t>(1, kBlock / rl);
  std::vector<uint8_t> block(static_cast<size_t>(perBlock) * rl);
  for (uint32_t first = 0; first < n; first += perBlock) {
    uint32_t count = std::min(perBlock, n - first);
    size_t bytes = static_cast<size_t>(count) * rl;
    readAll(source.fd, source.headerLength + static_cast<uint64_t>(first) * rl, block.data(), bytes);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* r = &block[static_cast<size_t>(i) * rl];
      r[0] = deletedFlag(r[0]) ? '*' : ' ';
      keepDigits(r + code.offset, code.length);
      keepDigits(r + cn.offset, cn.length);
      uint8_t* key = &keys[static_cast<size_t>(first + i) * keyStride];
      std::memcpy(key, r + code.offset, code.length);
      str6(first + i + 1, key + code.length);
      std::memcpy(&cnCodes[static_cast<size_t>(first + i) * cn.length], r + cn.offset, cn.length);
    }
    writeAll(copy, headerLength + static_cast<uint64_t>(first) * rl, block.data(), bytes);
  }
  const uint8_t eof = 0x1A;
  writeAll(copy, headerLength + static_cast<uint64_t>(n) * rl, &eof, 1);
}

}  // namespace
