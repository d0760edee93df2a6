// The benchmark's second reference program: the work of reference.cpp done
// the way the job does it, one binary search per leading part of the code
// (up to ten per product) instead of one per product. It shows how much of
// the distance between the job and the limit is the job's seek per prefix.
// It reads pkwiu_cn.dbf, writes the normalised copy pkwiucn.dbf, sorts the
// keys, writes a file of the index's size (pkwiucn.ntx), looks up every
// product's longest matching prefix, writes the changed products of as.dbf
// back in place and forces each output to disk once. Both tables are
// streamed in 1 MiB blocks and the sorted keys are kept in memory.
//
// Its as.dbf and pkwiucn.dbf must come out byte for byte as the job's; the
// benchmark checks that. It handles the tables the benchmark generates:
// character and date fields in the correspondence table (dates valid or
// blank), which the copy carries over byte for byte.
//
//   g++ -O2 -std=c++20 -o reference_per_prefix bench/reference_per_prefix.cpp
//   (run in a directory holding pkwiu_cn.dbf and as.dbf)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

#include "reference_tables.h"

namespace {


}  // namespace

int main() {
  // ---- The normalised copy. ----------------------------------------------------
  Table source = openTable("pkwiu_cn.dbf", O_RDONLY);
  for (const Field& f : source.fields)
    if (f.type != 'C' && f.type != 'D') die("the correspondence table holds a field that is not C or D");
  const Field& code = source.field("PKWIU_2015");
  const Field& cn = source.field("CN_2016");
  const uint32_t n = source.count;

  int copy = createCopy(source);
  const uint32_t headerLength = copyHeaderLength(source);

  const uint32_t K = code.length + 6;
  std::vector<uint8_t> keys(static_cast<size_t>(n) * K);
  std::vector<uint8_t> cnCodes(static_cast<size_t>(n) * cn.length);
  writeNormalisedCopy(source, copy, headerLength, code, cn, keys.data(), K, cnCodes.data());
  if (fsync(copy) != 0) die("fsync");
  close(copy);
  close(source.fd);

  // ---- The sorted keys and a file of the index's size. -------------------------------
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(&keys[static_cast<size_t>(a) * K], &keys[static_cast<size_t>(b) * K], K) < 0;
  });
  uint32_t maxItems = 1022 / (K + 10) - 1;
  if (maxItems % 2 == 1 && maxItems > 2) --maxItems;
  uint64_t pages = indexPages(n, maxItems);
  int index = open("pkwiucn.ntx", O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (index < 0) die("cannot create pkwiucn.ntx");
  {
    std::vector<uint8_t> out(kBlock, 0);
    uint64_t written = 0;
    uint64_t total = (pages + 1) * 1024;
    size_t next = 0;
    while (written < total) {
      size_t chunk = static_cast<size_t>(std::min<uint64_t>(kBlock, total - written));
      std::memset(out.data(), 0, chunk);
      for (size_t page = 0; page < chunk / 1024; ++page)
        for (uint32_t k = 0; k < maxItems && next < n; ++k, ++next)
          std::memcpy(&out[page * 1024 + 4 + k * (K + 8)], &keys[static_cast<size_t>(order[next]) * K], K);
      writeAll(index, written, out.data(), chunk);
      written += chunk;
    }
  }
  if (fsync(index) != 0) die("fsync");
  close(index);

  // ---- The products. ------------------------------------------------------------------
  Table products = openTable("as.dbf", O_RDWR);
  const Field& pkwiu = products.field("PKWIU");
  const Field& wextar = products.field("WEXTAR");
  const uint32_t pl = products.recordLength;
  const uint32_t perProducts = std::max<uint32_t>(1, kBlock / pl);
  std::vector<uint8_t> pblock(static_cast<size_t>(perProducts) * pl);
  uint64_t hits = 0;
  uint64_t misses = 0;
  auto firstWith = [&](const uint8_t* prefix, size_t length) -> int64_t {
    auto it = std::lower_bound(order.begin(), order.end(), prefix, [&](uint32_t r, const uint8_t* p) {
      return std::memcmp(&keys[static_cast<size_t>(r) * K], p, length) < 0;
    });
    if (it == order.end() || std::memcmp(&keys[static_cast<size_t>(*it) * K], prefix, length) != 0) return -1;
    return *it;
  };
  for (uint32_t first = 0; first < products.count; first += perProducts) {
    uint32_t count = std::min(perProducts, products.count - first);
    size_t bytes = static_cast<size_t>(count) * pl;
    uint64_t at = products.headerLength + static_cast<uint64_t>(first) * pl;
    readAll(products.fd, at, pblock.data(), bytes);
    int64_t firstChanged = -1;
    int64_t lastChanged = -1;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* r = &pblock[static_cast<size_t>(i) * pl];
      uint8_t digits[10];
      size_t length = 0;
      for (uint32_t c = 0; c < pkwiu.length && length < 10; ++c)
        if (r[pkwiu.offset + c] >= '0' && r[pkwiu.offset + c] <= '9') digits[length++] = r[pkwiu.offset + c];
      int64_t found = -1;
      for (; length > 0 && found < 0; --length) found = firstWith(digits, length);
      if (found < 0) {
        ++misses;
        continue;
      }
      ++hits;
      const uint8_t* value = &cnCodes[static_cast<size_t>(found) * cn.length];
      uint32_t take = std::min(cn.length, wextar.length);
      std::memcpy(r + wextar.offset, value, take);
      std::memset(r + wextar.offset + take, ' ', wextar.length - take);
      r[0] = deletedFlag(r[0]) ? '*' : ' ';
      if (firstChanged < 0) firstChanged = i;
      lastChanged = i;
    }
    if (firstChanged >= 0)
      writeAll(products.fd, at + static_cast<uint64_t>(firstChanged) * pl, &pblock[static_cast<size_t>(firstChanged) * pl],
               static_cast<size_t>(lastChanged - firstChanged + 1) * pl);
  }
  if (fsync(products.fd) != 0) die("fsync");
  close(products.fd);

  auto counter = [](uint64_t v) {
    char text[16];
    if (v > 999999)
      std::snprintf(text, sizeof text, "******");
    else
      std::snprintf(text, sizeof text, "%6llu", static_cast<unsigned long long>(v));
    return std::string(text);
  };
  std::printf("\nTrafionych:%s\nNIEtrafone:%s\n", counter(hits).c_str(), counter(misses).c_str());
  return 0;
}
