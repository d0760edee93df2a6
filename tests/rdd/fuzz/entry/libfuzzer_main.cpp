// The fuzzer's entry points for one target, chosen when it is built
// (CNM_FUZZ_TARGET names its function in fuzz_targets.h). Before the first
// input the read path is chosen from the environment (fuzz_support.h):
//
//   CNM_FILE_VIEWS=off ./ntx_fuzz ...    the buffered path
//   ./ntx_fuzz ...                       through file views
#include <cstdint>
#include <cstdio>

#include "rdd/fuzz/fuzz_support.h"
#include "rdd/fuzz/fuzz_targets.h"

#ifndef CNM_FUZZ_TARGET
#error "CNM_FUZZ_TARGET names the target's function"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::fprintf(stderr, "read path: %s\n", cnm::fuzz::chooseReadPath());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cnm::fuzz::CNM_FUZZ_TARGET(data, size);
  return 0;
}
