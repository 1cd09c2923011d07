// The show's two songs, composed in code.
#pragma once

#include "assets/music/xm.h"

namespace kav::music {

// Channel layout shared by both songs.
enum Channel : int {
    kChKick, kChSnare, kChHats, kChPerc, kChBass, kChPad /* three channels */, kChLead = kChPad + 3,
    kChLeadEcho, kChArp, kChArpEcho, kChCounter, kChFx, kChHarmony, kChSub, kChannelCount
};

constexpr int kMainSongOrders = 29;
constexpr int kEndSongOrders = 9;

// KAV.003: plays under the main part; its sections change where the show changes.
XmModule ComposeMainSong();
// KAV.004: plays under the credits and loops without a seam.
XmModule ComposeEndSong();

}  // namespace kav::music
