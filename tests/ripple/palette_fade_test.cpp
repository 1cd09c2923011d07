// The fade step shared by the ripple surface, the flying dots and the membrane.
#include "effects/palette_fade.h"

#include "tests/ripple/ripple_fixture.h"

namespace {

using PaletteFade = RippleTest;

TEST_F(PaletteFade, LowersEachComponentByTheStepToNoLessThanZero) {
  struct Case {
    Rgb before;
    int32_t step;
    Rgb after;
  };
  const Case cases[] = {
      {{10, 20, 63}, 0, {10, 20, 63}},    // no ticks passed: nothing changes
      {{10, 20, 63}, 3, {7, 17, 60}},
      {{3, 4, 2}, 3, {0, 1, 0}},          // equal to the step and below it: 0
      {{63, 63, 63}, 1000, {0, 0, 0}},
      {{10, 20, 30}, -5, {10, 20, 30}},   // a timer set back never brightens
  };
  for (const Case& c : cases) {
    WriteDac(7, c.before);
    FadeDacColours(1, 255, c.step);
    EXPECT_EQ(ReadDac(7), c.after) << "step " << c.step;
  }
}

TEST_F(PaletteFade, TouchesOnlyItsRange) {
  for (const uint8_t n : std::array<uint8_t, 5>{0, 1, 100, 101, 255}) WriteDac(n, {40, 40, 40});
  FadeDacColours(1, 100, 8);
  EXPECT_EQ(ReadDac(0), (Rgb{40, 40, 40}));
  EXPECT_EQ(ReadDac(1), (Rgb{32, 32, 32}));
  EXPECT_EQ(ReadDac(100), (Rgb{32, 32, 32}));
  EXPECT_EQ(ReadDac(101), (Rgb{40, 40, 40}));
  FadeDacColours(1, 255, 8);
  EXPECT_EQ(ReadDac(255), (Rgb{32, 32, 32}));  // the last colour of the DAC is reached
}

}  // namespace
