// Pieces of the window backend that need no window: where the picture goes in
// the window, and which key event an SDL key gives.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>

#include "keyboard.h"

// The part of a window of the given size that shows a picture of the given
// width at 4:3, centred. The width is a whole multiple of the picture's width
// when that fills at least 7/8 of the largest 4:3 area (sharp pixels), else
// the picture fills that area.
struct ShowRect {
  int x = 0, y = 0, w = 0, h = 0;
};
ShowRect PictureRect(int window_w, int window_h, int picture_w);

// One picture row scaled to a window row, nearest neighbour: window column x
// shows picture column columns[x]. The fast path for a window row a whole
// multiple k of the picture's width repeats each pixel k times, which is the
// same rule.
void ScaleRow(std::span<const uint32_t> from, std::span<uint32_t> to, std::span<const int> columns);
void ScaleRowWhole(std::span<const uint32_t> from, std::span<uint32_t> to);

// The key event for an SDL key going down or up with the modifiers held, as a
// US keyboard and the BIOS give it; nullopt for keys the programs never see
// (the modifiers themselves, keys a PC keyboard does not have).
std::optional<KeyEvent> SdlKeyEvent(SDL_Scancode key, uint16_t modifiers, bool down);
