// The title screen, the opening effect of the main part: kav.020 fades in and
// holds; a twenty-sided wireframe flies in, burning in flame-coloured lines
// smeared upward by a blur filter; the picture darkens, ten lines of text open
// and close one after another, the solid is squeezed away and the picture
// brightens again until the song reaches order 5. Mode 13h throughout.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr uint32_t TITLE_SCREEN_BYTES = 64000;  // 320 x 200
inline constexpr uint32_t TITLE_ROW_BYTES = 320;
inline constexpr uint32_t TEXT_LAYER_BYTES = 20000;
inline constexpr uint32_t TITLE_FONT_BYTES = 20480;  // 640 x 32: 40 glyphs of 16 x 32
inline constexpr uint32_t TITLE_SINE_ENTRIES = 1024;
inline constexpr uint32_t TITLE_VERTICES = 12;
inline constexpr uint32_t TITLE_FACES = 20;
inline constexpr uint32_t TITLE_LINE_COUNT = 14;
inline constexpr uint32_t TITLE_LINE_CHARS = 19;
inline constexpr uint32_t FLAME_COLOUR_COUNT = 321;
inline constexpr uint32_t SQUASH_ENTRIES = 51;
inline constexpr uint8_t TEXT_TRANSPARENT = 214;
inline constexpr uint8_t FLAME_START_COLOUR = 146;

struct TitleVertex {
  int16_t x = 0, y = 0, z = 0;
};
struct TitlePoint {
  int16_t x = 0, y = 0;
};

struct TitleState {
  // Initial data of the program, not reset by TitleScreen.
  uint16_t Heat = 40;
  uint16_t ViewDistance = 1000;

  // Heap buffers, allocated at the start of TitleScreen and freed at its end.
  uint8_t* FireBuffer = nullptr;     // TITLE_SCREEN_BYTES: the flame image
  uint8_t* ComposeBuffer = nullptr;  // TITLE_SCREEN_BYTES: the frame being put together
  uint8_t* Backdrop = nullptr;       // TITLE_SCREEN_BYTES: the picture kav.020
  uint8_t* TextLayer = nullptr;      // TEXT_LAYER_BYTES, 320 a row; TEXT_TRANSPARENT shows through
  uint8_t* TitleFont = nullptr;      // TITLE_FONT_BYTES: glyph g in columns 16g..16g+15

  // 256 x sin(i degrees), rounded to nearest.
  std::array<int16_t, TITLE_SINE_ENTRIES> TitleSines{};
  std::array<TitleVertex, TITLE_VERTICES> TitleModel{};
  std::array<TitleVertex, TITLE_VERTICES> TitleRotated{};
  std::array<TitlePoint, TITLE_VERTICES> TitleProjected{};
  std::array<std::array<uint8_t, 3>, TITLE_FACES> TitleFaces{};
  std::array<std::string_view, TITLE_LINE_COUNT> TitleLines{};
  // The palette of kav.020; colours 0..31 (96 bytes) are used, 6-bit.
  std::array<uint8_t, 768> TitlePalette{};
  std::array<uint8_t, FLAME_COLOUR_COUNT> FlameColours{};

  int16_t TiltAngle = 0;  // whole degrees, 0..360
  int16_t TurnAngle = 0;
  int32_t TurnAcc = 0;  // ticks gathered towards the next turn step
  int32_t CollapseTicks = 0;  // ticks not yet counted into Collapse (0..2)
  int32_t HeatTicks = 0;      // ticks not yet counted into Heat (0..1)
  int16_t Collapse = 0;
  bool Collapsing = false;
  int16_t BackdropLevel = 0;  // brightness of colours 0..31 in 128ths
  uint16_t TextLine = 0;      // 0..13
  uint16_t TextPhase = 0;     // 0..32
  int32_t TitleNow = 0, TitlePrev = 0, TitleDelta = 0;  // player ticks
};
extern TitleState title;

// The sequencer's first effect; mode 13h is set. Returns when the song reaches
// order 5, leaving its last frame and palette for the next effect.
void TitleScreen();

// The steps of TitleScreen, for its tests and benchmark.
void SetDacColour(uint8_t number, uint8_t red, uint8_t green, uint8_t blue);
// Reads a 320x200 picture file: palette into TitlePalette (colours 0..31
// shifted to 6 bits), pixels into destination (missing ones 0).
void LoadBackdrop(std::string_view file_name, std::span<uint8_t, TITLE_SCREEN_BYTES> destination);
// Reads the glyph picture: its colours to DAC 208.., pixels raised by 208.
void LoadTitleFont(std::string_view file_name, std::span<uint8_t, TITLE_FONT_BYTES> destination);
// Everything before the timed loop: buffers, files, tables, colours, the
// opening fade-in and hold; the player's tick counter is then 0.
void TitleStart();
void AllocateTitleBuffers();
void FreeTitleBuffers();
void BuildTitleSines();
void FillTitleModel();
void StoreTitleLines();
void ProgramTitleColours();
// TitleSines[index] for the angles the solid uses.
int16_t TitleSine(int32_t index);
// Glyph of a character: 39 for a space, else (code - 65) mod 256.
constexpr uint8_t TitleGlyph(char c) { return c == ' ' ? 39 : static_cast<uint8_t>(static_cast<uint8_t>(c) - 65); }
void RotateTitleModel();
void ProjectTitleModel();
void DrawFaceEdges(TitlePoint p0, TitlePoint p1, TitlePoint p2);
void DrawFlameLine(TitlePoint a, TitlePoint b);
void FlameFilter();
// The text step of ticks 800..1799: TextLine, TextPhase and TextLayer rows 14..45.
void TextStep();
void DrawTextRow(uint8_t row);
// One frame of the timed loop (ticks, motion, heat, edges, filter, backdrop
// level, compose and show, retrace pacing); true when the song reached order 5.
bool TitleFrame();
