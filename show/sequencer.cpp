/*
 * Starts the show against the resident player and keeps it in step by polling the song position.
 * StartShow must succeed before any wait: without a player the position reads 0:0, so waiting for
 * a later cue would never end.
 */
#include "show/sequencer.h"

#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/viewer.h"
#include "show/player_link.h"
#include "show/speaker.h"

SequencerState sequencer = {};

namespace {
constexpr uint8_t VIDEO_INTERRUPT = 0x10;
constexpr uint8_t MODE_640X480X16 = 0x12;
constexpr uint8_t MODE_320X200X256 = 0x13;
constexpr uint16_t GC_WRITE_MODE_2 = 0x02 << 8 | GC_MODE;  // one 16-bit OUT: index 05h, value 02h
constexpr int NO_COPROCESSOR_EXIT = 255;
}  // namespace

bool StartShow() {
  SpeakerOff();
  WriteLine();
  WriteLine("Initializing demonstration...");
  if (!DetectPlayer()) {
    WriteLine("Type (KAV.BAT to start demo!");
    return false;
  }
  CallPlayerEntry();
  SetPlayerControl(-1);
  SetVideoMode(MODE_320X200X256);
  return true;
}

void WaitForSongPast(uint8_t order, uint8_t row) {
  do {
    GetSongPosition(sequencer.CurOrder, sequencer.CurRow);
  } while (!(sequencer.CurOrder > order || (sequencer.CurOrder == order && sequencer.CurRow > row)));
  ViewerMark(row == LAST_ROW ? "wait order " + std::to_string(order + 1)
                             : "wait past " + std::to_string(order) + ":" + std::to_string(row));
}

void WaitForSong(SongCue cue) {
  // Cue 5:16 waits past 5:15; cue 5:0 waits past the last row of order 4.
  if (cue.row > 0) return WaitForSongPast(cue.order, static_cast<uint8_t>(cue.row - 1));
  if (cue.order > 0) return WaitForSongPast(static_cast<uint8_t>(cue.order - 1), LAST_ROW);
  // Nothing precedes cue 0:0, so this returns at once, with CurOrder and CurRow refreshed.
  GetSongPosition(sequencer.CurOrder, sequencer.CurRow);
}

void SetVideoMode(uint8_t mode) {
  Regs r;
  r.ax = mode;  // AH = 00h: set mode
  Intr(VIDEO_INTERRUPT, r);
}

void SetPictureMode() {
  SetVideoMode(MODE_640X480X16);
  // Must follow the mode set, which reloads the write mode.
  PortOut16(GC_INDEX, GC_WRITE_MODE_2);
}

void RequireCoprocessor() {
  if (CoprocessorPresent()) return;
  WriteText("Numeric co-processor required\r\n");
  Halt(NO_COPROCESSOR_EXIT);
}
