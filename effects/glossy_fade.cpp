/*
 * Draws a turning lit object on a cleared frame and makes it appear and vanish by rewriting its
 * palette entries, while the pixels keep their full shades. Each frame turns the angles, rotates,
 * lights and draws, then moves Glossy.Brightness on and writes the scaled ramps just before the
 * frame is shown. Glossy.ObjectRamps itself stays unscaled, so rounding never adds up from frame
 * to frame.
 */
#include "effects/glossy_fade.h"

#include <algorithm>

#include "effects/glossy_light.h"
#include "effects/toolkit.h"
#include "platform/memory.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "schedule/schedule.h"
#include "show/player_link.h"

namespace {

constexpr int32_t FADE_IN_UNTIL = 300;   // ticks, compared strictly
constexpr int32_t FADE_OUT_FROM = 800;
constexpr int32_t EFFECT_END = StepTicks(ShowStepId::GlossyFade);
constexpr int16_t FULL_BRIGHTNESS = 127;

void StartGlossyFade() {
  OpenGlossyScene("kav.032");
  Glossy.ObjectRamps = ObjectRampColours();  // written to the DAC scaled, every frame
  StartGlossyClock();
}

// 4/3 degree a tick about Z, one degree a tick about X.
GlossyFactors TurnGlossyFade() {
  return TurnGlossy(Real(Mul32(4, Frame.TimeStep)) / 3, Real(Frame.TimeStep));
}

}  // namespace

// Both time tests are strict, so the brightness holds from tick 300 to tick 800. 120 with a step
// of 10 becomes 130, then 127.
int16_t NextBrightness(int16_t brightness, int32_t time_now, int32_t time_step) {
  if (time_now < FADE_IN_UNTIL) {
    if (brightness < FULL_BRIGHTNESS) brightness = Wrap16(brightness + time_step);
    if (brightness > FULL_BRIGHTNESS) brightness = FULL_BRIGHTNESS;
  }
  if (time_now > FADE_OUT_FROM) {
    if (brightness > 0) brightness = Wrap16(brightness - time_step);
    if (brightness < 0) brightness = 0;
  }
  return brightness;
}

void WriteScaledRamps(int16_t brightness) {
  PortOut8(DAC_WRITE_INDEX, OBJECT_RAMP_FIRST);
  for (uint8_t b : Glossy.ObjectRamps) {
    // The shift divides by 128, so even the top brightness 127 turns a component of 63 into 8001
    // >> 7 = 62.
    PortOut8(DAC_DATA, static_cast<uint8_t>(static_cast<uint32_t>(Mul32(b, brightness)) >> 7));
  }
}

void GlossyFadeEffect() {
  StartGlossyFade();
  do {
    TickFrameClock();
    const GlossyFactors f = TurnGlossyFade();
    std::ranges::fill(FrameBytes(), uint8_t{0});
    RotateGlossyObject(f, 0);
    LightGlossyObject();
    DrawObject(OBJECT_RAMP_FIRST);
    Glossy.Brightness = NextBrightness(Glossy.Brightness, Frame.TimeNow, Frame.TimeStep);
    WriteScaledRamps(Glossy.Brightness);
    ShowFrame();
    uint8_t order = 0, row = 0;
    GetSongPosition(order, row);  // read as every effect does; the fade ends by ticks alone
    WaitRefresh();
  } while (Frame.TimeNow <= EFFECT_END);
  FreeMem(Frame.FrameBuffer, FRAME_BYTES);
  Frame.FrameBuffer = nullptr;
}
