// The fade to black of the ripple surface, the flying dots and the membrane:
// each step lowers every component of a range of DAC colours by the frame's
// tick step, read back from the DAC itself.
#pragma once

#include <cstdint>

// Per frame while an effect fades: every component of colours first..last
// (inclusive) that is greater than step is lowered by step, any other becomes
// 0. A step of 0 or less changes nothing, so a fade never brightens.
void FadeDacColours(uint8_t first, uint8_t last, int32_t step);
