// The 640x480 16-colour picture loader with its palette fades: draws a picture
// file into mode 12h memory while colours 0..15 are black, then fades them in.
//
// A picture file: a 32-byte header no reader interprets, N palette colours as
// 8-bit red, green, blue (shifted right by 2 for the DAC), then one byte per
// pixel, rows from the top; N, width and height are known to each reader.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"

inline constexpr uint32_t PICTURE_HEADER_BYTES = 32;
inline constexpr uint32_t PICTURE640_COLOURS = 16;
inline constexpr uint32_t PICTURE640_PALETTE_BYTES = 3 * PICTURE640_COLOURS;  // 48
inline constexpr uint32_t PICTURE640_CHUNK_PIXELS = 800;
inline constexpr uint32_t PICTURE640_CHUNKS = 384;  // 384 x 800 = 640 x 480
inline constexpr uint16_t PICTURE640_FADE_STEPS = 100;

// The loader's state, kept between calls.
struct Picture640State {
  // The 16 colours of the picture last loaded, already 6-bit; the fade-out
  // starts from them.
  std::array<uint8_t, PICTURE640_PALETTE_BYTES> PicturePalette{};
  // The chunk of pixels being drawn; a skipped or short read leaves it as it was.
  std::array<uint8_t, PICTURE640_CHUNK_PIXELS> PixelBuffer{};
  uint16_t FadeLevel = 0;  // percent, 0..100
  DosFile File{};
};
extern Picture640State picture640;

// The main part, between effects: draws the 640x480 picture of a 256-colour
// file (kav.025, kav.026) and fades it in with 10 ms steps. Precondition: mode
// 12h and write mode 2. An I/O error still pending after the close (103 for a
// file that never opened, 100 for a last chunk that came up short) stops the
// program with that run-time error after the fade-in.
void ShowPicture640(std::string_view file_name);
// Fades colours 0..15 from PicturePalette to black in 10 ms steps; the pixels
// stay in video memory.
void FadeOutPicture640();
// The end part's variant for its 16-colour file (kav.027): pixels from file
// offset 80; a pending I/O error after the open, the header or the palette
// stops the program at once with that run-time error; 5 ms fade steps; the PC
// speaker is switched off after the close.
void ShowPicture640End(std::string_view file_name);

// The loaders' reading, in the order they take it; ShowPicture640 and
// ShowPicture640End draw each chunk after its read, and a reader of the file
// alone calls the steps itself. Opening: the file opened, its header read into
// PixelBuffer, its 16 colours into PicturePalette (6-bit), and for kav.025 and
// kav.026 the other 240 colours read and dropped one byte at a time; the end
// part's variant stops the program on an I/O error after each of its steps.
void OpenPicture640(std::string_view file_name);
void OpenPicture640End(std::string_view file_name);
// One chunk of pixels into PixelBuffer, read only when no I/O code was pending
// (the code is taken).
void ReadPixelChunk();

// One fade step: colours 0..15 as (v * level) div 100 of PicturePalette.
void WritePictureColours(uint16_t level);
