// The 2 MB write window of a new NTX file.
#include "rdd/dbfntx/ntx_write_gather.h"

#include <cstring>

#include "rdd/dbfntx/ntx_format.h"

namespace cnm::ntx {

bool WriteGatherer::start() {
  windowBytes_ = kFirstWindowBytes;
  active_ = window_.allocate(windowBytes_);
  windowStart_ = gatheredFirst_ = gatheredEnd_ = 0;
  return active_;
}

// Reaching the 2 MB limit counts as success even if `end` lies beyond it; put then sends the
// window and moves it. A page ending at 41 KB takes a 16 KB window to 64 KB.
bool WriteGatherer::grow(uint64_t end) {
  uint64_t bytes = windowBytes_;
  while (bytes < end && bytes < kWindowBytes) bytes *= 2;
  if (bytes == windowBytes_) return true;
  ZeroedMemory larger;
  if (!larger.allocate(bytes)) return false;
  std::memcpy(larger.data(), window_.data(), windowBytes_);
  window_.swap(larger);
  windowBytes_ = bytes;
  return true;
}

WriteGatherer::Put WriteGatherer::put(File* file, uint64_t offset, const uint8_t* page, int* osCode) {
  if (!active_ || offset < windowStart_) return Put::kNotTaken;
  // Only the window at the start of the file grows. By the time it moves it has its full size.
  if (windowStart_ == 0 && offset + kBlockSize > windowBytes_ && !grow(offset + kBlockSize)) {
    // No memory for a larger first window: what was gathered goes out,
    // and the rest is written page by page.
    bool sent = send(file, osCode);
    active_ = false;
    window_.release();
    return sent ? Put::kNotTaken : Put::kFailed;
  }
  if (offset + kBlockSize > windowStart_ + windowBytes_) {
    if (!send(file, osCode)) return Put::kFailed;
    // Rounds down to a window boundary: a page at 5 MB starts the window at 4 MB.
    windowStart_ = offset - offset % windowBytes_;
    // Pages not gathered in the new stretch must go out as zeros, not as leftovers of the previous
    // one.
    std::memset(window_.data(), 0, windowBytes_);
  }
  std::memcpy(static_cast<uint8_t*>(window_.data()) + (offset - windowStart_), page, kBlockSize);
  // Equal bounds mean nothing is gathered, so the first page sets the start whatever its offset.
  if (gatheredFirst_ == gatheredEnd_ || offset < gatheredFirst_) gatheredFirst_ = offset;
  if (offset + kBlockSize > gatheredEnd_) gatheredEnd_ = offset + kBlockSize;
  return Put::kTaken;
}

bool WriteGatherer::send(File* file, int* osCode) {
  if (gatheredFirst_ == gatheredEnd_) return true;
  const uint8_t* bytes = static_cast<const uint8_t*>(window_.data()) + (gatheredFirst_ - windowStart_);
  bool ok = file->writeAt(gatheredFirst_, bytes, gatheredEnd_ - gatheredFirst_, osCode);
  // The range is emptied even when the write fails, so a later send does not repeat it.
  gatheredFirst_ = gatheredEnd_ = 0;
  written_ = true;
  return ok;
}

bool WriteGatherer::stop(File* file, int* osCode) {
  if (!active_) return true;
  bool ok = send(file, osCode);
  active_ = false;
  window_.release();
  return ok;
}

bool WriteGatherer::takeWritten() {
  bool was = written_;
  written_ = false;
  return was;
}

}  // namespace cnm::ntx
