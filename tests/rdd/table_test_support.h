// Test support for the table engine: a scratch directory, a failure
// handler that records every error record and answers as the test says, a
// byte-level writer of DBF files that does not use the engine's own format
// code, and small file helpers.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frame/error.h"
#include "frame/frame.h"
#include "frame/launch.h"
#include "frame/settings.h"
#include "frame/value.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/workarea.h"
#include "support/recording_handler.h"
#include "support/scratch_dir.h"

namespace cnm::test {

using Bytes = std::vector<uint8_t>;

inline Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string text(const Bytes& b, size_t from, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()) + from, n);
}

inline uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline uint16_t le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Source tree paths of checked-in fixtures.
inline std::string fixturePath(const std::string& relative) {
  return std::string(CNM_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

// The engine tests' failure handler (see support/recording_handler.h).
using TestHandler = RecordingHandler;

// Registers the drivers, restores the settings and leaves no table open.
struct EngineReset {
  EngineReset() {
    resetSettings();
    dbfdbtInitialise();
    internal::RDDSETDEFAULT(Value::text("DBFDBT"));
    closeAllAreas();
    clearActionRequest();
  }
  ~EngineReset() {
    closeAllAreas();
    clearActionRequest();
    resetSettings();
  }
};

// A disk that fills up: the process file-size limit makes writes past it fail.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit lim = saved_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_);
  }

 private:
  struct rlimit saved_;
  sighandler_t old_;
};

// ---- A DBF file written byte by byte ------------------------------------------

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

// Runs a command and gives its standard output.
inline std::string runCommand(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace cnm::test
