// What a viewer of the show sees besides the picture: which part and scene are
// on, the start of the output somewhere inside the show, a row per refresh of
// the output, and the sync overlay.
//
//   KAV_START=NAME or POSITION    the output (picture, sound) is held back, in
//                                 virtual time, until the refresh at which the
//                                 scene NAME is on or, for POSITION ORDER:ROW,
//                                 the main part's song has reached it (for
//                                 end:ORDER:ROW the end part's song); from that
//                                 refresh on the run is what a whole run gives
//   KAV_TIMELINE=FILE             appends "refresh,time_us,part,scene,order,row,tick"
//                                 rows, one per refresh of the output
//   KAV_TIMELINE_MARKS=FILE       appends "time_us,part,scene,order,row,mark" rows:
//                                 entry calls and the ends of waits on song positions
//   KAV_OVERLAY=1                 the sync overlay drawn over every picture
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>

#include "link/start_target.h"

// Called by PcStart with the program's file name (the part's name until the
// program names its part).
void ViewerStart(std::string_view program);
// The program names its part ("main", "end") and the scene now beginning.
void ViewerScene(std::string_view part, std::string_view scene);
// A mark for the picture of the show: an entry call, a wait on a song position.
void ViewerMark(std::string_view mark);

// True while the output is held back for a start not reached yet.
bool ViewerOutputHeld();
// At each refresh boundary, before the picture: begins the output when its
// start has come, writes the timeline. False while the output is held back.
bool ViewerRefresh(uint64_t refresh);
// Holds the output back until the next scene begins (the window's key): the
// part runs on in virtual time and comes back in real time there. Each press
// during the jump goes one scene further. Nothing happens at the show's last
// scene or in a program that names no scenes; from a scene the show does not
// list the jump gives up after two minutes of show time.
void ViewerNextScene();
// The scene of a later part that the jump to the next scene still heads for
// (empty: none). A part that ends during the jump leaves the rest of it to the
// next part: its player (told in its page as well) starts that one's output there.
std::string_view ViewerJumpOnward();

// The window's keys for this scene again from its start, or the scene before:
// the part asks its player to run it (or the launch line before, for a scene
// of the part before) again from that scene, and exits. Nothing happens
// without the player or in a scene the show does not list; before the
// show's first scene is none, so the key restarts that one.
void ViewerSceneAgain(bool previous);

// The window's pause key: the player holds the sound while the part waits.
void ViewerPause(bool paused);

// The sync overlay: shown with KAV_OVERLAY=1 or after the window's key, whose
// presses go from off to the overlay, to the overlay with the key list, to off.
bool ViewerOverlayOn();
void ViewerToggleOverlay();
// The overlay as a number the window hands on to the next part: 0 off, 1 on,
// 2 on with the key list; ViewerSetOverlayMode takes it back.
int ViewerOverlayMode();
void ViewerSetOverlayMode(int mode);
// What only the backend knows: pictures it put on the screen and refreshes
// whose picture never got there, and, where the backend's output keeps a
// clock of its own (the web page's), how far the picture it showed last was
// ahead of the sound heard then (microseconds).
struct OverlayCounts {
  uint64_t presented = 0;
  uint64_t dropped = 0;
  std::optional<int64_t> shown_av_us{};
};
// Rows of the band at the top of a picture the overlay covers (more with the key list).
int OverlayBandRows();
// The overlay's lines for refresh `refresh`: part, scene, song position and
// ticks (only what a program without the player has, in the setup), pause,
// show time, pictures shown and lost, the sound's offset; then the key list.
struct OverlayText {
  std::array<std::string, 7> lines{};
  size_t count = 0;
};
OverlayText ViewerOverlayText(uint64_t refresh, const OverlayCounts& counts);
// Draws the overlay for refresh `refresh` into the top band of the picture
// (0x00RRGGBB, width*height pixels); nothing outside the band changes.
void ViewerDrawOverlay(std::span<uint32_t> pixels, int width, int height, uint64_t refresh,
                       const OverlayCounts& counts);
