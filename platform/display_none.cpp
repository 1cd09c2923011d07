// The headless backend: nothing is shown; program output goes to stdout.
#include <cstdio>

#include "display_local.h"

namespace {

bool NoneOpen(ProgramKind) { return true; }
void NonePresent(uint64_t) {}
void NonePoll() {}
void NoneWriteStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}
void NoneClose() { std::fflush(stdout); }

}  // namespace

const DisplayBackend kDisplayNone = {"none", NoneOpen, NonePresent, NonePoll, NoneWriteStdout, NoneClose};
