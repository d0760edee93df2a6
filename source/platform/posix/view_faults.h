// Between the owner of the fatal signals and the file views: the one thing
// the signal handler asks of the view layer.
#pragma once

#include <cstdint>

namespace cnm {

// Called from the SIGBUS handler with the faulting address. When it lies
// in a view (current or retired), the faulting page is replaced by a page
// of zeros, the view is marked broken and the answer is true: the read can
// run again. Async-signal-safe: a lookup in a fixed table, the page size
// kept when the first view was made, and one mmap.
bool recoverViewFault(uintptr_t address);

}  // namespace cnm
