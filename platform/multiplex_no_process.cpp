// The part's side of the process transport where there are no processes (a
// web page): no page is ever handed down, so the part meets only a player
// in its own process (OfferLocalPlayer), which never sleeps on a word.
#include "multiplex_process.h"

uint8_t* MapHandedPage(uint8_t*) { return nullptr; }
void UnmapHandedPage(uint8_t*) {}
uint32_t ParentPlayer(uint32_t) { return 0; }
bool StillParent(uint32_t) { return false; }
void AwaitWord(uint32_t&, uint32_t, uint32_t) {}
void WakeWord(uint32_t&) {}
