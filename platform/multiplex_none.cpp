// Built when this tree has no player link: INT 2Fh finds no resident player and
// far calls into resident code do nothing.
#include "multiplex.h"

void MultiplexInterrupt(Regs&) {}

void FarCall(uint32_t, uint16_t) {}

void ObservePlayer() {}
void PlayerFollowTimeBase() {}
void DetachPlayer() {}
