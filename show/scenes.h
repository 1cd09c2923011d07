// The show's scenes as a viewer names them: the main part's steps and the end
// part's two stretches. The main part names the scene of each step of its
// sequence (show/trace.cpp), the end part its own two; the player lists and
// finds them by these names (tonvex --scenes, --start).
#pragma once

#include <array>
#include <string_view>

struct ShowScene {
  std::string_view name;  // short, lower case: what --start takes
  std::string_view part;  // "main" or "end"
  std::string_view step;  // the main part's step that begins it; empty for the end part
  std::string_view what;
};

inline constexpr std::array<ShowScene, 11> SHOW_SCENES = {{
    {"title", "main", "TitleScreen", "title screen"},
    {"object", "main", "ShadedObjectEffect", "shaded object over the rotating texture"},
    {"picture1", "main", "ShowPicture640 kav.025", "first picture"},
    {"membrane", "main", "MembraneEffect", "vibrating membrane"},
    {"picture2", "main", "ShowPicture640 kav.026", "second picture"},
    {"ripple", "main", "RippleEffect", "ripple surface"},
    {"dots", "main", "DotsEffect", "flying dots"},
    {"fade", "main", "GlossyFadeEffect", "glossy object fade"},
    {"glossy", "main", "GlossyObjectEffect", "glossy object over a picture"},
    {"credits", "end", "", "credits scroll"},
    {"final", "end", "", "final picture"},
}};

inline constexpr std::string_view MAIN_PART = "main";
inline constexpr std::string_view END_PART = "end";

// The scene a step of the main part begins; nullptr for a step inside a scene
// (the first picture's fade-out, the end).
constexpr const ShowScene* SceneOfStep(std::string_view step) {
  for (const ShowScene& s : SHOW_SCENES) {
    if (!s.step.empty() && s.step == step) return &s;
  }
  return nullptr;
}

constexpr const ShowScene* SceneNamed(std::string_view name) {
  for (const ShowScene& s : SHOW_SCENES) {
    if (s.name == name) return &s;
  }
  return nullptr;
}
