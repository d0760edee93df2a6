// The 2 MB write window of a new NTX file.
#include "rdd/dbfntx/ntx_write_gather.h"

#include <cstring>

#include "rdd/dbfntx/ntx_format.h"

namespace cnm::ntx {

bool WriteGatherer::start() {
  active_ = window_.allocate(kWindowBytes);
  windowStart_ = gatheredFirst_ = gatheredEnd_ = 0;
  return active_;
}

WriteGatherer::Put WriteGatherer::put(File* file, uint64_t offset, const uint8_t* page, int* osCode) {
  if (!active_ || offset < windowStart_) return Put::kNotTaken;
  if (offset + kBlockSize > windowStart_ + kWindowBytes) {
    if (!send(file, osCode)) return Put::kFailed;
    windowStart_ = offset - offset % kWindowBytes;
    std::memset(window_.data(), 0, kWindowBytes);
  }
  std::memcpy(static_cast<uint8_t*>(window_.data()) + (offset - windowStart_), page, kBlockSize);
  if (gatheredFirst_ == gatheredEnd_ || offset < gatheredFirst_) gatheredFirst_ = offset;
  if (offset + kBlockSize > gatheredEnd_) gatheredEnd_ = offset + kBlockSize;
  return Put::kTaken;
}

bool WriteGatherer::send(File* file, int* osCode) {
  if (gatheredFirst_ == gatheredEnd_) return true;
  const uint8_t* bytes = static_cast<const uint8_t*>(window_.data()) + (gatheredFirst_ - windowStart_);
  bool ok = file->writeAt(gatheredFirst_, bytes, gatheredEnd_ - gatheredFirst_, osCode);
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
