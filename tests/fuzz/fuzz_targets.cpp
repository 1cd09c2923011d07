/*
 * Holds the one table that ties a target's name to the procedure taking its input, and answers
 * lookups in it. The array's size is written out by hand: an entry added without raising it does
 * not compile, while a size set too high leaves trailing entries with an empty name and a null
 * procedure. The table is constant and lives as long as the process, so callers may keep the spans
 * and pointers they get.
 */
#include "tests/fuzz/fuzz_targets.h"

#include <array>

namespace {

// Names are the folders of the seed and regression corpora.
constexpr std::array<FuzzTarget, 37> TARGETS = {{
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
    {"picture_main_read", FuzzPictureMainRead},
    {"picture_end_read", FuzzPictureEndRead},
    {"title_backdrop_read", FuzzTitleBackdropRead},
    {"title_font_read", FuzzTitleFontRead},
    {"shaded_object_read", FuzzShadedObjectRead},
    {"shaded_texture_read", FuzzShadedTextureRead},
    {"logo_strip_read", FuzzLogoStripRead},
    {"glossy_object_read", FuzzGlossyObjectRead},
    {"glossy_picture_read", FuzzGlossyPictureRead},
    {"fade_object_read", FuzzFadeObjectRead},
    {"ripple_palette_read", FuzzRipplePaletteRead},
    {"ripple_mask_read", FuzzRippleMaskRead},
    {"ripple_distances_read", FuzzRippleDistancesRead},
    {"dots_points_read", FuzzDotsPointsRead},
    {"credits_font_read", FuzzCreditsFontRead},
    {"soundfont", FuzzSoundFont},
}};

constexpr std::string_view FAST_SUFFIX = "_read";

}  // namespace

std::span<const FuzzTarget> FuzzTargets() { return TARGETS; }

// "credits_font_read" gives "credits_font", so both targets share one folder; "notes" has no
// suffix and stays whole. The result views the target's own name, without a copy.
std::string_view KeptInputsOf(const FuzzTarget& target) {
  std::string_view name = target.name;
  if (name.ends_with(FAST_SUFFIX)) name.remove_suffix(FAST_SUFFIX.size());
  return name;
}

// Compares whole names, suffix included, and returns null for an unknown one, which the caller
// must check before use.
const FuzzTarget* FindFuzzTarget(std::string_view name) {
  for (const FuzzTarget& t : TARGETS)
    if (t.name == name) return &t;
  return nullptr;
}
