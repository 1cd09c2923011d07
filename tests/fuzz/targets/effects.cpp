// The data files of the main part's effects. The input stands in for one file;
// the effect's other files come from the show folder, and the effect runs
// from its start to its end under a fast stand-in player (a few frames). The
// "_read" targets, for deep fuzzing, run the file's reader alone where what it
// reads is only pixels or colours, else the reader and one frame of what the
// file steers (the one-frame player), without the effect's steps that take
// nothing from the file.
#include <array>
#include <string_view>

#include "effects/glossy_fade.h"
#include "effects/glossy_light.h"
#include "effects/glossy_object.h"
#include "effects/dots.h"
#include "effects/membrane.h"
#include "effects/ripple.h"
#include "effects/shaded_object.h"
#include "effects/title.h"
#include "effects/toolkit.h"
#include "platform/memory.h"
#include "platform/pc.h"
#include "platform/timebase.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

constexpr size_t MAX_FILES = 4;

// One run: the effects in order, and the files they read.
struct EffectRun {
  std::array<std::string_view, MAX_FILES> files{};
  void (*effects)() = nullptr;
  int32_t start_ticks = 0;  // the player's counter when the first effect starts
  uint32_t ticks_per_second = WHOLE_EFFECT_TICKS_PER_SECOND;  // 0: a reader alone, no player
};

// Each run starts from the program's initial data.
void ResetEffects() {
  title = {};
  Scene = {};
  Raster = {};
  Frame = {};
  Rotator = {};
  Shaded = {};
  Glossy = {};
  Membrane = {};
  MembraneScene = {};
  Ripple = {};
  Dots = {};
}

// The main part sets mode 13h before its first effect; the effects that need
// another mode set it themselves.
void SetMode13() {
  Regs r;
  r.ax = 0x13;
  Intr(0x10, r);
}

// The membrane follows the shaded object and meets the object tables it left.
void ShadedObjectAndMembrane() {
  MembraneReset();
  ShadedObjectEffect();
  MembraneEffect();
}

// The ripple surface and the dots follow one another from order 17 on.
void RippleAndDots() {
  RippleEffect();
  DotsPrepare();
  DotsEffect();
}

void Dots() {
  DotsPrepare();
  DotsEffect();
}

// Only the pixels or colours of a file: its reader alone, into a buffer of
// the effect's size. Four separate arrays, not one struct: AddressSanitizer
// guards each global on its own, so a write past one is caught.
std::array<uint8_t, TITLE_SCREEN_BYTES> backdrop = {};
std::array<uint8_t, TITLE_FONT_BYTES> title_font = {};
std::array<uint8_t, STRIP_BYTES> strip = {};
std::array<uint8_t, TEXTURE_BYTES> texture = {};

std::array<uint8_t, MASK_BYTES> mask = {};
std::array<uint8_t, FULL_PALETTE_BYTES> picture_palette = {};
std::array<uint8_t, FRAME_BYTES> picture = {};

void ReadBackdrop() { LoadBackdrop("kav.020", backdrop); }
void ReadTitleFont() { LoadTitleFont("kav.021", title_font); }
void ReadLogoStrip() { LoadLogoStrip("kav.010", strip); }
void ReadTexture() {
  Rotator.Texture = texture.data();
  LoadTexture("kav.020");
}
void ReadRipplePalette() { LoadRipplePalette(); }
void ReadMask() {
  Ripple.MaskImage = mask.data();
  LoadMask();
}
void ReadGlossyPicture() { ReadFullPicture("kav.011", picture_palette, picture); }

// The buffers of the ripple surface's frame.
std::array<uint16_t, DISTANCE_ENTRIES> distances = {};
std::array<uint16_t, WAVE_ENTRIES> waves = {};
std::array<uint8_t, FRAME_BYTES> ripple_frame = {};

// The distance table steers the heights' index into WaveTable and so where
// each block lands in the frame: its reader and the field drawn once. The
// palette, the mask (zero: no point darkened) and the window's copy to the
// screen take nothing from it.
void DistancesAndField() {
  Ripple.DistanceTable = distances.data();
  Ripple.WaveTable = waves.data();
  Ripple.MaskImage = mask.data();
  Frame.FrameBuffer = ripple_frame.data();
  mask = {};
  LoadDistanceTable();
  FillRippleTables();
  AdvanceRipplePhase();  // as the first frame does
  DrawRippleField();
}

// The object steers the frame: its reader and one frame of the glossy object,
// over a blank picture (kav.011, faded in before, is not drawn from it).
void GlossyObjectOverBlank() {
  OpenGlossyObject();
  StartGlossyObjectFrames();
  GlossyObjectFrame();
  EndGlossyObject();
}

// The object steers the frame: its reader and one frame of the object. At
// this speed the intro passes in its first frame, which shows the rotating
// texture alone: the wait stands in for it undrawn, and the object's frame
// comes on the black background, with the strip blank (kav.020 and kav.010
// are not drawn from the object).
void ShadedObjectFrame() {
  OpenShadedObject();
  Shaded.Strip = GetMem(STRIP_BYTES);
  WaitRefresh();
  DrawObjectFrame();
  ShowFrame();
  EndShadedObject();
}

constexpr EffectRun TITLE = {{"kav.020", "kav.021"}, TitleScreen};
constexpr EffectRun SHADED = {{"kav.030", "kav.020", "kav.010"}, ShadedObjectAndMembrane};
constexpr EffectRun GLOSSY = {{"kav.031", "kav.011"}, GlossyObjectEffect};
constexpr EffectRun FADE = {{"kav.032"}, GlossyFadeEffect};
constexpr EffectRun RIPPLE = {{"kav.006", "kav.007", "kav.008", "kav.009"}, RippleAndDots, 17 * TICKS_PER_ORDER};

constexpr uint32_t ONE = ONE_FRAME_TICKS_PER_SECOND;
constexpr EffectRun BACKDROP_READ = {{"kav.020"}, ReadBackdrop, 0, 0};
constexpr EffectRun TITLE_FONT_READ = {{"kav.021"}, ReadTitleFont, 0, 0};
constexpr EffectRun LOGO_STRIP_READ = {{"kav.010"}, ReadLogoStrip, 0, 0};
constexpr EffectRun TEXTURE_READ = {{"kav.020"}, ReadTexture, 0, 0};
constexpr EffectRun SHADED_FRAME = {{"kav.030"}, ShadedObjectFrame, 0, ONE};
constexpr EffectRun GLOSSY_FRAME = {{"kav.031"}, GlossyObjectOverBlank, 0, ONE};
constexpr EffectRun GLOSSY_PICTURE_READ = {{"kav.011"}, ReadGlossyPicture, 0, 0};
constexpr EffectRun FADE_FRAME = {{"kav.032"}, GlossyFadeEffect, 0, ONE};
constexpr EffectRun RIPPLE_PALETTE_READ = {{"kav.006"}, ReadRipplePalette, 0, 0};
constexpr EffectRun MASK_READ = {{"kav.007"}, ReadMask, 0, 0};
constexpr EffectRun DISTANCES_FRAME = {{"kav.008"}, DistancesAndField, 0, 0};
constexpr EffectRun DOTS_FRAME = {{"kav.009"}, Dots, 21 * TICKS_PER_ORDER, ONE};

struct Current {
  const EffectRun* run = nullptr;
};
Current current = {};

void RunEffects() {
  ResetEffects();
  if (current.run->ticks_per_second != 0) {
    StartFastPlayer(current.run->ticks_per_second);
    SetFastPlayerTicks(current.run->start_ticks);
    SetMode13();
  }
  current.run->effects();
}

void RunWithInputAs(std::string_view file, const EffectRun& run, FuzzInput input) {
  for (const std::string_view name : run.files) {
    if (name.empty()) continue;
    if (name == file) {
      WriteInputFile(name, input);
    } else {
      CopyShowFile(name);
    }
  }
  current.run = &run;
  if (run.ticks_per_second == 0) {
    RunReader(RunEffects);
  } else {
    RunProgram(RunEffects);
  }
}

}  // namespace

void FuzzTitleBackdrop(FuzzInput input) { RunWithInputAs("kav.020", TITLE, input); }
void FuzzTitleFont(FuzzInput input) { RunWithInputAs("kav.021", TITLE, input); }
void FuzzShadedObject(FuzzInput input) { RunWithInputAs("kav.030", SHADED, input); }
void FuzzShadedTexture(FuzzInput input) { RunWithInputAs("kav.020", SHADED, input); }
void FuzzLogoStrip(FuzzInput input) { RunWithInputAs("kav.010", SHADED, input); }
void FuzzGlossyObject(FuzzInput input) { RunWithInputAs("kav.031", GLOSSY, input); }
void FuzzGlossyPicture(FuzzInput input) { RunWithInputAs("kav.011", GLOSSY, input); }
void FuzzFadeObject(FuzzInput input) { RunWithInputAs("kav.032", FADE, input); }
void FuzzRipplePalette(FuzzInput input) { RunWithInputAs("kav.006", RIPPLE, input); }
void FuzzRippleMask(FuzzInput input) { RunWithInputAs("kav.007", RIPPLE, input); }
void FuzzRippleDistances(FuzzInput input) { RunWithInputAs("kav.008", RIPPLE, input); }
void FuzzDotsPoints(FuzzInput input) { RunWithInputAs("kav.009", RIPPLE, input); }

void FuzzTitleBackdropRead(FuzzInput input) { RunWithInputAs("kav.020", BACKDROP_READ, input); }
void FuzzTitleFontRead(FuzzInput input) { RunWithInputAs("kav.021", TITLE_FONT_READ, input); }
void FuzzShadedObjectRead(FuzzInput input) { RunWithInputAs("kav.030", SHADED_FRAME, input); }
void FuzzShadedTextureRead(FuzzInput input) { RunWithInputAs("kav.020", TEXTURE_READ, input); }
void FuzzLogoStripRead(FuzzInput input) { RunWithInputAs("kav.010", LOGO_STRIP_READ, input); }
void FuzzGlossyObjectRead(FuzzInput input) { RunWithInputAs("kav.031", GLOSSY_FRAME, input); }
void FuzzGlossyPictureRead(FuzzInput input) { RunWithInputAs("kav.011", GLOSSY_PICTURE_READ, input); }
void FuzzFadeObjectRead(FuzzInput input) { RunWithInputAs("kav.032", FADE_FRAME, input); }
void FuzzRipplePaletteRead(FuzzInput input) { RunWithInputAs("kav.006", RIPPLE_PALETTE_READ, input); }
void FuzzRippleMaskRead(FuzzInput input) { RunWithInputAs("kav.007", MASK_READ, input); }
void FuzzRippleDistancesRead(FuzzInput input) { RunWithInputAs("kav.008", DISTANCES_FRAME, input); }
void FuzzDotsPointsRead(FuzzInput input) { RunWithInputAs("kav.009", DOTS_FRAME, input); }
