// The show's two songs, composed in code.
#pragma once

#include <vector>

#include "assets/music/xm.h"

namespace kav::music {

// Channel layout shared by both songs.
enum Channel : int {
  kChKick,
  kChSnare,
  kChHats,
  kChPerc,
  kChBass,
  kChPad /* three channels */,
  kChLead = kChPad + 3,
  kChLeadEcho,
  kChArp,
  kChArpEcho,
  kChCounter,
  kChFx,
  kChHarmony,
  kChSub,
  kChannelCount
};

constexpr int kMainSongOrders = 29;
constexpr int kMainSongBpm = 115;
constexpr int kEndSongBpm = 100;
// Global volume at the start of the main song (the end song a little above it):
// headroom so that the loudest moments stay below -1 dBFS at full player volume.
constexpr uint8_t kMasterVolume = 54;
constexpr int kEndSongOrders = 9;

// The songs take the instruments of MakeInstruments (instruments.h) for their tempo.
// KAV.003: plays under the main part; its sections change where the show changes.
XmModule ComposeMainSong(std::vector<XmInstrument> instruments);
// KAV.004: plays under the credits and loops without a seam.
XmModule ComposeEndSong(std::vector<XmInstrument> instruments);

}  // namespace kav::music
