// POSIX file views: mmap(MAP_SHARED, PROT_READ) of a reservation larger
// than the file, and the recovery of reads of a file cut short under one.
//
// Every mapping (current or retired) has an entry in a fixed table of
// address ranges, which the SIGBUS handler (fatal_signals.cpp) searches
// through recoverViewFault(): a fault inside a range gets a page of zeros
// mapped over the faulting page and marks the entry broken. The table's
// entries are written before the handler can see them (the range's start
// last), and the page size is kept when the first view is made, so the
// handler needs no system call but the one mmap.
#include "platform/file_view.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/posix/fatal_signals.h"
#include "platform/posix/view_faults.h"

namespace cnm {
namespace {

constexpr int kMaxMappings = 256;
// A view reserves room for the file to grow by its own length, at least
// this much: an index that gains pages one by one is mapped again only
// after it has doubled. Kept small, so that the view of a small file most
// often fits the page tables of the mappings beside it: a reservation of a
// megabyte or more needs page tables of its own, made with the view and
// freed with it (each change of them a costly call in a virtual machine).
constexpr uint64_t kMinGrowth = uint64_t{64} << 10;
// Files up to this length have their pages entered into the mapping when it
// is made: one system call instead of a page fault for each page read first
// (a fault costs several times a call, most of all in a virtual machine),
// and a small file is most often read whole.
constexpr uint64_t kPopulateUpTo = uint64_t{64} << 10;

struct MappedRange {
  std::atomic<uintptr_t> begin{0};  // 0: a free entry
  std::atomic<uintptr_t> end{0};    // the end of the reservation
  std::atomic<int> broken{0};
};

MappedRange g_ranges[kMaxMappings];
std::atomic<uintptr_t> g_pageSize{0};
std::atomic<bool> g_viewsAllowed{true};
std::atomic<unsigned> g_faultsRecovered{0};  // in any view, since the start
static_assert(std::atomic<unsigned>::is_always_lock_free, "counted in the fault handler");

uint64_t reservationFor(uint64_t length, uintptr_t page) {
  uint64_t growth = length > kMinGrowth ? length : kMinGrowth;
  // Where doubling does not fit the address space, the file's own length.
  uint64_t want = length <= SIZE_MAX / 4 ? length + growth : length;
  return (want + page - 1) / page * page;
}

int freeEntry() {
  for (int i = 0; i < kMaxMappings; ++i)
    if (g_ranges[i].begin.load(std::memory_order_acquire) == 0) return i;
  return -1;
}

void release(int entry) {
  MappedRange& r = g_ranges[entry];
  uintptr_t begin = r.begin.load();
  uintptr_t end = r.end.load();
  r.begin.store(0, std::memory_order_release);
  r.end.store(0);
  munmap(reinterpret_cast<void*>(begin), end - begin);
}

bool fileLength(intptr_t handle, uint64_t* length) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0 || st.st_size < 0) return false;
  *length = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace

bool recoverViewFault(uintptr_t address) {
  uintptr_t page = g_pageSize.load(std::memory_order_relaxed);
  if (address == 0 || page == 0) return false;
  for (MappedRange& r : g_ranges) {
    uintptr_t begin = r.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= r.end.load(std::memory_order_relaxed)) continue;
    void* zeros = mmap(reinterpret_cast<void*>(address & ~(page - 1)), page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) return false;
    r.broken.store(1, std::memory_order_release);
    g_faultsRecovered.fetch_add(1, std::memory_order_release);
    return true;
  }
  return false;
}

void allowFileViews(bool allowed) { g_viewsAllowed.store(allowed); }
bool fileViewsAllowed() { return g_viewsAllowed.load(); }

FileView::~FileView() { unmap(); }

bool FileView::map(const File& file) {
  unmap();
  return mapAnew(file);
}

bool FileView::mapAnew(const File& file) {
  uint64_t length = 0;
  if (!g_viewsAllowed.load(std::memory_order_relaxed) || !file.isOpen()) return false;
  ++lengthQueries_;
  if (!fileLength(file.handle_, &length) || length == 0 || length > SIZE_MAX / 2) return false;
  if (g_pageSize.load() == 0) g_pageSize.store(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)));
  int entry = freeEntry();
  if (entry < 0) return false;
  uint64_t reserved = reservationFor(length, g_pageSize.load());
  // Population stops at the file's end; the reservation beyond stays empty.
  int flags = MAP_SHARED | (length <= kPopulateUpTo ? MAP_POPULATE : 0);
  void* p = mmap(nullptr, static_cast<size_t>(reserved), PROT_READ, flags, static_cast<int>(file.handle_), 0);
  if (p == MAP_FAILED) return false;
  takeBusErrors();
  MappedRange& r = g_ranges[entry];
  uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  r.broken.store(0);
  r.end.store(begin + static_cast<uintptr_t>(reserved));
  r.begin.store(begin, std::memory_order_release);
  data_ = static_cast<const uint8_t*>(p);
  length_ = viewed_ = length;
  reserved_ = reserved;
  slot_ = entry;
  return true;
}

bool FileView::refresh(const File& file) {
  if (!data_) return false;
  uint64_t length = 0;
  ++lengthQueries_;
  if (!fileLength(file.handle_, &length)) return false;
  if (length <= reserved_) {
    length_ = viewed_ = length;
    return true;
  }
  // Outgrown: the old mapping is retired, still mapped, and a larger one
  // takes its place.
  retire();
  return mapAnew(file);
}

void FileView::retire() {
  if (!data_) return;
  retired_.push_back(slot_);
  data_ = nullptr;
  length_ = viewed_ = reserved_ = 0;
  slot_ = -1;
}

void FileView::unmap() {
  if (data_) release(slot_);
  for (int entry : retired_) release(entry);
  retired_.clear();
  data_ = nullptr;
  length_ = viewed_ = reserved_ = 0;
  slot_ = -1;
}

unsigned FileView::viewFaultsSeen() { return g_faultsRecovered.load(std::memory_order_acquire); }

bool FileView::brokenEntry() const {
  if (slot_ >= 0 && g_ranges[slot_].broken.load(std::memory_order_acquire) != 0) return true;
  for (int entry : retired_)
    if (g_ranges[entry].broken.load(std::memory_order_acquire) != 0) return true;
  return false;
}

}  // namespace cnm
