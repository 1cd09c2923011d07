#include "endpart/credits.h"

#include <array>
#include <cstring>
#include <string>

#include "endpart/credits_text.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/video.h"
#include "platform/viewer.h"
#include "schedule/schedule.h"
#include "show/datafile.h"
#include "show/picture640.h"
#include "show/player_link.h"

CreditsState credits = {};

namespace {

constexpr const char* FONT_FILE = "kav.028";
constexpr const char* FINAL_PICTURE = "kav.027";
constexpr uint32_t FONT_HEADER_BYTES = 38;  // 32-byte header, 2-colour palette
constexpr uint32_t ROW_BYTES = 80;
constexpr uint32_t TEXT_LINE_BYTES = 40;
constexpr uint16_t FIRST_PAST_SCREEN = 38400;  // latches read from here hold colour 0
constexpr uint8_t TEXT_COLOUR = 0x0F;
constexpr uint8_t GLYPH_SPACE = 39;

void SetDacColour(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  PortOut8(DAC_WRITE_INDEX, index);
  PortOut8(DAC_DATA, r);
  PortOut8(DAC_DATA, g);
  PortOut8(DAC_DATA, b);
}

void SetMode(uint8_t mode) {
  Regs r;
  r.ax = mode;
  Intr(0x10, r);
}

bool EscapeDown() { return PortIn8(KEYBOARD_DATA) == 1; }

// Rows 0..478 of the buffer to screen rows 1..479, one colour pass, byte by
// byte: the bit mask picks the pixels of colour 15, a read of the first byte
// past the screen loads latches that give colour 0 to the rest.
void RedrawScreen() {
  VideoWriteMaskedRun(ROW_BYTES, std::span<const uint8_t>(credits.scroll, SCROLL_BUFFER_BYTES - ROW_BYTES), TEXT_COLOUR,
                      FIRST_PAST_SCREEN);
}

void WaitRetrace() {
  while ((PortIn8(INPUT_STATUS_1) & STATUS_VRETRACE) == 0) {
  }
}

}  // namespace

// Font file reads are not tested: a missing or short kav.028 leaves glyphs zero
// and its I/O code pending for the final picture's loader to report.
void OpenCreditsFont(DosFile& f) {
  std::array<uint8_t, FONT_HEADER_BYTES> header{};
  OpenDataFile(f, FONT_FILE);
  BlockRead(f, header.data(), FONT_HEADER_BYTES);
}

void PackCreditsFont(DosFile& f) {
  for (uint32_t k = 0; k < CREDITS_FONT_BYTES; ++k) {
    std::array<uint8_t, 8> pixels{};  // what a short read does not deliver stays unset
    BlockRead(f, pixels.data(), 8);
    credits.font[k] = PackPixels(pixels);
  }
  FileClose(f);
}

uint8_t PackPixels(std::span<const uint8_t, 8> pixels) {
  uint8_t byte = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (pixels[static_cast<std::size_t>(bit)] != 0) byte = static_cast<uint8_t>(byte | 0x80 >> bit);
  }
  return byte;
}

uint8_t CreditsGlyph(uint8_t ch) {
  return ch == ' ' ? GLYPH_SPACE : static_cast<uint8_t>((ch - 65) & 0x7F);
}

void FillCreditsText() {
  for (std::size_t line = 0; line < CREDITS_SHOWN_LINES; ++line) {
    uint8_t* entry = credits.text + line * TEXT_LINE_BYTES;
    entry[0] = static_cast<uint8_t>(CREDITS_LINE_CHARS);
    std::memcpy(entry + 1, CreditsLines[line].data(), CREDITS_LINE_CHARS);
  }
}

// Bytes 78 and 79 of the row are never written: the text covers columns 0..623.
// A glyph beyond 39 (a character outside the text's set) draws nothing, so a
// read never leaves the font row.
void RenderGlyphRow(uint16_t row) {
  const uint8_t* entry = credits.text + credits.line * TEXT_LINE_BYTES;
  const uint8_t* font_row = credits.font + ROW_BYTES * credits.glyph_row;
  uint8_t* out = credits.scroll + ROW_BYTES * row;
  for (std::size_t i = 0; i < CREDITS_LINE_CHARS; ++i) {
    const uint8_t g = CreditsGlyph(entry[1 + i]);
    if (g > GLYPH_SPACE) continue;
    out[2 * i] = font_row[2 * g];
    out[2 * i + 1] = font_row[2 * g + 1];
  }
}

void AdvanceGlyphRow() {
  credits.glyph_row = static_cast<uint16_t>(credits.glyph_row + 1);
  if (credits.glyph_row > 31) {
    credits.glyph_row = 0;
    credits.line = static_cast<uint16_t>(credits.line + 1);
  }
}

bool ScrollFrame() {
  std::memmove(credits.scroll, credits.scroll + 2 * ROW_BYTES, SCROLL_BUFFER_BYTES - 2 * ROW_BYTES);
  RenderGlyphRow(478);
  AdvanceGlyphRow();
  RenderGlyphRow(479);
  AdvanceGlyphRow();
  WaitRetrace();
  RedrawScreen();
  return EscapeDown() || credits.line == CREDITS_END_LINE;
}

int CreditsScroller() {
  ViewerScene(CREDITS_SCENE.part, CREDITS_SCENE.name);
  credits = {};
  credits.font = GetMem(CREDITS_FONT_BYTES);
  credits.text = GetMem(CREDITS_TEXT_BYTES);
  credits.scroll = GetMem(SCROLL_BUFFER_BYTES);
  std::memset(credits.font, 0, CREDITS_FONT_BYTES);
  std::memset(credits.text, 0, CREDITS_TEXT_BYTES);
  std::memset(credits.scroll, 0, SCROLL_BUFFER_BYTES);
  DosFile font_file;
  OpenCreditsFont(font_file);
  DetectPlayer();  // the end part runs the same without the player
  CallPlayerEntry();
  SetPlayerControl(-1);
  PackCreditsFont(font_file);

  SetMode(0x12);
  PortOut16(GC_INDEX, 0x0205);  // write mode 2
  FillCreditsText();
  SetDacColour(0, 0, 0, 0);
  SetDacColour(63, 50, 50, 63);

  while (!ScrollFrame()) {
  }

  ViewerScene(FINAL_SCENE.part, FINAL_SCENE.name);
  if (!EscapeDown()) ShowPicture640End(FINAL_PICTURE);
  while (!EscapeDown()) {
  }
  FadeOutPicture640();
  SetMode(0x03);
  WriteLine(std::string("E-mail address :   ") + std::string(CONTACT_ADDRESS));

  FreeMem(credits.scroll, SCROLL_BUFFER_BYTES);
  FreeMem(credits.text, CREDITS_TEXT_BYTES);
  FreeMem(credits.font, CREDITS_FONT_BYTES);
  credits = {};
  return 0;
}
