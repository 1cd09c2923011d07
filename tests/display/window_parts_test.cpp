// The window backend's parts: SDL keys as the BIOS reports them, and where the
// picture goes in a window of any size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/capture_video_local.h"
#include "platform/display_sdl_local.h"

namespace {

// Each row is one key press or release with its expected event. A release has the scan code of the
// press with bit 7 set and keeps the character: Up goes from 0x48 to 0xC8, keypad 3 from 0x51 to
// 0xD1.
TEST(SdlKeyEvent, KeysBecomeScanCodesAndBiosCharacters) {
  struct Case {
    SDL_Scancode key;
    uint16_t modifiers;
    bool down;
    uint8_t scan;
    // 0 means the key gives no character, as for the arrows, the function keys and Shift+Tab.
    uint8_t ascii;
    // Tells apart keys that share a scan code: Up and keypad 8 without Num Lock both give 0x48 and
    // character 0, and only this flag differs. Return and keypad Enter share 0x1C in the same way.
    bool extended;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, KMOD_NONE, true, 0x1E, 'a', false},
      {SDL_SCANCODE_A, KMOD_LSHIFT, true, 0x1E, 'A', false},
      {SDL_SCANCODE_A, KMOD_CAPS, true, 0x1E, 'A', false},
      {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, true, 0x1E, 'a', false},
      {SDL_SCANCODE_A, KMOD_LCTRL, true, 0x1E, 0x01, false},
      {SDL_SCANCODE_A, KMOD_NONE, false, 0x9E, 'a', false},
      {SDL_SCANCODE_1, KMOD_NONE, true, 0x02, '1', false},
      {SDL_SCANCODE_1, KMOD_LSHIFT, true, 0x02, '!', false},
      {SDL_SCANCODE_1, KMOD_CAPS, true, 0x02, '1', false},  // Caps Lock shifts letters only
      {SDL_SCANCODE_0, KMOD_NONE, true, 0x0B, '0', false},
      {SDL_SCANCODE_SLASH, KMOD_LSHIFT, true, 0x35, '?', false},
      {SDL_SCANCODE_SPACE, KMOD_NONE, true, 0x39, ' ', false},
      {SDL_SCANCODE_RETURN, KMOD_NONE, true, 0x1C, '\r', false},
      {SDL_SCANCODE_RETURN, KMOD_LCTRL, true, 0x1C, '\n', false},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, true, 0x01, 0x1B, false},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, false, 0x81, 0x1B, false},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, true, 0x0E, '\b', false},
      {SDL_SCANCODE_TAB, KMOD_LSHIFT, true, 0x0F, 0, false},
      {SDL_SCANCODE_UP, KMOD_NONE, true, 0x48, 0, true},
      {SDL_SCANCODE_UP, KMOD_NONE, false, 0xC8, 0, true},
      {SDL_SCANCODE_DOWN, KMOD_NONE, true, 0x50, 0, true},
      {SDL_SCANCODE_LEFT, KMOD_NONE, true, 0x4B, 0, true},
      {SDL_SCANCODE_RIGHT, KMOD_NONE, true, 0x4D, 0, true},
      {SDL_SCANCODE_HOME, KMOD_NONE, true, 0x47, 0, true},
      {SDL_SCANCODE_END, KMOD_NONE, true, 0x4F, 0, true},
      {SDL_SCANCODE_PAGEUP, KMOD_NONE, true, 0x49, 0, true},
      {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, true, 0x51, 0, true},
      {SDL_SCANCODE_DELETE, KMOD_NONE, true, 0x53, 0, true},
      {SDL_SCANCODE_F1, KMOD_NONE, true, 0x3B, 0, false},
      {SDL_SCANCODE_F10, KMOD_NONE, true, 0x44, 0, false},
      {SDL_SCANCODE_KP_8, KMOD_NONE, true, 0x48, 0, false},  // keypad Up without Num Lock
      {SDL_SCANCODE_KP_8, KMOD_NUM, true, 0x48, '8', false},
      {SDL_SCANCODE_KP_3, KMOD_NUM, false, 0xD1, '3', false},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NONE, true, 0x53, 0, false},
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, true, 0x1C, '\r', true},
      {SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, true, 0x35, '/', true},
      {SDL_SCANCODE_KP_PLUS, KMOD_NONE, true, 0x4E, '+', false},
  };
  for (const Case& c : cases) {
    const auto e = SdlKeyEvent(c.key, c.modifiers, c.down);
    // ASSERT rather than EXPECT, because the lines below dereference the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(e.has_value()) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(e->scan, c.scan) << SDL_GetScancodeName(c.key) << " mod " << c.modifiers;
    EXPECT_EQ(e->ascii, c.ascii) << SDL_GetScancodeName(c.key) << " mod " << c.modifiers;
    EXPECT_EQ(e->extended, c.extended) << SDL_GetScancodeName(c.key);
  }
}

TEST(SdlKeyEvent, KeysTheProgramsNeverSee) {
  // Modifiers are folded into the characters (the BIOS would not buffer them).
  for (const SDL_Scancode key : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_CAPSLOCK,
                                 SDL_SCANCODE_APPLICATION, SDL_SCANCODE_LGUI, SDL_SCANCODE_UNKNOWN}) {
    EXPECT_FALSE(SdlKeyEvent(key, KMOD_NONE, true).has_value()) << SDL_GetScancodeName(key);
  }
}

TEST(PictureRect, FourToThreeCentredWithWholeMultiplesWhereTheyFit) {
  struct Case {
    // The picture's height is not an input: the shown height follows from 4:3, so 720 wide becomes
    // 540 high whatever number of rows the picture has.
    int window_w, window_h, picture_w;
    ShowRect expected;
  };
  // Spare pixels are split evenly and an odd one goes below: 100x1000 holds 100x75, leaving 925
  // rows, so y is 462. For 1920x1080 the largest 4:3 area is 1440x1080; 4 x 320 gives 1280x960,
  // placed at (1920 - 1280) / 2 = 320 and (1080 - 960) / 2 = 60. A window or picture of size 0
  // must give an all-zero rectangle.
  const Case cases[] = {
      {960, 720, 320, {0, 0, 960, 720}},       // 3x
      {640, 480, 320, {0, 0, 640, 480}},       // 2x
      {1000, 720, 320, {20, 0, 960, 720}},     // pillarbox
      {960, 800, 320, {0, 40, 960, 720}},      // letterbox
      {800, 600, 720, {40, 30, 720, 540}},     // 1x text fills 90%
      {1024, 768, 720, {0, 0, 1024, 768}},     // 1x would leave too much border: stretched
      {1920, 1080, 320, {320, 60, 1280, 960}}, // 4x rather than 4.5x
      {1920, 1080, 640, {320, 60, 1280, 960}}, // 2x: 89% of the 1440 that would fit
      {640, 480, 720, {0, 0, 640, 480}},       // smaller than the picture
      {100, 1000, 320, {0, 462, 100, 75}},
      {0, 0, 320, {0, 0, 0, 0}},
      {640, 480, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const ShowRect r = PictureRect(c.window_w, c.window_h, c.picture_w);
    EXPECT_EQ(r.x, c.expected.x) << c.window_w << "x" << c.window_h << " " << c.picture_w;
    EXPECT_EQ(r.y, c.expected.y) << c.window_w << "x" << c.window_h << " " << c.picture_w;
    EXPECT_EQ(r.w, c.expected.w) << c.window_w << "x" << c.window_h << " " << c.picture_w;
    EXPECT_EQ(r.h, c.expected.h) << c.window_w << "x" << c.window_h << " " << c.picture_w;
  }
}

TEST(PictureRect, AlwaysInsideTheWindowAndAlwaysFourToThree) {
  for (const int picture_w : {320, 640, 720}) {
    // The steps 37 and 29 share no factor with 3 or 4, so the sizes run through every remainder
    // and the rounding is tested, not just exact 4:3 windows.
    for (int w = 40; w <= 2600; w += 37) {
      for (int h = 30; h <= 1700; h += 29) {
        const ShowRect r = PictureRect(w, h, picture_w);
        // ASSERT stops at the first bad size; with some 12,000 combinations, EXPECT could flood
        // the log.
        ASSERT_GE(r.x, 0);
        ASSERT_GE(r.y, 0);
        ASSERT_LE(r.x + r.w, w);
        ASSERT_LE(r.y + r.h, h);
        // Within a pixel of 4:3 and filling at least 7/8 of the width or height.
        ASSERT_LE(std::abs(r.w * 3 - r.h * 4), 4) << w << "x" << h << " " << picture_w;
        // One axis is enough, since a window of another shape has a wide border on the other. In
        // 1920x1080 with a 320 picture the width fails (10248 < 13440) but the height passes (7688
        // >= 7560). The + 8 allows one pixel of rounding.
        ASSERT_TRUE(r.w * 8 + 8 >= w * 7 || r.h * 8 + 8 >= h * 7) << w << "x" << h << " " << picture_w;
      }
    }
  }
}

// The presenter's fast path for a window a whole multiple of the picture's
// width gives the rows the general nearest-neighbour rule gives.
TEST(ScaleRow, AWholeMultipleRepeatsEachPixelAsTheGeneralRuleDoes) {
  struct Case {
    int picture;
    int times;
  };
  for (const Case c : {Case{320, 2}, Case{320, 3}, Case{320, 4}, Case{640, 2}, Case{720, 2}, Case{7, 5}, Case{1, 1}}) {
    std::vector<uint32_t> from(static_cast<size_t>(c.picture));
    // Multiplying by an odd number modulo 2^32 gives every source pixel a different value, so a
    // column taken from the wrong place cannot match by chance.
    for (size_t x = 0; x < from.size(); ++x) from[x] = static_cast<uint32_t>(x * 2654435761u);
    const int width = c.picture * c.times;
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) columns[static_cast<size_t>(x)] = SourceIndex(x, width, c.picture);
    // The two rows start with different fill values, so a pixel that neither function writes still
    // shows up as a difference.
    std::vector<uint32_t> general(static_cast<size_t>(width), 0xDEAD);
    std::vector<uint32_t> whole(static_cast<size_t>(width), 0xBEEF);
    ScaleRow(from, general, columns);
    // It gets no column table, only the two rows, so the factor has to follow from their sizes: 35
    // / 7 = 5.
    ScaleRowWhole(from, whole);
    EXPECT_EQ(general, whole) << c.picture << " x" << c.times;
    // Checks the right edge against the source itself, which the comparison above would miss if
    // both rows went wrong there alike.
    EXPECT_EQ(whole.back(), from.back()) << c.picture << " x" << c.times;
  }
}

}  // namespace
