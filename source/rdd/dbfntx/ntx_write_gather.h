// Gathering the pages of a new NTX file into large writes. While a file is
// filled from the bottom up (the bulk build: every page appended, none
// read back), a saved page goes into a window of the file in memory
// instead of being written on its own:
//
//   window    a 2 MB stretch of the file on a 2 MB boundary, in memory;
//             the system keeps such a write as a few large pieces, which
//             the view of the finished file then maps with few
//             translations. The first window starts at 16 KB and doubles
//             as pages come past its end, up to 2 MB, so that a small
//             index costs a small window (the file written is the same).
//   put       a page in or past the window goes into it; one past a full
//             2 MB window sends the window first (the window then moves
//             to the page's stretch); a page below the window is not
//             taken (the caller writes it at once).
//   send      one write of the window from its first to its last page
//             gathered; pages of the window not saved yet (pages still
//             being filled) go out as zeros and are written whole when
//             saved.
// No page may be read from the file while pages are gathered: the file
// lacks what the window holds.
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "platform/zeroed_memory.h"

namespace cnm::ntx {

class WriteGatherer {
 public:
  static constexpr uint64_t kWindowBytes = uint64_t{2} << 20;
  static constexpr uint64_t kFirstWindowBytes = uint64_t{16} << 10;

  enum class Put { kTaken, kNotTaken, kFailed };

  WriteGatherer() = default;
  WriteGatherer(const WriteGatherer&) = delete;
  WriteGatherer& operator=(const WriteGatherer&) = delete;

  // Starts gathering at the start of the file. False (nothing gathered,
  // pages written one by one) when there is no memory for a window.
  bool start();
  bool active() const { return active_; }
  // Takes the page's 1024 bytes at `offset` into the window (see above).
  // kFailed (*osCode) when sending the window failed.
  Put put(File* file, uint64_t offset, const uint8_t* page, int* osCode);
  // Sends what was gathered and gives the window's memory back; false
  // (*osCode) when the write failed.
  bool stop(File* file, int* osCode);
  // Whether a send wrote to the file since the last call; clears the mark.
  bool takeWritten();

 private:
  bool send(File* file, int* osCode);
  // Doubles the first window until it holds [0, end) or is 2 MB; false
  // when there is no memory for a larger one (the window stays as it is).
  bool grow(uint64_t end);

  bool active_ = false;
  bool written_ = false;
  ZeroedMemory window_;  // straight from the system, given back at the stop
  uint64_t windowBytes_ = 0;  // kFirstWindowBytes up to kWindowBytes
  uint64_t windowStart_ = 0;
  uint64_t gatheredFirst_ = 0;  // gatheredFirst_ .. gatheredEnd_ - 1 are to be sent
  uint64_t gatheredEnd_ = 0;
};

}  // namespace cnm::ntx
