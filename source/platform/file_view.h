// A read-only view of an open file mapped into memory: reads come straight
// from the system's file cache with no system call. Writes still go through
// File::writeAt; the view sees them at once (the mapping is shared with the
// file's cache).
//
// Where the system lets a mapping hold address space beyond the file's
// end, a view reserves room to grow, so that a file that grows is seen at
// the same address: refresh() asks the file's length again and the view
// covers the new part without being mapped again. Where it does not (a
// read-only mapping there ends at the file's end), the view covers the
// file as far as it reached when mapped, and refresh() maps it anew once
// it has doubled, a bounded number of times; the part between
// is not covered and is read from the file (covers() false, fileHolds()
// true). A new mapping is made before the old one goes; the old one stays
// mapped (retired) until unmap(), so that a pointer taken into the view
// before is never left dangling.
//
//   address   data()                  data() + length()    reservation end
//             |<-- the file as known -->|<-- reserved, not read -->|
//
// A view is an option, never a requirement: map() may fail (no memory
// mapping on the platform, a file the system cannot map, too many views,
// views turned off) and the caller then reads with File::readAt as before.
//
// A file is never cut shorter while a view of it (current or retired) is
// mapped: some systems refuse it. The owner of the view unmaps it first and
// maps the file again after (a file that grows or keeps its length keeps
// its view).
//
// A file cut short by another process while it is mapped, or a page of it
// the system cannot read (a disk error, a network file whose server went
// away), would make a read of the lost pages fault. Here such a read gives
// zeros instead and marks the view broken (the system's fault handler asks
// recoverViewFault, see platform/posix/fatal_signals.h and
// platform/windows/file_view.cpp): a caller that reads from a view checks
// broken() after the bytes it took and treats a broken view as a failed
// read. Once broken, a mapping may read zeros anywhere, not only in the
// lost pages. Within the page where the file now ends the lost bytes read
// as zeros with no fault at all: a caller that finds zeros where its data
// never has them asks refresh() whether the file still reaches that far.
// Past the file's end nothing but zeros is ever read, so a byte that is not
// zero shows, without a call, that the file reached past it when it was
// read. Bytes read from a view may also change at any moment (another
// process writing): a caller checks what it takes, one access at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace cnm {

// Whether views may be made at all (true at start). Off, every map()
// declines and every reader takes the path it takes wherever a view
// cannot be made (shared opens, a file the system will not map): the tests and fuzz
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

  // Maps `file` as it is now, read-only, with room to grow. False (no
  // view) when the file is empty, too large for the address space, or
  // cannot be mapped; any earlier view is dropped either way.
  // REQUIRES: no pointer into an earlier view is used afterwards.
  bool map(const File& file);
  // Asks the file's length again and makes the view cover it: at the same
  // address while the reservation holds it, else in a new larger mapping
  // (the old one retired); where no room can be reserved, as far as the
  // mapping reaches until the file has grown enough for a new one (see
  // above). A file grown shorter is covered only as far as it now reaches.
  // False when the length cannot be had, or when a larger mapping was
  // needed and none can be made (then the view is no longer mapped;
  // pointers taken before stay readable). REQUIRES: isMapped().
  bool refresh(const File& file);
  // Stops reading through the view (after it broke): isMapped() is false
  // from now on, but its addresses stay readable until unmap().
  void retire();
  // Unmaps the view and every retired mapping.
  // REQUIRES: no pointer into the view is used afterwards.
  void unmap();

  bool isMapped() const { return data_ != nullptr; }
  const uint8_t* data() const { return data_; }
  // The file's length as last asked (at map or refresh).
  uint64_t length() const { return length_; }
  // Whether [offset, offset + n) lies within the view.
  bool covers(uint64_t offset, size_t n) const { return offset <= viewed_ && n <= viewed_ - offset; }
  // Whether the file, as long as last asked, holds [offset, offset + n):
  // a part it holds that the view does not cover is read from the file.
  bool fileHolds(uint64_t offset, size_t n) const { return offset <= length_ && n <= length_ - offset; }

  // A read of the view (or of a mapping it retired) met a part the file no
  // longer has: that part read as zeros. Asked after every read, so the
  // usual answer costs one load: no view of the process has broken.
  bool broken() const { return viewFaultsSeen() != 0 && brokenEntry(); }

  // How many times the view has asked the file's length (each map() and
  // refresh(): a system call each), for tests of what a read costs.
  unsigned lengthQueries() const { return lengthQueries_; }

 private:
  // How many faults in views the process has recovered from (the fault
  // handler counts them), and whether one of this view's mappings met one.
  static unsigned viewFaultsSeen();
  bool brokenEntry() const;

  // Maps the file as it is now beside whatever the view holds.
  bool mapAnew(const File& file);

  const uint8_t* data_ = nullptr;
  uint64_t length_ = 0;
  uint64_t viewed_ = 0;       // the bytes of the file the view covers: at most length_
  uint64_t reserved_ = 0;     // bytes of address space the current mapping holds
  int slot_ = -1;             // the current mapping's entry in the fault table
  std::vector<int> retired_;  // the entries of retired mappings
  unsigned lengthQueries_ = 0;
};

}  // namespace cnm
