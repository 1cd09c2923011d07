// The part's side of the process transport: the page a player process hands
// down (its descriptor in KAV_PLAYER_FD), the futex waits on its words, and
// whether that player is still the part's parent. Everything the part's link
// to the player asks of the operating system is here.
#pragma once

#include <cstdint>

// The page the player handed down, mapped at `at` (page-aligned, in
// conventional memory): only a sealed memory file of at least a page that the
// player has finished; nullptr without one.
uint8_t* MapHandedPage(uint8_t* at);
// Conventional memory (zeros) again where the page was mapped.
void UnmapHandedPage(uint8_t* at);
// The page's player when it is the part's parent; 0 otherwise.
uint32_t ParentPlayer(uint32_t player_pid);
// Whether `player` (non-zero) is still the part's parent.
bool StillParent(uint32_t player);
// Sleeps while `word` holds `seen`, at most timeout_ms; the player wakes it.
void AwaitWord(uint32_t& word, uint32_t seen, uint32_t timeout_ms);
// Wakes a player asleep on `word`.
void WakeWord(uint32_t& word);
