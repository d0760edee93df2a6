// A read-only view of an open file mapped into memory: reads come straight
// from the system's file cache with no system call. Writes still go through
// File::writeAt; the view sees them at once (the mapping is shared with the
// file's cache). The view covers the file as long as it was when mapped; a
// file that grows is mapped again (remap) to see the new part.
//
// A view is an option, never a requirement: map() may fail (no memory
// mapping on the platform, a file the system cannot map, too many views)
// and the caller then reads with File::readAt as before.
//
// A file cut short by another process while it is mapped would make a read
// of the lost part fault. Here such a read gives zeros instead and marks
// the view broken; a caller that reads from a view checks broken() after
// the bytes it took and treats a broken view as a failed read. Bytes read
// from a view may also change at any moment (another process writing): a
// caller checks what it takes, one access at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace cnm {

// Whether views may be made at all (true at start). Off, every map()
// declines and every reader takes the path it takes wherever a view
// cannot be made (shared opens, the Windows build): the tests and fuzz
// targets run each engine case both ways with it. Set it before any file
// is opened; a view made before stays until it is dropped.
void allowFileViews(bool allowed);
bool fileViewsAllowed();

class FileView {
 public:
  FileView() = default;
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // Maps the whole of `file` as it is now, read-only. False (no view) when
  // the file is empty, too large for the address space, or cannot be
  // mapped; any earlier view is dropped either way.
  bool map(const File& file);
  // Maps the file again at its present length (after it grew).
  bool remap(const File& file) { return map(file); }
  void unmap();

  bool isMapped() const { return data_ != nullptr; }
  const uint8_t* data() const { return data_; }
  uint64_t length() const { return length_; }
  // Whether [offset, offset + n) lies within the view.
  bool covers(uint64_t offset, size_t n) const { return offset <= length_ && n <= length_ - offset; }

  // A read of the view met a part the file no longer has (it was cut short
  // since it was mapped): that part read as zeros.
  bool broken() const;

 private:
  const uint8_t* data_ = nullptr;
  uint64_t length_ = 0;
  int slot_ = -1;  // the view's entry in the fault table
};

}  // namespace cnm
