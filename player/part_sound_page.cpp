// The sound of a part with the player inside, in a web page: each block goes
// to the page (web/kav.js), which queues it on the audio clock that paces the
// pictures, with the show time of its first sample. While the output is held
// back (a start inside the show not reached, the jump to the next scene) the
// sound is not heard, and the page starts its audio clock anew where it
// comes back.
#include <emscripten.h>

#include "platform/timebase.h"
#include "platform/viewer.h"
#include "player/part_sound.h"

namespace {

struct PageSound {
  uint32_t rate_hz = 0;
  int channels = 2;
  bool gap = true;  // the page's audio clock starts anew with the next block
};
PageSound sound = {};

}  // namespace

bool PartSoundOpen(const LockstepSetup& setup, std::string&) {
  sound = {};
  sound.rate_hz = setup.format.rate_hz;
  sound.channels = setup.format.channels;
  EM_ASM({ Module.kavPage.soundBegin($0, $1); }, sound.rate_hz, sound.channels);
  return true;
}

void PartSoundBlock(std::span<const int16_t> samples) {
  if (ViewerOutputHeld() || samples.empty()) {
    sound.gap = true;
    return;
  }
  // The block ends at the part's clock: its first sample's show time.
  const double frames = static_cast<double>(samples.size() / static_cast<size_t>(sound.channels));
  const double at_us = static_cast<double>(NowMicros()) - frames * 1e6 / static_cast<double>(sound.rate_hz);
  EM_ASM({ Module.kavPage.soundBlock(HEAP16.subarray($0 >> 1, ($0 >> 1) + $1), $2, $3); }, samples.data(),
         samples.size(), at_us, sound.gap ? 1 : 0);
  sound.gap = false;
}

bool PartSoundClose(std::string&) {
  EM_ASM({ Module.kavPage.soundEnd(); });
  return true;
}
