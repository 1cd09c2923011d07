// The mark every part of the show carries in its program file: an ELF section
// of this name, put there by the part's side of the player link
// (show/player_link.cpp). The player runs a launch line's program only when
// its file carries the mark, so an options file cannot make it start any
// other program of the folder: not the player itself, not the setup, not a
// script.
#pragma once

inline constexpr char PART_MARK_SECTION[] = ".kav_part";
