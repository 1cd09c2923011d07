// The show's schedule: the main part's steps in the order it takes them, the
// scene each begins and what ends it (a song position it waits for, or a length
// in the player's ticks), the song positions the effects follow inside their
// scenes, and the end part's two scenes. The sequence (show/mainpart.cpp) and
// its trace, the effects, the player's list of scenes (schedule/scenes.h) and
// the timeline tool all read it from here; nothing of it is written twice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// A song position the show waits for. All comparisons are unsigned 8-bit.
struct SongCue {
  uint8_t order = 0;
  uint8_t row = 0;
};

// The song has reached the cue: it plays the cue's order at the cue's row or
// later, or any later order.
constexpr bool SongReached(uint8_t order, uint8_t row, SongCue cue) {
  return order > cue.order || (order == cue.order && row >= cue.row);
}
// The song plays the cue's order, at the cue's row or later in it.
constexpr bool SongWithin(uint8_t order, uint8_t row, SongCue cue) { return order == cue.order && row >= cue.row; }

enum class ShowStepId : uint8_t {
  Title,
  ShadedObject,
  FirstPicture,
  FirstPictureFadeOut,
  VibratingMembrane,
  SecondPicture,
  RippleSurface,
  FlyingDots,
  GlossyFade,
  GlossyObject,
  End,
};

struct ShowStep {
  ShowStepId id;
  std::string_view name;         // as the trace writes it
  std::string_view scene;        // the scene it begins (short, lower case: what --start takes); empty inside a scene
  std::string_view what;         // the scene as a viewer reads it
  std::optional<SongCue> until;  // it ends when the song reaches this ...
  std::optional<int32_t> ticks;  // ... or once the player's timer has passed this many ticks
};

inline constexpr std::array<ShowStep, 11> SHOW_STEPS = {{
    {ShowStepId::Title, "TitleScreen", "title", "title screen", SongCue{5, 0}, {}},
    {ShowStepId::ShadedObject, "ShadedObjectEffect", "object", "shaded object over the rotating texture", {}, 1800},
    {ShowStepId::FirstPicture, "ShowPicture640 kav.025", "picture1", "first picture", SongCue{10, 31}, {}},
    {ShowStepId::FirstPictureFadeOut, "FadeOutPicture640", "", "", {}, {}},
    {ShowStepId::VibratingMembrane, "MembraneEffect", "membrane", "vibrating membrane", {}, 2300},
    {ShowStepId::SecondPicture, "ShowPicture640 kav.026", "picture2", "second picture", SongCue{17, 0}, {}},
    {ShowStepId::RippleSurface, "RippleEffect", "ripple", "ripple surface", SongCue{21, 0}, {}},
    {ShowStepId::FlyingDots, "DotsEffect", "dots", "flying dots", SongCue{23, 0}, {}},
    {ShowStepId::GlossyFade, "GlossyFadeEffect", "fade", "glossy object fade", {}, 1000},
    {ShowStepId::GlossyObject, "GlossyObjectEffect", "glossy", "glossy object over a picture", SongCue{28, 0}, 1000},
    {ShowStepId::End, "end", "", "", {}, {}},
}};

constexpr bool StepsInOrder() {
  for (size_t i = 0; i < SHOW_STEPS.size(); ++i) {
    if (static_cast<size_t>(SHOW_STEPS[i].id) != i) return false;
  }
  return SHOW_STEPS.back().id == ShowStepId::End;
}
static_assert(StepsInOrder(), "SHOW_STEPS holds every step once, in the order of ShowStepId");

constexpr const ShowStep& StepOf(ShowStepId id) { return SHOW_STEPS[static_cast<size_t>(id)]; }

// What ends a step, for the effect that ends it.
constexpr SongCue StepUntil(ShowStepId id) { return StepOf(id).until.value(); }
constexpr int32_t StepTicks(ShowStepId id) { return StepOf(id).ticks.value(); }

// Song positions the effects follow inside their scenes.
inline constexpr SongCue OBJECT_WAVE_CALMS{7, 51};  // within order 7: the texture's wave stops
inline constexpr SongCue OBJECT_FADES{8, 0};        // the texture's palette fades out
inline constexpr SongCue RIPPLE_DARKENS{17, 30};    // within order 17: the mask shows, darker row by row
inline constexpr SongCue RIPPLE_MASK_RISES{18, 0};  // the mask rises through the field
inline constexpr SongCue RIPPLE_FADES{20, 49};      // within order 20: the mask and then the palette fade
inline constexpr SongCue DOTS_FADE{22, 51};         // within order 22: the palette fades to black

inline constexpr std::string_view MAIN_PART = "main";
inline constexpr std::string_view END_PART = "end";

struct ShowScene {
  std::string_view name;  // short, lower case: what --start takes
  std::string_view part;  // MAIN_PART or END_PART
  std::string_view what;
};

// The end part's two stretches, named by the end part itself.
inline constexpr ShowScene CREDITS_SCENE{"credits", END_PART, "credits scroll"};
inline constexpr ShowScene FINAL_SCENE{"final", END_PART, "final picture"};
