// Windows file views: a read-only section of the file mapped whole
// (CreateFileMappingA, MapViewOfFile), and the recovery of reads of pages
// that cannot be read.
//
// A read-only section cannot reach past the file's end, and no address
// space can be held for a view to grow into (a placeholder reservation is
// not to be had everywhere), so a view covers the file as far as it reached
// when mapped. A file that grew is mapped anew once it has doubled (and
// grown by kMinGrowth at least), the old mapping retired; a view
// keeps at most kMaxRetired retired mappings, and then stays as it is. The
// part of a grown file that no mapping covers yet is read from the file
// (file_view.h).
//
// Every mapping (current or retired) has an entry in a fixed table of
// address ranges, which a vectored exception handler searches: a read that
// faults inside a range (EXCEPTION_IN_PAGE_ERROR: a disk error, a network
// file whose server went away; an access violation where another process
// cut the file short, as Wine reports it) gets the whole mapping replaced
// by reserved address space, whose pages are committed as zeros as reads
// meet them, the faulting one first; the entry is marked broken and the
// read runs again. A view cannot be replaced page by page: the lost pages
// and the rest of the mapping read zeros alike from then on, which a
// reader that checks broken() never tells apart. Writes never fault here:
// a view is never written.
#include "platform/file_view.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace cnm {
namespace {

constexpr int kMaxMappings = 256;
// A grown file is mapped anew once it has doubled, and grown by this much
// at least: a table that gains records one by one is not mapped again for
// each, nor an index for each page.
constexpr uint64_t kMinGrowth = uint64_t{64} << 10;
// Doubling each time, sixteen retired mappings take a view from 64 KB to
// 4 GB.
constexpr size_t kMaxRetired = 16;

struct MappedRange {
  std::atomic<uintptr_t> begin{0};  // 0: a free entry
  std::atomic<uintptr_t> end{0};    // the end of the mapping's last page
  std::atomic<int> broken{0};
  // Replaced by reserved address space after a fault (released with
  // VirtualFree, not UnmapViewOfFile).
  std::atomic<int> zeroed{0};
};

MappedRange g_ranges[kMaxMappings];
std::atomic<uintptr_t> g_pageSize{0};
std::atomic<bool> g_viewsAllowed{true};
std::atomic<bool> g_handlerInstalled{false};
std::atomic<unsigned> g_faultsRecovered{0};  // in any view, since the start

HANDLE toHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

int freeEntry() {
  for (int i = 0; i < kMaxMappings; ++i)
    if (g_ranges[i].begin.load(std::memory_order_acquire) == 0) return i;
  return -1;
}

void release(int entry) {
  MappedRange& r = g_ranges[entry];
  void* begin = reinterpret_cast<void*>(r.begin.load());
  bool zeroed = r.zeroed.load() != 0;
  r.begin.store(0, std::memory_order_release);
  r.end.store(0);
  if (zeroed)
    VirtualFree(begin, 0, MEM_RELEASE);
  else
    UnmapViewOfFile(begin);
}

bool fileLength(intptr_t handle, uint64_t* length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(toHandle(handle), &size) || size.QuadPart < 0) return false;
  *length = static_cast<uint64_t>(size.QuadPart);
  return true;
}

// Whether a file of `mapped` bytes that has grown to `length` is worth a
// new mapping.
bool grownEnough(uint64_t mapped, uint64_t length) {
  uint64_t growth = mapped > kMinGrowth ? mapped : kMinGrowth;
  return length - mapped >= growth;
}

// Makes the page at `address` of a faulted mapping readable as zeros: the
// first time, the mapping is given up for reserved address space at the
// same place. False when that cannot be done, or when the page already
// reads as zeros (the fault is not a lost page of the view).
bool readAsZeros(MappedRange& r, uintptr_t address) {
  uintptr_t page = g_pageSize.load(std::memory_order_relaxed);
  void* begin = reinterpret_cast<void*>(r.begin.load(std::memory_order_relaxed));
  size_t size = static_cast<size_t>(r.end.load(std::memory_order_relaxed) - r.begin.load(std::memory_order_relaxed));
  void* at = reinterpret_cast<void*>(address & ~(page - 1));
  if (r.zeroed.load(std::memory_order_relaxed) == 0) {
    if (!UnmapViewOfFile(begin)) return false;
    // Between the unmap and the reservation nothing else of this process
    // maps memory: one thread reads tables.
    if (VirtualAlloc(begin, size, MEM_RESERVE, PAGE_NOACCESS) != begin) return false;
    r.zeroed.store(1, std::memory_order_relaxed);
  } else {
    MEMORY_BASIC_INFORMATION state;
    if (VirtualQuery(at, &state, sizeof state) == 0 || state.State == MEM_COMMIT) return false;
  }
  return VirtualAlloc(at, page, MEM_COMMIT, PAGE_READONLY) == at;
}

bool recoverViewFault(uintptr_t address) {
  if (address == 0 || g_pageSize.load(std::memory_order_relaxed) == 0) return false;
  for (MappedRange& r : g_ranges) {
    uintptr_t begin = r.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= r.end.load(std::memory_order_relaxed)) continue;
    if (!readAsZeros(r, address)) return false;
    r.broken.store(1, std::memory_order_release);
    g_faultsRecovered.fetch_add(1, std::memory_order_release);
    return true;
  }
  return false;
}

// First of all handlers: a read of a view that faulted runs again on
// zeros; every other exception goes on to the handlers after.
LONG CALLBACK onViewFault(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* r = exception->ExceptionRecord;
  bool pageFault = r->ExceptionCode == EXCEPTION_IN_PAGE_ERROR || r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
  // ExceptionInformation: 0 for a read, then the address.
  if (!pageFault || r->NumberParameters < 2 || r->ExceptionInformation[0] != 0) return EXCEPTION_CONTINUE_SEARCH;
  // The read ran between any two calls: the last error stays theirs.
  DWORD lastError = GetLastError();
  bool recovered = recoverViewFault(static_cast<uintptr_t>(r->ExceptionInformation[1]));
  SetLastError(lastError);
  return recovered ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

void takeViewFaults() {
  if (g_handlerInstalled.exchange(true)) return;
  AddVectoredExceptionHandler(1, onViewFault);
}

}  // namespace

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
  if (g_pageSize.load() == 0) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    g_pageSize.store(system.dwPageSize);
  }
  int entry = freeEntry();
  if (entry < 0) return false;
  // Sized by the file as it is now; the view keeps the section alive.
  HANDLE section = CreateFileMappingA(toHandle(file.handle_), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!section) return false;
  void* p = MapViewOfFile(section, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(length));
  CloseHandle(section);
  if (!p) return false;
  takeViewFaults();
  uintptr_t page = g_pageSize.load();
  uint64_t mapped = (length + page - 1) / page * page;
  MappedRange& r = g_ranges[entry];
  uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  r.broken.store(0);
  r.zeroed.store(0);
  r.end.store(begin + static_cast<uintptr_t>(mapped));
  r.begin.store(begin, std::memory_order_release);
  data_ = static_cast<const uint8_t*>(p);
  length_ = viewed_ = reserved_ = length;
  slot_ = entry;
  return true;
}

bool FileView::refresh(const File& file) {
  if (!data_) return false;
  uint64_t length = 0;
  ++lengthQueries_;
  if (!fileLength(file.handle_, &length)) return false;
  length_ = length;
  if (length <= reserved_) {
    viewed_ = length;
    return true;
  }
  viewed_ = reserved_;
  if (!grownEnough(reserved_, length) || retired_.size() >= kMaxRetired) return true;
  // A larger mapping beside this one, which is then retired; without one
  // the view stays as it is.
  int current = slot_;
  if (mapAnew(file)) retired_.push_back(current);
  return true;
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
