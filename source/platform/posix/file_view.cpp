// POSIX implementation of file views: mmap(MAP_SHARED, PROT_READ), and a
// SIGBUS handler for the reads of a view whose file was cut short.
//
// The handler is async-signal-safe: it looks the fault address up in a
// fixed table of view ranges, maps a page of zeros over the faulting page
// (the read then runs again and finds zeros) and marks the view broken. A
// fault outside every view goes on to the handler that was there before.
#include "platform/file_view.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace cnm {
namespace {

constexpr int kMaxViews = 256;

struct ViewRange {
  std::atomic<uintptr_t> begin{0};  // 0: free
  std::atomic<uintptr_t> end{0};
  std::atomic<int> broken{0};
};

ViewRange g_views[kMaxViews];
std::atomic<bool> g_viewsAllowed{true};
struct sigaction g_previous;
std::atomic<bool> g_handlerSet{false};

void passOn(int sig, siginfo_t* info, void* context) {
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) {
      g_previous.sa_sigaction(sig, info, context);
      return;
    }
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN && g_previous.sa_handler) {
    g_previous.sa_handler(sig);
    return;
  }
  // The default course: the faulting read runs again and ends the process.
  signal(sig, SIG_DFL);
}

void onBusError(int sig, siginfo_t* info, void* context) {
  uintptr_t at = info->si_code == BUS_ADRERR ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  for (ViewRange& v : g_views) {
    uintptr_t begin = v.begin.load(std::memory_order_acquire);
    if (begin == 0 || at == 0 || at < begin || at >= v.end.load(std::memory_order_acquire)) continue;
    uintptr_t page = at & ~(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) - 1);
    void* zeros = mmap(reinterpret_cast<void*>(page), static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    v.broken.store(1, std::memory_order_release);
    return;
  }
  passOn(sig, info, context);
}

// Puts the handler in first place. Another handler installed since (the
// console's) becomes the one faults outside the views go on to.
void ensureHandler() {
  struct sigaction current;
  if (sigaction(SIGBUS, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == onBusError) return;
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_sigaction = onBusError;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  g_previous = current;
  sigaction(SIGBUS, &sa, nullptr);
  g_handlerSet.store(true);
}

}  // namespace

void allowFileViews(bool allowed) { g_viewsAllowed.store(allowed); }
bool fileViewsAllowed() { return g_viewsAllowed.load(); }

FileView::~FileView() { unmap(); }

bool FileView::map(const File& file) {
  unmap();
  if (!g_viewsAllowed.load(std::memory_order_relaxed)) return false;
  int fd = static_cast<int>(file.handle_);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return false;
  uint64_t length = static_cast<uint64_t>(st.st_size);
  if (length > SIZE_MAX / 2) return false;
  int slot = -1;
  for (int i = 0; i < kMaxViews; ++i) {
    if (g_views[i].begin.load() == 0) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return false;
  void* p = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  ensureHandler();
  uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  g_views[slot].broken.store(0);
  g_views[slot].end.store(begin + static_cast<uintptr_t>(length));
  g_views[slot].begin.store(begin, std::memory_order_release);
  data_ = static_cast<const uint8_t*>(p);
  length_ = length;
  slot_ = slot;
  return true;
}

void FileView::unmap() {
  if (!data_) return;
  g_views[slot_].begin.store(0, std::memory_order_release);
  g_views[slot_].end.store(0);
  munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(length_));
  data_ = nullptr;
  length_ = 0;
  slot_ = -1;
}

bool FileView::broken() const {
  return slot_ >= 0 && g_views[slot_].broken.load(std::memory_order_acquire) != 0;
}

}  // namespace cnm
