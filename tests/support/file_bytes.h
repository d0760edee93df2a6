// Reading and writing whole files in tests, and the little-endian numbers
// of the table and index formats read from their bytes. Every test reads
// files through these, with its own offsets, never through the engine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace cnm::test {

using Bytes = std::vector<uint8_t>;

// The whole file in one read (a byte-by-byte copy is slow under the
// sanitizers, and some tests read a file after every step); empty when it
// cannot be read.
template <class Buffer>
Buffer readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Buffer bytes(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}
inline Bytes readBytes(const std::string& path) { return readFile<Bytes>(path); }
inline std::string readText(const std::string& path) { return readFile<std::string>(path); }

// Writes `bytes` as the whole file (created or emptied first).
template <class Buffer>
void writeBytes(const std::string& path, const Buffer& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes `bytes` over part of an existing file, at `offset`, through an
// open of its own (as another program would, past the engine's locks,
// which are advisory on POSIX systems). False when not all went out.
inline bool writeBytesAt(const std::string& path, uint64_t offset, const std::string& bytes) {
  std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return static_cast<bool>(out);
}

// Whether n bytes at `at` lie within the file's bytes; a read past the end
// is a failure of the test, never a read outside the buffer.
template <class Buffer>
bool holds(const Buffer& b, size_t at, size_t n) {
  if (at <= b.size() && n <= b.size() - at) return true;
  ADD_FAILURE() << "bytes " << at << " to " << at + n << " past the end of " << b.size();
  return false;
}

// n bytes from `from` as text (empty past the end).
inline std::string text(const Bytes& b, size_t from, size_t n) {
  if (!holds(b, from, n)) return std::string();
  return std::string(reinterpret_cast<const char*>(b.data()) + from, n);
}

// Little-endian 16- and 32-bit numbers at `at`, from a file's bytes held
// as Bytes or as std::string (0 past the end).
template <class Buffer>
uint16_t le16(const Buffer& b, size_t at) {
  if (!holds(b, at, 2)) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
template <class Buffer>
uint32_t le32(const Buffer& b, size_t at) {
  return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

}  // namespace cnm::test
