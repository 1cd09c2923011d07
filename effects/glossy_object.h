// The glossy object over a picture: the last effect of the main part. The
// picture kav.011 fades in, then the object of kav.031 turns in front of it,
// lit in the yellow-green-to-white ramps, sinking into place from above. Ends
// when the song reaches order 28 or after tick 1000.
#pragma once

#include <cstdint>

// The show sequencer, last. Sets mode 13h itself; leaves the last frame on screen.
void GlossyObjectEffect();

// The steps of the effect, for its frame loop and the fuzz targets.
// Start: mode 13h, the object of kav.031 and its scene, the picture's buffer.
void OpenGlossyObject();
// After the picture is up: the object's ramps into the DAC, the object above
// its rest, the clock from tick 0.
void StartGlossyObjectFrames();
// One frame over the picture; true while the effect goes on.
bool GlossyObjectFrame();
// End: frees the frame and the picture's buffer.
void EndGlossyObject();

// The sinking offset: grows by the frame's step while it is negative.
int16_t NextYOffset(int16_t y_offset, int32_t time_step);
// True while the effect goes on after a frame at this song order and tick.
bool GlossyObjectContinues(uint8_t order, int32_t time_now);
