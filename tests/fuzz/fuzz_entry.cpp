// The libFuzzer entry of one target, named at build time by KAV_FUZZ_TARGET.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_targets.h"

namespace {

const FuzzTarget& Target() {
  static const FuzzTarget* target = FindFuzzTarget(KAV_FUZZ_TARGET);
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target %s\n", KAV_FUZZ_TARGET);
    std::abort();
  }
  return *target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Target().run(FuzzInput(data, size));
  return 0;
}
