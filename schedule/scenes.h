// The show's scenes as a viewer names them, in show order: the main part's
// scenes from its steps (schedule/schedule.h), then the end part's two. The
// player lists and finds them by these names (tonvex --scenes, --start).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "schedule/schedule.h"

constexpr size_t MainSceneCount() {
  size_t n = 0;
  for (const ShowStep& s : SHOW_STEPS) n += s.scene.empty() ? 0 : 1;
  return n;
}

inline constexpr auto SHOW_SCENES = [] {
  std::array<ShowScene, MainSceneCount() + 2> scenes{};
  size_t n = 0;
  for (const ShowStep& s : SHOW_STEPS) {
    if (!s.scene.empty()) scenes[n++] = {s.scene, MAIN_PART, s.what};
  }
  scenes[n++] = CREDITS_SCENE;
  scenes[n] = FINAL_SCENE;
  return scenes;
}();

constexpr const ShowScene* SceneNamed(std::string_view name) {
  for (const ShowScene& s : SHOW_SCENES) {
    if (s.name == name) return &s;
  }
  return nullptr;
}
