/*
 * Turns a lit object in front of a picture while it sinks to its resting height. The picture is
 * kept in Glossy.BackPicture and copied over the whole frame before each drawing, which also wipes
 * the object's last position. GlossyObjectFrame does one frame and returns whether another is due,
 * so at least one is drawn. The buffers come from OpenGlossyObject and go in EndGlossyObject; the
 * steps between need both.
 */
#include "effects/glossy_object.h"

#include <algorithm>
#include <span>

#include "effects/glossy_light.h"
#include "effects/toolkit.h"
#include "platform/memory.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "schedule/schedule.h"
#include "show/player_link.h"

namespace {

constexpr int32_t EFFECT_END = StepTicks(ShowStepId::GlossyObject);
constexpr SongCue SONG_END = StepUntil(ShowStepId::GlossyObject);
static_assert(SONG_END.row == 0, "the effect reads the order alone");
constexpr int16_t START_OFFSET = -220;  // the object starts 220 pixels above its rest
constexpr size_t RAMP_HALF = OBJECT_RAMP_BYTES / 2;

std::span<uint8_t, FRAME_BYTES> BackPicture() { return std::span<uint8_t, FRAME_BYTES>(Glossy.BackPicture, FRAME_BYTES); }

// The two ramps, each as one run of DAC writes from its first entry.
void WriteObjectRamps() {
  // The DAC moves to the next entry after three data bytes, so one index write serves a whole run:
  // 192 bytes fill the 64 entries 128..191.
  PortOut8(DAC_WRITE_INDEX, OBJECT_RAMP_FIRST);
  for (size_t i = 0; i < RAMP_HALF; ++i) PortOut8(DAC_DATA, Glossy.ObjectRamps[i]);
  PortOut8(DAC_WRITE_INDEX, BRIGHT_RAMP_FIRST);
  for (size_t i = RAMP_HALF; i < OBJECT_RAMP_BYTES; ++i) PortOut8(DAC_DATA, Glossy.ObjectRamps[i]);
}

}  // namespace

void OpenGlossyObject() {
  OpenGlossyScene("kav.031");
  Glossy.BackPicture = GetMem(FRAME_BYTES);
}

void StartGlossyObjectFrames() {
  Glossy.ObjectRamps = ObjectRampColours();
  WriteObjectRamps();
  Glossy.YOffset = START_OFFSET;
  Glossy.SpinA = 1;
  Glossy.SpinB = 1;
  StartGlossyClock();
}

int16_t NextYOffset(int16_t y_offset, int32_t time_step) {
  // The last step may overshoot: -2 with a step of 5 gives 3, and the offset then stays at 3.
  return y_offset < 0 ? Wrap16(y_offset + time_step) : y_offset;
}

bool GlossyObjectContinues(uint8_t order, int32_t time_now) { return order < SONG_END.order && time_now <= EFFECT_END; }

bool GlossyObjectFrame() {
  TickFrameClock();
  const GlossyFactors f = TurnGlossy(Real(Mul32(Glossy.SpinA, Frame.TimeStep)),
                                     Real(Mul32(Glossy.SpinB, Frame.TimeStep)));
  std::copy(BackPicture().begin(), BackPicture().end(), FrameBytes().begin());
  RotateGlossyObject(f, Glossy.YOffset);
  LightGlossyObject();
  DrawObject(OBJECT_RAMP_FIRST);
  // Moved on after drawing, so the first frame shows the object at the full -220.
  Glossy.YOffset = NextYOffset(Glossy.YOffset, Frame.TimeStep);
  ShowFrame();
  uint8_t order = 0, row = 0;
  GetSongPosition(order, row);
  WaitRefresh();
  return GlossyObjectContinues(order, Frame.TimeNow);
}

void EndGlossyObject() {
  FreeMem(Frame.FrameBuffer, FRAME_BYTES);
  FreeMem(Glossy.BackPicture, FRAME_BYTES);
  Frame.FrameBuffer = nullptr;
  Glossy.BackPicture = nullptr;
}

void GlossyObjectEffect() {
  OpenGlossyObject();
  ShowPictureFadeIn("kav.011", BackPicture());
  StartGlossyObjectFrames();
  while (GlossyObjectFrame()) {
  }
  EndGlossyObject();
}
