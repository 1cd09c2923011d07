// The data files of the main part's effects. The input stands in for one file;
// the effect's other files come from the show folder, and the effect runs
// from its start to its end under a fast stand-in player (a few frames).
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
#include "platform/pc.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

constexpr size_t MAX_FILES = 4;

// One run: the effects in order, and the files they read.
struct EffectRun {
  std::array<std::string_view, MAX_FILES> files{};
  void (*effects)() = nullptr;
  int32_t start_ticks = 0;  // the player's counter when the first effect starts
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

void SetMode13() {
  Regs r;
  r.ax = 0x13;
  Intr(0x10, r);
}

void Title() {
  SetMode13();
  TitleScreen();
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

constexpr EffectRun TITLE = {{"kav.020", "kav.021"}, Title};
constexpr EffectRun SHADED = {{"kav.030", "kav.020", "kav.010"}, ShadedObjectAndMembrane};
constexpr EffectRun GLOSSY = {{"kav.031", "kav.011"}, GlossyObjectEffect};
constexpr EffectRun FADE = {{"kav.032"}, GlossyFadeEffect};
constexpr EffectRun RIPPLE = {{"kav.006", "kav.007", "kav.008", "kav.009"}, RippleAndDots, 17 * TICKS_PER_ORDER};

struct Current {
  const EffectRun* run = nullptr;
};
Current current = {};

void RunEffects() {
  ResetEffects();
  StartFastPlayer();
  SetFastPlayerTicks(current.run->start_ticks);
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
  RunProgram(RunEffects);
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
