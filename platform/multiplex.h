// The resident music player as the emulated machine sees it: the answer of the
// multiplex interrupt INT 2Fh and far calls into the player's published procedure.
// The player's data (a far pointer to its state record, and the record) is shared
// memory mapped into conventional memory at PLAYER_SEGMENT; the part inherits
// its descriptor, whose number is in KAV_PLAYER_FD (docs/player.md).
#pragma once

#include <cstdint>

#include "pc.h"

// INT 2Fh, called by Intr. Answers the player's signature request when a player
// is attached; leaves the registers unchanged otherwise.
void MultiplexInterrupt(Regs& r);
// Maps the player's page (descriptor KAV_PLAYER_FD) over PLAYER_SEGMENT (the
// first INT 2Fh does it when nothing did before) and, in virtual time, keeps
// the player in lockstep with the clock through the time hook.
void AttachPlayer();
// Unmaps the page (conventional memory there reads 0 again) and removes the
// time hook; the next AttachPlayer looks at the environment anew. Tests call
// it between cases.
void DetachPlayer();
// Before a part reads or writes the player's record: in lockstep, brings the
// record to this moment of the part's clock (the ticks due, the song position
// of the sound at this moment), waiting for the player if it has not mixed so
// far yet. Otherwise the player keeps the record itself and nothing happens.
void ObservePlayer();
// After the time model switched between virtual and real time (timebase.h,
// TimeSwitchTo) at the part's clock now: the player is told and serves the
// part the other way from this moment (the sound device from the sound it
// had mixed ahead, or lockstep from the music where the device left it).
void PlayerFollowTimeBase();
// Real time: how long (microseconds) the record stays as ObservePlayer last
// left it, by the sound heard; 0 when unknown (and always in lockstep).
uint64_t PlayerQuietMicros();
// The in-process transport: a player in the part's own process. The page is
// the part's conventional memory at PLAYER_SEGMENT, and where the part would
// wake a player process or wait for one it calls `serve`, which does all the
// player can do at the part's clock now and returns.
struct LocalPlayer {
  // Fills the page for a part in virtual time or not; false: no player.
  bool (*attach)(uint8_t* page, bool virtual_time);
  void (*serve)();
};
// The next AttachPlayer takes this player instead of looking for a player
// process (nullptr: it looks again).
void OfferLocalPlayer(const LocalPlayer* player);
// A player in this process does all it can at the part's clock now, handing
// on the sound up to it (the page's audio gets it at every refresh this way,
// not only when the part next meets the player). Nothing without one.
void KeepLocalPlayerUp();
// A far call with one 16-bit argument on the stack into resident code.
// Calls into the player become requests the player acts on.
void FarCall(uint32_t far_address, uint16_t argument);
