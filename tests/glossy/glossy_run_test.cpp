// Both glossy effects whole, in virtual time, with the show's data files and a
// stand-in player counting 50 ticks a second.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "effects/glossy_fade.h"
#include "effects/glossy_light.h"
#include "effects/glossy_object.h"
#include "effects/toolkit.h"
#include "platform/ports.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "tests/platform/pc_fixture.h"
#include "tests/show/fake_player.h"
#include "tests/support/dac.h"

namespace {

constexpr uint64_t SECOND_US = 1000000;

struct GlossyRun : PcTest {
  void SetUp() override {
    PcTest::SetUp();
    Scene = {};
    Frame = {};
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(KAV_SHOW_DIR);  // the generated kav.011, kav.031, kav.032
  }
  void TearDown() override {
    StopFakePlayer();
    std::filesystem::current_path(previous_);
  }
  std::filesystem::path previous_;
};

TEST_F(GlossyRun, FadeEndsOnTheFirstFrameAfterTick1000FadedOut) {
  FakePlayerScript script;
  script.ticks_per_second = 50;
  ASSERT_TRUE(StartFakePlayer(script));
  const uint64_t start = NowMicros();
  GlossyFadeEffect();
  EXPECT_GT(Frame.TimeNow, 1000);
  EXPECT_LE(Frame.TimeNow, 1002);
  EXPECT_NEAR(static_cast<double>(NowMicros() - start) / SECOND_US, 20.0, 0.2);
  EXPECT_EQ(Glossy.Brightness, 0);
  EXPECT_EQ(DacSum(128, 255), 0U);
  EXPECT_EQ(Frame.FrameBuffer, nullptr);
  EXPECT_EQ(CurrentVideoMode(), 0x13);
}

TEST_F(GlossyRun, FadeDrawsOnlyObjectRampColoursOnBlack) {
  FakePlayerScript script;
  script.ticks_per_second = 50;
  ASSERT_TRUE(StartFakePlayer(script));
  GlossyFadeEffect();
  // The last frame is faded out, but the object is drawn: the screen holds
  // the black background and colours of the object ramps (129..255) only.
  bool object_pixels = false;
  for (uint32_t o = 0; o < 64000; ++o) {
    const uint8_t p = VideoRead(static_cast<uint16_t>(o));
    ASSERT_TRUE(p == 0 || p >= 129) << "offset " << o << " colour " << int(p);
    object_pixels |= p >= 129;
  }
  EXPECT_TRUE(object_pixels);
}

TEST_F(GlossyRun, ObjectEndsAtOrder28BeforeTick1000) {
  FakePlayerScript script;
  script.ticks_per_second = 50;
  // The picture's fade-in takes 64 x 50 ms; order 28 comes 10 s later.
  script.steps = {{NowMicros() + 13 * SECOND_US, 28, 0}};
  ASSERT_TRUE(StartFakePlayer(script));
  GlossyObjectEffect();
  EXPECT_LT(Frame.TimeNow, 1000);
  EXPECT_GT(Frame.TimeNow, 400);
  EXPECT_EQ(Glossy.YOffset >= 0 && Glossy.YOffset < 5, true) << Glossy.YOffset;
  // The object's ramps stay in place: entry 255 is white.
  PortOut8(DAC_READ_INDEX, 255);
  EXPECT_EQ(PortIn8(DAC_DATA), 63);
  EXPECT_EQ(Glossy.BackPicture, nullptr);
}

TEST_F(GlossyRun, ObjectEndsAfterTick1000WithoutOrder28) {
  FakePlayerScript script;
  script.ticks_per_second = 50;
  script.steps = {{0, 27, 63}};
  ASSERT_TRUE(StartFakePlayer(script));
  GlossyObjectEffect();
  EXPECT_GT(Frame.TimeNow, 1000);
  EXPECT_LE(Frame.TimeNow, 1002);
}

}  // namespace
