// Pages of an NTX file read where they lie in a view of the file
// (platform/file_view.h), for a file used exclusively: a search then reads
// each page without a system call or a copy.
//
// The view's bytes are the file's, which nothing but this process may
// change, yet they are checked as if anyone could:
//   - a page is checked as a whole (Page::wellFormed) the first time it is
//     seen in a generation of the tree; the tree changes (a write lock, a
//     dropped cache) start a new generation, whose pages are checked anew
//     (the checked pages are one bit each, by page number);
//   - every access of a sight is checked on its own (PageSight);
//   - a file cut short under the view reads zeros and breaks the view: the
//     reader asks broken() after what it read, and a broken view is retired
//     (no longer read; pages come from the file through the cache).
// The view follows the file as it grows (FileView::refresh); a sight taken
// before stays readable until close().
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/file_view.h"
#include "platform/prefetch.h"
#include "rdd/dbfntx/ntx_page.h"

namespace cnm::ntx {

class MappedPages {
 public:
  enum class Answer {
    kSight,      // *sight is the page where it lies
    kElsewhere,  // no usable view covers the page: read it from the file
    kBad,        // the page is not a well-formed page, or the view broke
  };

  MappedPages(uint16_t keySize, uint16_t maxItems) : keySize_(keySize), maxItems_(maxItems) {}
  MappedPages(const MappedPages&) = delete;
  MappedPages& operator=(const MappedPages&) = delete;

  // The page at `offset` (a multiple of 1024, not 0) where it lies in the
  // view of `file`, mapped or grown to cover it when it can be. `generation`
  // is the tree's (see above); `epoch` goes into the sight.
  Answer sight(const File& file, uint32_t offset, uint64_t generation, uint64_t epoch, PageSight* out);
  // Starts fetching the page at `offset` into the processor's cache when
  // the view covers it (a search about to step down to it then waits for
  // one fetch, not one per key it compares). Reads nothing.
  void prefetch(uint32_t offset) const {
    // Pages lie on multiples of 1024 in a view that starts on a line.
    if (view_.covers(offset, kBlockSize)) prefetchLines<kBlockSize>(view_.data() + offset);
  }
  // Whether a read of the view met a part the file lost since it was
  // mapped: true once, and the view is then retired.
  bool broken();
  // The file's length as the view knows it (mapped now if it can be), or 0
  // when there is no view.
  uint64_t length(const File& file);
  bool mapped() const { return view_.isMapped(); }
  // Unmaps the view. REQUIRES: no sight of it is used afterwards.
  void close() { view_.unmap(); }

 private:
  bool covers(const File& file, uint32_t offset);

  uint16_t keySize_;
  uint16_t maxItems_;
  bool broke_ = false;  // the view broke: pages come from the file from now on
  FileView view_;
  std::vector<uint8_t> checked_;  // pages checked in checkedGeneration_, by number (1: checked)
  uint64_t checkedGeneration_ = 0;
};

}  // namespace cnm::ntx
