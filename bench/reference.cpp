// The reference program of the benchmark: the job's observable work in the
// least time we know, with no table engine. The benchmark's ratio is the
// job's distance to it.
//
//   1. Stream pkwiu_cn.dbf in 1 MiB blocks: reduce both codes of every
//      record to digits, write the normalised copy pkwiucn.dbf, and keep
//      each record's key (code + record number in six characters) and CN
//      code in memory.
//   2. Sort the keys and lay them out contiguously in key order, with the
//      first eight bytes of each as a number for the search.
//   3. Write a file of the index's size (pkwiucn.ntx).
//   4. Stream as.dbf in 1 MiB blocks: one binary search per product finds
//      the longest leading part of its digits that some key begins with
//      (see longestMatch), the changed products of each block go back in
//      one write.
//   5. Force each output to disk once and print the result lines.
//
// Its as.dbf and pkwiucn.dbf must come out byte for byte as the job's; the
// benchmark checks that. It handles the tables the benchmark generates:
// character and date fields in the correspondence table (dates valid or
// blank), which the copy carries over byte for byte.
//
//   g++ -O2 -std=c++20 -o reference bench/reference.cpp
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

constexpr size_t kSearchDigits = 10;

// The first eight bytes of a key as a number that orders as the bytes do.
uint64_t head(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// The keys in key order, each K bytes, with the number of its first eight
// bytes beside it, and the CN code of each key's record.
struct SortedKeys {
  uint32_t count = 0;
  uint32_t K = 0;          // bytes between keys (at least eight)
  uint32_t keyLength = 0;  // bytes of a key
  std::vector<uint64_t> heads;
  std::vector<uint8_t> keys;
  std::vector<uint8_t> cn;
  uint32_t cnLength = 0;

  const uint8_t* key(size_t i) const { return &keys[i * K]; }
  const uint8_t* cnOf(size_t i) const { return &cn[i * cnLength]; }

  // Compares key i with `value` over its `length` bytes (length <= K);
  // valueHead holds the value's first eight bytes as head() gives them.
  int compare(size_t i, uint64_t valueHead, uint64_t headMask, const uint8_t* value, size_t length) const {
    uint64_t a = heads[i] & headMask;
    if (a != valueHead) return a < valueHead ? -1 : 1;
    return length > 8 ? std::memcmp(key(i) + 8, value + 8, length - 8) : 0;
  }

  // The first key whose leading `length` bytes are >= the value's, in
  // [lo, hi).
  size_t lowerBound(const uint8_t* value, size_t length, size_t lo, size_t hi) const {
    uint8_t padded[16] = {};
    std::memcpy(padded, value, std::min<size_t>(length, 8));
    uint64_t mask = length >= 8 ? ~uint64_t{0} : ~(~uint64_t{0} >> (8 * length));
    uint64_t valueHead = head(padded) & mask;
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      if (compare(mid, valueHead, mask, value, length) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  static size_t commonPrefix(const uint8_t* a, const uint8_t* b, size_t length) {
    size_t i = 0;
    while (i < length && a[i] == b[i]) ++i;
    return i;
  }

  // The key the job's seeks end on for these digits (the first key in
  // order that begins with the longest leading part of them that some key
  // begins with), or -1. One binary search finds where the digits fall;
  // the keys that begin with any leading part of them lie next to that
  // place, so the longest such part is the longer common prefix with the
  // two neighbours. When it is shorter than the digits, the first key
  // with it is found by searching back from there.
  int64_t longestMatch(const uint8_t* digits, size_t length) const {
    length = std::min<size_t>(length, keyLength);
    size_t at = lowerBound(digits, length, 0, count);
    size_t matched = 0;
    if (at < count) matched = commonPrefix(key(at), digits, length);
    if (matched == length) return static_cast<int64_t>(at);
    if (at > 0) matched = std::max(matched, commonPrefix(key(at - 1), digits, length));
    if (matched == 0) return -1;
    // Gallop back from `at` to a key below the matched part, then search.
    size_t hi = at;
    size_t step = 1;
    size_t lo = at;
    for (;;) {
      lo = hi >= step ? hi - step : 0;
      if (lo == 0 || std::memcmp(key(lo), digits, matched) < 0) break;
      hi = lo;
      step *= 2;
    }
    return static_cast<int64_t>(lowerBound(digits, matched, lo, hi));
  }
};

}  // namespace

int main() {
  // ---- 1. The normalised copy. --------------------------------------------------------
  Table source = openTable("pkwiu_cn.dbf", O_RDONLY);
  for (const Field& f : source.fields)
    if (f.type != 'C' && f.type != 'D') die("the correspondence table holds a field that is not C or D");
  const Field& code = source.field("PKWIU_2015");
  const Field& cn = source.field("CN_2016");
  const uint32_t n = source.count;

  int copy = createCopy(source);
  const uint32_t headerLength = copyHeaderLength(source);

  // Keys are padded to at least eight bytes so that every key has a head.
  const uint32_t K = code.length + 6;
  const uint32_t stride = std::max<uint32_t>(K, 8);
  std::vector<uint8_t> keys(static_cast<size_t>(n) * stride, 0);
  std::vector<uint8_t> cnCodes(static_cast<size_t>(n) * cn.length);
  writeNormalisedCopy(source, copy, headerLength, code, cn, keys.data(), stride, cnCodes.data());
  if (fsync(copy) != 0) die("fsync");
  close(copy);
  close(source.fd);

  // ---- 2. The keys in order. ----------------------------------------------------------
  // Equal keys (record numbers past 999,999 all read "******") keep record
  // order, as the index's build does.
  struct Entry {
    uint64_t head;
    uint32_t record;
  };
  std::vector<Entry> entries(n);
  for (uint32_t i = 0; i < n; ++i) entries[i] = Entry{head(&keys[static_cast<size_t>(i) * stride]), i};
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.head != b.head) return a.head < b.head;
    int c = K > 8 ? std::memcmp(&keys[static_cast<size_t>(a.record) * stride] + 8,
                                &keys[static_cast<size_t>(b.record) * stride] + 8, K - 8)
                  : 0;
    return c != 0 ? c < 0 : a.record < b.record;
  });
  SortedKeys sorted;
  sorted.count = n;
  sorted.K = stride;
  sorted.keyLength = K;
  sorted.cnLength = cn.length;
  sorted.heads.resize(n);
  sorted.keys.resize(static_cast<size_t>(n) * stride);
  sorted.cn.resize(static_cast<size_t>(n) * cn.length);
  for (uint32_t i = 0; i < n; ++i) {
    sorted.heads[i] = entries[i].head;
    std::memcpy(&sorted.keys[static_cast<size_t>(i) * stride], &keys[static_cast<size_t>(entries[i].record) * stride],
                stride);
    std::memcpy(&sorted.cn[static_cast<size_t>(i) * cn.length],
                &cnCodes[static_cast<size_t>(entries[i].record) * cn.length], cn.length);
  }
  std::vector<Entry>().swap(entries);
  std::vector<uint8_t>().swap(keys);
  std::vector<uint8_t>().swap(cnCodes);

  // ---- 3. A file of the index's size. -------------------------------------------------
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
          std::memcpy(&out[page * 1024 + 4 + k * (K + 8)], sorted.key(next), K);
      writeAll(index, written, out.data(), chunk);
      written += chunk;
    }
  }
  if (fsync(index) != 0) die("fsync");
  close(index);

  // ---- 4. The products. ---------------------------------------------------------------
  Table products = openTable("as.dbf", O_RDWR);
  const Field& pkwiu = products.field("PKWIU");
  const Field& wextar = products.field("WEXTAR");
  const uint32_t pl = products.recordLength;
  const uint32_t perProducts = std::max<uint32_t>(1, kBlock / pl);
  std::vector<uint8_t> pblock(static_cast<size_t>(perProducts) * pl);
  uint64_t hits = 0;
  uint64_t misses = 0;
  const uint32_t take = std::min(cn.length, wextar.length);
  for (uint32_t first = 0; first < products.count; first += perProducts) {
    uint32_t count = std::min(perProducts, products.count - first);
    size_t bytes = static_cast<size_t>(count) * pl;
    uint64_t at = products.headerLength + static_cast<uint64_t>(first) * pl;
    readAll(products.fd, at, pblock.data(), bytes);
    int64_t firstChanged = -1;
    int64_t lastChanged = -1;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* r = &pblock[static_cast<size_t>(i) * pl];
      uint8_t digits[16] = {};
      size_t length = 0;
      for (uint32_t c = 0; c < pkwiu.length && length < kSearchDigits; ++c)
        if (r[pkwiu.offset + c] >= '0' && r[pkwiu.offset + c] <= '9') digits[length++] = r[pkwiu.offset + c];
      int64_t found = length > 0 ? sorted.longestMatch(digits, length) : -1;
      if (found < 0) {
        ++misses;
        continue;
      }
      ++hits;
      std::memcpy(r + wextar.offset, sorted.cnOf(static_cast<size_t>(found)), take);
      std::memset(r + wextar.offset + take, ' ', wextar.length - take);
      r[0] = deletedFlag(r[0]) ? '*' : ' ';
      if (firstChanged < 0) firstChanged = i;
      lastChanged = i;
    }
    if (firstChanged >= 0)
      writeAll(products.fd, at + static_cast<uint64_t>(firstChanged) * pl, &pblock[static_cast<size_t>(firstChanged) * pl],
               static_cast<size_t>(lastChanged - firstChanged + 1) * pl);
  }

  // ---- 5. To disk, and the result lines. ----------------------------------------------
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
