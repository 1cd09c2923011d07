#include "tests/fuzz/fuzz_targets.h"

#include <array>

namespace {

// Names are the folders of the seed and regression corpora.
constexpr std::array<FuzzTarget, 21> TARGETS = {{
    {"picture_main", FuzzPictureMain},
    {"picture_end", FuzzPictureEnd},
    {"title_backdrop", FuzzTitleBackdrop},
    {"title_font", FuzzTitleFont},
    {"shaded_object", FuzzShadedObject},
    {"shaded_texture", FuzzShadedTexture},
    {"logo_strip", FuzzLogoStrip},
    {"glossy_object", FuzzGlossyObject},
    {"glossy_picture", FuzzGlossyPicture},
    {"fade_object", FuzzFadeObject},
    {"ripple_palette", FuzzRipplePalette},
    {"ripple_mask", FuzzRippleMask},
    {"ripple_distances", FuzzRippleDistances},
    {"dots_points", FuzzDotsPoints},
    {"credits_font", FuzzCreditsFont},
    {"notes", FuzzNotes},
    {"settings_file", FuzzSettingsFile},
    {"ultrasnd", FuzzUltrasnd},
    {"blaster", FuzzBlaster},
    {"player_options", FuzzPlayerOptions},
    {"player_page", FuzzPlayerPage},
}};

}  // namespace

std::span<const FuzzTarget> FuzzTargets() { return TARGETS; }

const FuzzTarget* FindFuzzTarget(std::string_view name) {
  for (const FuzzTarget& t : TARGETS)
    if (t.name == name) return &t;
  return nullptr;
}
