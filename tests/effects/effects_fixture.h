// Shared set-up of the effect tests: the emulated PC at power-on in mode 13h,
// the toolkit's globals at their program-start zeros, a scratch current
// directory for data files, and a frame buffer with guard bytes on both sides
// so a write outside the 64000 bytes shows in every build.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/shaded_object.h"
#include "effects/toolkit.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "tests/platform/pc_fixture.h"
#include "tests/support/dac.h"
#include "tests/support/files.h"
#include "tests/test_folder.h"

inline constexpr size_t FRAME_GUARD = 4096;
inline constexpr uint8_t GUARD_BYTE = 0xA5;

// A little-endian object file of the fixed layout, built field by field.
struct ObjectFile {
  std::array<VertexRec, MAX_VERTICES> vertices = {};
  std::array<FaceRec, MAX_FACES> faces = {};
  int32_t last_vertex = -1;
  int32_t last_face = -1;
  std::string Bytes() const {
    std::string out(OBJECT_FILE_BYTES, '\0');
    std::memcpy(out.data(), vertices.data(), OBJECT_VERTEX_BYTES);
    std::memcpy(out.data() + OBJECT_VERTEX_BYTES, faces.data(), OBJECT_FACE_BYTES);
    std::memcpy(out.data() + OBJECT_VERTEX_BYTES + OBJECT_FACE_BYTES, &last_vertex, 4);
    std::memcpy(out.data() + OBJECT_VERTEX_BYTES + OBJECT_FACE_BYTES + 4, &last_face, 4);
    return out;
  }
};

class EffectsTest : public PcTest {
 public:
  void SetUp() override {
    PcTest::SetUp();
    Regs r;
    r.ax = 0x13;  // BIOS mode set 13h
    Intr(0x10, r);
    Scene = {};
    Raster = {};
    Frame = {};
    Rotator = {};
    Shaded = {};
    frame_.assign(FRAME_BYTES + 2 * FRAME_GUARD, GUARD_BYTE);
    std::fill_n(frame_.begin() + FRAME_GUARD, FRAME_BYTES, uint8_t{0});
    Frame.FrameBuffer = frame_.data() + FRAME_GUARD;
    Frame.ScreenPtr = FarPtr{0, VIDEO_SEGMENT};
    old_dir_ = std::filesystem::current_path();
    dir_ = FreshTestFolder("kav_effects");
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    Frame.FrameBuffer = nullptr;
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  uint8_t Pixel(int x, int y) const { return Frame.FrameBuffer[y * SCREEN_WIDTH + x]; }
  // Pixels of the frame that are not 0.
  int DrawnPixels() const {
    return static_cast<int>(std::count_if(Frame.FrameBuffer, Frame.FrameBuffer + FRAME_BYTES,
                                          [](uint8_t p) { return p != 0; }));
  }
  int DrawnPixelsInRow(int y) const {
    return static_cast<int>(std::count_if(Frame.FrameBuffer + y * SCREEN_WIDTH,
                                          Frame.FrameBuffer + (y + 1) * SCREEN_WIDTH,
                                          [](uint8_t p) { return p != 0; }));
  }
  bool GuardsIntact() const {
    const auto intact = [](auto first, auto last) {
      return std::all_of(first, last, [](uint8_t b) { return b == GUARD_BYTE; });
    };
    return intact(frame_.begin(), frame_.begin() + FRAME_GUARD) &&
           intact(frame_.end() - FRAME_GUARD, frame_.end());
  }
  // Puts a triangle with screen corners and shades into TriCorners[0..2].
  static void SetTriangle(std::array<std::array<int32_t, 2>, 3> corners, std::array<int16_t, 3> shades) {
    for (int k = 0; k < 3; ++k) {
      Raster.TriCorners[k] = VertexRec{0, 0, 0, corners[k][0], corners[k][1]};
      Raster.TriShades[k] = shades[k];
    }
  }

  std::vector<uint8_t> frame_;
  std::filesystem::path old_dir_, dir_;
};
