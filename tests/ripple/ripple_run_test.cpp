// The ripple surface and the flying dots whole, in virtual time, under a
// stand-in player counting 50 ticks a second and following a song script;
// with the show's data files, with none, and with corrupt tables (the
// sanitizer build catches any read or write outside them).
#include <cstdint>
#include <string>

#include "effects/dots.h"
#include "effects/ripple.h"
#include "platform/memory.h"
#include "platform/timebase.h"
#include "platform/video.h"
#include "tests/ripple/ripple_fixture.h"
#include "tests/show/fake_player.h"

namespace {

constexpr uint64_t SECOND_US = 1000000;

struct RippleRun : RippleTest {
  void TearDown() override {
    StopFakePlayer();
    RippleTest::TearDown();
  }
  static void StartSong(std::vector<SongStep> steps) {
    FakePlayerScript script;
    script.ticks_per_second = 50;
    const uint64_t now = NowMicros();
    for (SongStep& s : steps) s.at_us += now;
    script.steps = std::move(steps);
    ASSERT_TRUE(StartFakePlayer(script));
  }
  // Bytes of a fixed pseudo-random stream: a corrupt data file.
  static std::string NoiseBytes(size_t count, uint32_t seed) {
    std::string out(count, '\0');
    for (char& c : out) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 16);
    }
    return out;
  }
  static bool DacColoursBlack(int first, int last) {
    for (int n = first; n <= last; ++n) {
      if (ReadDac(static_cast<uint8_t>(n)) != Rgb{}) return false;
    }
    return true;
  }
  // Counts the non-zero screen pixels inside and outside a window (inclusive bounds).
  static std::pair<int, int> ScreenPixels(int left, int top, int right, int bottom) {
    int inside = 0, outside = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        if (VideoRead(static_cast<uint16_t>(y * SCREEN_WIDTH + x)) == 0) continue;
        (x >= left && x <= right && y >= top && y <= bottom ? inside : outside) += 1;
      }
    }
    return {inside, outside};
  }
  // The ripple's song: the mask shows during order 17, rises from order 18,
  // fades from order 20 row 49; the effect ends at order 21.
  static void StartRippleSong() {
    StartSong({{0, 17, 0}, {SECOND_US, 17, 40}, {2 * SECOND_US, 18, 0}, {10 * SECOND_US, 20, 49},
               {12 * SECOND_US, 21, 0}});
  }
  static void StartDotsSong() {
    StartSong({{0, 22, 0}, {3 * SECOND_US, 22, 51}, {5 * SECOND_US, 23, 0}});
  }
};

TEST_F(RippleRun, RippleWithTheShowsFilesEndsAfterOrder20FadedOut) {
  for (const char* name : {"kav.006", "kav.007", "kav.008"}) CopyShowFile(name);
  const uint32_t heap = HeapAvailable();
  StartRippleSong();
  const uint64_t start = NowMicros();
  RippleEffect();
  EXPECT_NEAR(static_cast<double>(NowMicros() - start) / SECOND_US, 12.0, 0.05);
  EXPECT_EQ(Ripple.SongOrder, 21);
  EXPECT_TRUE(Ripple.Fading);
  EXPECT_EQ(Ripple.Darken, 0);
  EXPECT_EQ(Ripple.MaskRow, MASK_ROWS);
  EXPECT_EQ(Ripple.MaskShift, 0);
  EXPECT_TRUE(DacColoursBlack(1, 255));
  // The last frame stays on the screen, inside the 160x160 window only.
  const auto [inside, outside] = ScreenPixels(81, 20, 240, 179);
  EXPECT_GT(inside, 150 * 150);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(CurrentVideoMode(), 0x13);
  EXPECT_EQ(Frame.FrameBuffer, nullptr);
  EXPECT_EQ(HeapAvailable(), heap);
}

TEST_F(RippleRun, RippleEndsAtOnceWhenTheSongIsPastOrder20) {
  StartSong({{0, 21, 0}});
  const uint64_t start = NowMicros();
  RippleEffect();
  EXPECT_LE(NowMicros() - start, SECOND_US / 60);  // one frame
  EXPECT_EQ(Ripple.RipplePhase, 20);
}

TEST_F(RippleRun, RippleWithCorruptAndMissingFilesStaysInsideItsTables) {
  WriteFile("kav.008", NoiseBytes(DISTANCE_FILE_BYTES, 8));
  WriteFile("kav.007", NoiseBytes(MASK_FILE_BYTES + 100, 7));
  StartRippleSong();
  RippleEffect();
  EXPECT_EQ(Ripple.SongOrder, 21);
  EXPECT_EQ(Frame.FrameBuffer, nullptr);
}

TEST_F(RippleRun, DotsWithTheShowsFileFadeFromRow51AndEndAfterOrder22) {
  CopyShowFile("kav.009");
  const uint32_t heap = HeapAvailable();
  StartDotsSong();
  const uint64_t start = NowMicros();
  DotsPrepare();
  DotsEffect();
  EXPECT_NEAR(static_cast<double>(NowMicros() - start) / SECOND_US, 5.0, 0.05);
  EXPECT_EQ(Dots.SongOrder, 23);
  EXPECT_TRUE(DacColoursBlack(1, 255));
  const auto [inside, outside] = ScreenPixels(20, 10, 299, 189);
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(Dots.FrameBuffer, nullptr);
  EXPECT_EQ(HeapAvailable(), heap);
}

TEST_F(RippleRun, DotsKeepThePaletteUntilRow51) {
  CopyShowFile("kav.009");
  StartSong({{0, 22, 50}, {SECOND_US, 23, 0}});
  DotsPrepare();
  DotsEffect();
  EXPECT_EQ(ReadDac(1), (Rgb{32, 32, 63}));
  EXPECT_EQ(ReadDac(99), (Rgb{8, 8, 14}));
}

TEST_F(RippleRun, DotsWithCorruptOrMissingPointTablesStayInsideTheirTables) {
  for (const std::string& file : {NoiseBytes(POINT_BYTES, 9), std::string(POINT_BYTES, '\xFF'),
                                  NoiseBytes(777, 3), std::string()}) {
    if (file.empty()) {
      std::filesystem::remove("kav.009");
    } else {
      WriteFile("kav.009", file);
    }
    StartSong({{0, 22, 60}, {SECOND_US, 23, 0}});
    DotsPrepare();
    DotsEffect();
    EXPECT_EQ(Dots.FrameBuffer, nullptr);
    if (file.empty()) {
      EXPECT_EQ(ScreenPixels(0, 0, 319, 199).first, 0);  // no file: no dots
    }
    StopFakePlayer();
  }
}

}  // namespace
