// The part of File that is the same on every system: ownership of the
// handle. Opening, reading, writing and closing are the system's own
// (platform/posix/file.cpp, platform/windows/file.cpp).
#include "platform/file.h"

#include <utility>

namespace cnm {

File::~File() { close(); }

File::File(File&& other) noexcept : handle_(other.handle_), name_(std::move(other.name_)) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    name_ = std::move(other.name_);
    other.handle_ = -1;
  }
  return *this;
}

}  // namespace cnm
