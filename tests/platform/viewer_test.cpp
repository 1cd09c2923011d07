// The viewer's side of a part: output held back until a start, the timeline's
// rows, and the overlay drawn only into its band.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc_fixture.h"
#include "platform/timebase.h"
#include "platform/viewer.h"
#include "tests/support/files.h"

namespace {

struct ViewerTest : PcTest {
  const ScratchDir scratch{"kav_viewer"};
  const std::string timeline = scratch.File("timeline.csv");
  void TearDown() override {
    unsetenv("KAV_START");
    unsetenv("KAV_TIMELINE");
    unsetenv("KAV_OVERLAY");
    ViewerStart("");
  }
  void Start(const char* start) {
    if (start != nullptr) setenv("KAV_START", start, 1);
    setenv("KAV_TIMELINE", timeline.c_str(), 1);
    ViewerStart("prog");
  }
  std::vector<std::string> Rows() const { return Lines(ReadFile(timeline)); }
};

TEST_F(ViewerTest, WithoutAStartEveryRefreshIsOutputAndGetsItsRow) {
  Start(nullptr);
  EXPECT_FALSE(ViewerOutputHeld());
  ViewerScene("main", "title");
  EXPECT_TRUE(ViewerRefresh(0));
  EXPECT_TRUE(ViewerRefresh(1));
  // Real time may pass boundaries unseen: each refresh still gets its row.
  EXPECT_TRUE(ViewerRefresh(4));
  const std::vector<std::string> rows = Rows();
  // Three calls give five rows: refresh 4 also writes those of 2 and 3, which were passed over.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "0,0,main,title,0,0,0") << "no player: position and ticks 0";
  // The second column is the refresh's time in microseconds at 70 Hz, rounded up: 2 / 70 s is
  // 28571.4, hence 28572.
  EXPECT_EQ(rows[2], "2,28572,main,title,0,0,0");
  EXPECT_EQ(rows[4], "4,57143,main,title,0,0,0");
}

TEST_F(ViewerTest, AStartByNameHoldsTheOutputUntilTheSceneIsOn) {
  Start("dots");
  EXPECT_TRUE(ViewerOutputHeld());
  ViewerScene("main", "title");
  EXPECT_FALSE(ViewerRefresh(0));
  ViewerScene("main", "ripple");
  EXPECT_FALSE(ViewerRefresh(1));
  ViewerScene("main", "dots");
  EXPECT_TRUE(ViewerRefresh(2));
  EXPECT_FALSE(ViewerOutputHeld());
  ViewerScene("main", "fade");
  EXPECT_TRUE(ViewerRefresh(3)) << "once begun, the output goes on";
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u) << "rows of the output only";
  // Refresh numbers and times count from the start of the program, not of the output, so the first
  // row is number 2.
  EXPECT_EQ(rows[0], "2,28572,main,dots,0,0,0");
  EXPECT_EQ(rows[1], "3,42858,main,fade,0,0,0");
}

TEST_F(ViewerTest, AStartAtASongPositionWaitsForItsPart) {
  // Without the player the song stays at 0:0: order 0 is reached at once,
  // but only in the main part.
  Start("0");
  ViewerScene("end", "credits");
  EXPECT_FALSE(ViewerRefresh(0));
  ViewerScene("main", "title");
  EXPECT_TRUE(ViewerRefresh(1));
  unsetenv("KAV_START");
  Start("0:1");
  ViewerScene("main", "title");
  EXPECT_FALSE(ViewerRefresh(2));
  // A position of the end part's song waits for the end part.
  unsetenv("KAV_START");
  Start("end:0");
  ViewerScene("main", "title");
  EXPECT_FALSE(ViewerRefresh(3));
  ViewerScene("end", "credits");
  EXPECT_TRUE(ViewerRefresh(4));
}

TEST_F(ViewerTest, ABadStartIsNamedAndTheOutputBeginsAtOnce) {
  // The capture must begin before Start, which prints the message.
  testing::internal::CaptureStderr();
  Start("17:x");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("KAV_START: \"17:x\" is neither"), std::string::npos);
  EXPECT_FALSE(ViewerOutputHeld());
  EXPECT_TRUE(ViewerRefresh(0));
}

TEST_F(ViewerTest, TheNextSceneKeyHoldsTheOutputUntilTheSceneChanges) {
  Start(nullptr);
  ViewerNextScene();
  EXPECT_FALSE(ViewerOutputHeld()) << "no scene named yet: nothing to jump from";
  ViewerScene("main", "title");
  EXPECT_TRUE(ViewerRefresh(0));
  ViewerNextScene();
  EXPECT_TRUE(ViewerOutputHeld());
  EXPECT_FALSE(ViewerRefresh(1));
  EXPECT_FALSE(ViewerRefresh(2));
  ViewerScene("main", "object");
  EXPECT_TRUE(ViewerRefresh(3));
  // The timeline goes on from the new scene, with no rows for the jump.
  const std::vector<std::string> rows = Rows();
  // Refreshes 1 and 2 were held back by the jump, so refresh 3 does not fill them in as it would
  // for boundaries that merely passed unseen.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], "3,42858,main,object,0,0,0");
}

// Each press is one jump, also during a jump, as far as the show has scenes;
// at the show's last scene the key does nothing.
TEST_F(ViewerTest, EachPressOfTheNextSceneKeyIsOneJumpUpToTheShowsLastScene) {
  struct Case {
    const char* from;
    int presses;
    std::vector<const char*> scenes;  // named in turn during the jump
    const char* lands;                // the scene the output comes back at; nullptr: no jump
  };
  const std::vector<Case> cases = {
      {"title", 3, {"object", "picture1", "membrane", "picture2"}, "membrane"},
      {"title", 1, {"object", "picture1"}, "object"},
      {"credits", 3, {"final"}, "final"},
      {"final", 2, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " x" + std::to_string(c.presses));
    Start(nullptr);
    ViewerScene(c.from == std::string("title") ? "main" : "end", c.from);
    uint64_t refresh = 0;
    ASSERT_TRUE(ViewerRefresh(refresh++));
    for (int i = 0; i < c.presses; ++i) ViewerNextScene();
    if (c.lands == nullptr) {
      EXPECT_FALSE(ViewerOutputHeld());
      EXPECT_TRUE(ViewerRefresh(refresh));
      continue;
    }
    const char* landed = nullptr;
    for (const char* scene : c.scenes) {
      EXPECT_FALSE(ViewerRefresh(refresh++)) << "still in the scene before " << scene;
      ViewerScene(c.from == std::string("title") ? "main" : "end", scene);
      if (ViewerRefresh(refresh++)) {
        landed = scene;
        break;
      }
    }
    ASSERT_NE(landed, nullptr);
    EXPECT_STREQ(landed, c.lands);
  }
}

// A jump still on when its part ends names the later part's scene it heads
// for (the next part's output begins there); a jump that ends inside its own
// part, or none, names nothing.
TEST_F(ViewerTest, AJumpNamesTheSceneOfALaterPartItHeadsFor) {
  struct Case {
    const char* from;
    int presses;
    std::vector<const char*> scenes;  // named in turn during the jump, before the part ends
    const char* onward;
  };
  const std::vector<Case> cases = {
      {"glossy", 0, {}, ""},
      {"glossy", 1, {}, "credits"},
      {"glossy", 2, {}, "final"},
      {"glossy", 3, {}, "final"},
      {"dots", 2, {}, ""},
      {"dots", 3, {}, "credits"},
      {"dots", 5, {"fade", "glossy"}, "final"},
      {"dots", 1, {"fade"}, ""},
      {"credits", 2, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " x" + std::to_string(c.presses));
    Start(nullptr);
    const char* part = c.from == std::string("credits") ? "end" : "main";
    ViewerScene(part, c.from);
    uint64_t refresh = 0;
    ASSERT_TRUE(ViewerRefresh(refresh++));
    for (int i = 0; i < c.presses; ++i) ViewerNextScene();
    for (const char* scene : c.scenes) {
      ViewerScene(part, scene);
      ViewerRefresh(refresh++);
    }
    EXPECT_EQ(ViewerJumpOnward(), c.onward);
  }
}

TEST_F(ViewerTest, AJumpFromASceneTheShowDoesNotListGivesUpAfterTwoMinutesOfShowTime) {
  Start(nullptr);
  ViewerScene("prog", "only");
  ViewerNextScene();
  EXPECT_FALSE(ViewerRefresh(1));
  Delay(119000);
  EXPECT_FALSE(ViewerRefresh(RefreshNumber()));
  Delay(1000);
  EXPECT_TRUE(ViewerRefresh(RefreshNumber()));
}

// Without the player (the setup) the overlay shows only what the program has;
// the pause is said; the key's second press adds the key list, the third ends both.
TEST_F(ViewerTest, TheOverlayShowsWhatTheProgramHasThePauseAndTheKeyList) {
  Start(nullptr);
  ViewerScene("setup", "");
  ViewerToggleOverlay();
  ASSERT_TRUE(ViewerOverlayOn());
  OverlayText text = ViewerOverlayText(140, {139, 1});
  ASSERT_EQ(text.count, 3u);
  EXPECT_EQ(text.lines[0], "setup");
  EXPECT_EQ(text.lines[1], "0:02.000 refresh 140");
  EXPECT_EQ(text.lines[2], "shown 139 lost 1");
  ViewerPause(true);
  EXPECT_EQ(ViewerOverlayText(140, {}).lines[0], "setup paused");
  ViewerPause(false);
  const int band = OverlayBandRows();
  ViewerToggleOverlay();
  EXPECT_TRUE(ViewerOverlayOn());
  text = ViewerOverlayText(140, {});
  ASSERT_EQ(text.count, 7u);
  EXPECT_NE(text.lines[3].find("F2 pause"), std::string::npos) << text.lines[3];
  EXPECT_NE(text.lines[5].find("F4 one refresh"), std::string::npos) << text.lines[5];
  for (size_t i = 3; i < text.count; ++i) EXPECT_LE(text.lines[i].size(), 40u) << "wider than mode 13h";
  EXPECT_EQ(OverlayBandRows(), band + 4 * 16);
  ViewerToggleOverlay();
  EXPECT_FALSE(ViewerOverlayOn());
  EXPECT_EQ(OverlayBandRows(), band);
}

TEST_F(ViewerTest, TheOverlayChangesOnlyItsBandAndStaysInsideSmallPictures) {
  Start(nullptr);
  ViewerScene("main", "ripple");
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{320, 200}, Case{640, 480}, Case{720, 400}, Case{100, 30}, Case{8, 200}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const size_t size = static_cast<size_t>(c.width * c.height);
    // One guard pixel after the picture: nothing may be written there.
    std::vector<uint32_t> pixels(size + 1, 0x808080);
    ViewerDrawOverlay(std::span<uint32_t>(pixels.data(), size), c.width, c.height, 9927, {12, 3});
    // In a picture shorter than the band, the whole picture counts as band.
    const int band = std::min(OverlayBandRows(), c.height);
    int ink = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y * c.width + x)];
        if (y >= band) {
          ASSERT_EQ(p, 0x808080u) << x << "," << y;
        } else {
          ASSERT_NE(p, 0x808080u) << x << "," << y;
          // Band pixels without text come out as 0x202020, so anything else counts as part of a
          // glyph.
          ink += p != 0x202020u;
        }
      }
    }
    EXPECT_EQ(pixels[size], 0x808080u);
    // Text is expected only if the picture has the band's full height and is wider than 8 pixels;
    // 8x200 gets a darkened band with no ink.
    EXPECT_EQ(ink > 0, c.height >= OverlayBandRows() && c.width > 8) << "text is drawn where a glyph fits";
  }
}

}  // namespace
