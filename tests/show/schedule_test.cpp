// The show's schedule: the scenes a viewer names come from the steps in show
// order, every song position the show waits for comes later than the last one,
// and a cue holds from its own position on.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "schedule/scenes.h"

namespace {

int Rank(SongCue c) { return c.order * 256 + c.row; }

TEST(Schedule, ScenesAreTheStepsThatBeginOneInShowOrderThenTheEndPartsTwo) {
  std::vector<std::string> expected;
  for (const ShowStep& s : SHOW_STEPS) {
    if (!s.scene.empty()) {
      expected.push_back(std::string(s.scene) + " main " + std::string(s.what));
    } else {
      EXPECT_TRUE(s.what.empty()) << s.name << " begins no scene yet describes one";
    }
  }
  expected.push_back("credits end credits scroll");
  expected.push_back("final end final picture");
  std::vector<std::string> listed;
  std::set<std::string> names;
  for (const ShowScene& s : SHOW_SCENES) {
    listed.push_back(std::string(s.name) + " " + std::string(s.part) + " " + std::string(s.what));
    EXPECT_TRUE(names.insert(std::string(s.name)).second) << "two scenes named " << s.name;
    for (const char c : s.name) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << s.name;
    }
  }
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(StepOf(ShowStepId::FirstPictureFadeOut).scene.empty()) << "the fade-out is part of the first picture";
  EXPECT_TRUE(StepOf(ShowStepId::End).scene.empty());
}

// Each step ends on the song, on the player's timer or (the fade-out, the end)
// on its own; the song positions come one after another as the song plays, and
// the cues inside a scene lie after the song position that began it and before
// the one that ends it.
TEST(Schedule, SongPositionsFollowOneAnotherAsTheShowTakesThem) {
  std::vector<SongCue> along;
  for (const ShowStep& s : SHOW_STEPS) {
    if (s.until) along.push_back(*s.until);
    if (s.ticks) {
      EXPECT_GT(*s.ticks, 0) << s.name;
    }
  }
  for (size_t i = 1; i < along.size(); ++i) EXPECT_LT(Rank(along[i - 1]), Rank(along[i])) << "song cue " << i;

  struct Inside {
    const char* what;
    SongCue cue;
    SongCue after;   // reached before the scene begins (or at its start)
    SongCue before;  // the end of the scene
  };
  const Inside cues[] = {
      {"object's wave", OBJECT_WAVE_CALMS, StepUntil(ShowStepId::Title), StepUntil(ShowStepId::FirstPicture)},
      {"object's fade", OBJECT_FADES, OBJECT_WAVE_CALMS, StepUntil(ShowStepId::FirstPicture)},
      {"ripple darkens", RIPPLE_DARKENS, StepUntil(ShowStepId::SecondPicture), StepUntil(ShowStepId::RippleSurface)},
      {"ripple's mask rises", RIPPLE_MASK_RISES, RIPPLE_DARKENS, StepUntil(ShowStepId::RippleSurface)},
      {"ripple fades", RIPPLE_FADES, RIPPLE_MASK_RISES, StepUntil(ShowStepId::RippleSurface)},
      {"dots fade", DOTS_FADE, StepUntil(ShowStepId::RippleSurface), StepUntil(ShowStepId::FlyingDots)},
  };
  for (const Inside& c : cues) {
    EXPECT_GE(Rank(c.cue), Rank(c.after)) << c.what;
    EXPECT_LT(Rank(c.cue), Rank(c.before)) << c.what;
  }
}

TEST(Schedule, ACueHoldsFromItsPositionOnInUnsigned8BitComparisons) {
  struct Case {
    uint8_t order, row;
    SongCue cue;
    bool reached, within;
  };
  const Case cases[] = {
      {10, 30, {10, 31}, false, false}, {10, 31, {10, 31}, true, true},   {10, 255, {10, 31}, true, true},
      {11, 0, {10, 31}, true, false},   {9, 63, {10, 31}, false, false},  {255, 0, {10, 31}, true, false},
      {16, 255, {17, 0}, false, false}, {17, 0, {17, 0}, true, true},     {0, 0, {0, 0}, true, true},
      {0, 255, {1, 0}, false, false},   {255, 255, {255, 255}, true, true},
  };
  for (const Case& c : cases) {
    const std::string at = std::to_string(c.order) + ":" + std::to_string(c.row) + " against " +
                           std::to_string(c.cue.order) + ":" + std::to_string(c.cue.row);
    EXPECT_EQ(SongReached(c.order, c.row, c.cue), c.reached) << at;
    EXPECT_EQ(SongWithin(c.order, c.row, c.cue), c.within) << at;
  }
}

}  // namespace
