#include "setup/notes.h"

#include <algorithm>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/video.h"
#include "setup/text_screen.h"

NotesState notes = {};

namespace {

constexpr std::string_view NOTES_FILE = "SNX.NFO";
constexpr uint8_t KEYBOARD_INTERRUPT = 9;
constexpr uint8_t KEY_RELEASE_BIT = 0x80;
constexpr uint8_t KEYBOARD_ACK_BIT = 0x80;
constexpr uint8_t END_OF_INTERRUPT = 0x20;
constexpr char CTRL_Z = 0x1A;
constexpr uint32_t READ_CHUNK = 4096;
// More than any notes text the viewer can hold (a line's rest past 80
// characters is skipped, so the lines alone do not bound the bytes): a longer
// file is read this far and shown cut.
constexpr uint64_t NOTES_MAX_READ_BYTES = uint64_t{1} << 20;
constexpr int32_t MAX_CURSOR_SPEED = 48;
constexpr int32_t PAGE_SPEED_STEP = 3;
constexpr int32_t BRAKE = 5;
constexpr int32_t KEY_PASSES = 3;

// Splits the file's bytes into NotesLines: CR LF (or a bare LF) ends a line,
// Ctrl-Z ends the file, a line keeps its first 80 characters.
struct LineReader {
  std::string line;
  bool at_line_start = true;  // nothing of the current line read yet
  bool ended = false;         // Ctrl-Z seen
  bool overflow = false;      // more lines than the viewer can hold
};

void StoreLine(LineReader& rd) {
  if (!rd.line.empty() && rd.line.back() == '\r') rd.line.pop_back();
  if (rd.line.size() > NOTES_LINE_LENGTH) rd.line.resize(NOTES_LINE_LENGTH);
  if (static_cast<size_t>(notes.NotesLineCount) >= NOTES_MAX_ENTRIES) {
    rd.overflow = true;
  } else {
    notes.NotesLines[static_cast<size_t>(notes.NotesLineCount)] = rd.line;
    ++notes.NotesLineCount;
  }
  rd.line.clear();
  rd.at_line_start = true;
}

void Feed(LineReader& rd, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count && !rd.ended && !rd.overflow; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == CTRL_Z) {
      rd.ended = true;
    } else if (c == '\n') {
      StoreLine(rd);
    } else {
      rd.at_line_start = false;
      // One character past 80 is kept so that the CR of a CR LF right after
      // 80 characters is still seen; StoreLine cuts the line to 80.
      if (rd.line.size() <= NOTES_LINE_LENGTH) rd.line.push_back(c);
    }
  }
}

void FinishLines(LineReader& rd) {
  // The file always gives at least one line; a last line without CR LF counts.
  if (!rd.at_line_start || notes.NotesLineCount == 2) StoreLine(rd);
  if (rd.overflow) {
    // Keep what fits and say so in the line after it (the last one when full).
    const size_t last = std::min(static_cast<size_t>(notes.NotesLineCount), NOTES_MAX_ENTRIES - 1);
    notes.NotesLines[last] = NOTES_CUT_LINE;
    notes.NotesLineCount = static_cast<int16_t>(last + 1);
  }
}

uint8_t TakeLastScan() {
  // Taken and cleared with interrupts off, so a press that arrives between the
  // two is kept for the next pass instead of being wiped.
  Cli();
  const uint8_t scan = notes.LastScan;
  notes.LastScan = 0;
  Sti();
  return scan;
}

void ShowPath(const ScrollPath& path) {
  for (uint16_t i = 0; i < path.Count; ++i) SetScrollLine(path.Positions[i]);
}

void Append(ScrollPath& path, int32_t position) {
  if (path.Count < SCROLL_PATH_CAPACITY)
    path.Positions[path.Count++] = static_cast<uint16_t>(std::max(position, 0));
}

}  // namespace

void LoadNotes() {
  notes.NotesLines = {};
  notes.NotesLines[0] = NOTES_HEADER;
  notes.NotesLines[1] = " ";
  notes.NotesLineCount = 2;
  LineReader rd;
  DosFile f;
  FileOpen(f, NOTES_FILE, OpenMode::ReadOnly);
  bool failed = IoResult() != 0;
  if (!failed) {
    const uint64_t size = FileSize(f);
    uint64_t remaining = std::min(size, NOTES_MAX_READ_BYTES);
    std::array<uint8_t, READ_CHUNK> chunk{};
    while (remaining > 0 && !failed && !rd.ended && !rd.overflow) {
      const auto want = static_cast<uint32_t>(std::min<uint64_t>(remaining, READ_CHUNK));
      const uint32_t got = BlockRead(f, chunk.data(), want);
      failed = IoResult() != 0 || got != want;
      Feed(rd, chunk.data(), got);
      remaining -= got;
    }
    FileClose(f);
    failed = IoResult() != 0 || failed;
    if (size > NOTES_MAX_READ_BYTES && !rd.ended) rd.overflow = true;
  }
  if (failed) {
    WriteLine("Sorry SNX.NFO not found in the current directory. Aborting...");
    WriteLine("Get the full version of demo or change to demo's directory!");
    Halt(1);
  }
  FinishLines(rd);
  notes.NotesPos = NOTES_HOME_POSITION;
}

void DrawNotesLine(uint32_t row, std::string_view text) {
  if (row < 1 || row * TEXT_ROW_BYTES > TEXT_MEMORY_SIZE) return;
  const auto sheet = TextMemory().subspan((row - 1) * TEXT_ROW_BYTES, TEXT_ROW_BYTES);
  uint8_t colour = 0;
  const size_t n = std::min(text.size(), NOTES_LINE_LENGTH);
  for (size_t i = 1; i <= TEXT_COLUMNS; ++i) {
    const char c = i <= n ? text[i - 1] : ' ';
    if (i <= n && colour == 0 && c != ' ') {
      colour = i == 2 ? 8 : c == '-' ? 10 : i == 10 ? 14 : i == 17 ? 15 : 3;
    }
    sheet[(i - 1) * 2] = static_cast<uint8_t>(c);
    sheet[(i - 1) * 2 + 1] = colour;
    if (i <= n && colour == 14 && (c == '-' || c == ':')) colour = 3;
  }
}

void NotesKeyHandler() {
  const uint8_t scan = PortIn8(KEYBOARD_DATA);
  notes.LastScan = (scan & KEY_RELEASE_BIT) != 0 ? 0 : scan;
  const uint8_t control = PortIn8(SYSTEM_CONTROL);
  PortOut8(SYSTEM_CONTROL, static_cast<uint8_t>(control | KEYBOARD_ACK_BIT));
  PortOut8(SYSTEM_CONTROL, control);
  PortOut8(PIC_COMMAND, END_OF_INTERRUPT);
}

uint16_t NotesLastPosition() {
  return static_cast<uint16_t>((notes.NotesLineCount + 25) * static_cast<int32_t>(SCAN_LINES_PER_ROW));
}

ScrollPath ScrollInPath(uint16_t target) {
  ScrollPath path;
  int32_t v = 0, p = 0;
  do { Append(path, p); ++v; p += v / 7; } while (p < 400);
  do { Append(path, p); p += v / 7; } while (p < target - 400);
  do { Append(path, p); --v; p += v / 7; } while (p < target && v != 0);
  Append(path, target);
  return path;
}

ScrollPath ScrollOutPath(uint16_t from) {
  ScrollPath path;
  int32_t v = 0, p = from;
  do { Append(path, p); --v; p += v / 7; } while (p > from - 400);
  do { Append(path, p); p += v / 7; } while (p > 400);
  do { Append(path, p); ++v; p += v / 7; } while (p > 0 && v != 0);
  Append(path, 0);
  return path;
}

void BrowseStep(BrowseMotion& m, uint8_t taken_scan) {
  if (m.Repeats > 0 || taken_scan != 0) {
    if (taken_scan != 0) {
      m.Key = taken_scan;
      m.Repeats = KEY_PASSES;
    }
    switch (m.Key) {
      case SCAN_UP: if (m.Speed > -MAX_CURSOR_SPEED) --m.Speed; break;
      case SCAN_DOWN: if (m.Speed < MAX_CURSOR_SPEED) ++m.Speed; break;
      case SCAN_PGDN: m.Speed += PAGE_SPEED_STEP; break;
      case SCAN_PGUP: m.Speed -= PAGE_SPEED_STEP; break;
      default: break;
    }
    --m.Repeats;
  } else if (m.Speed > 0) {
    m.Speed -= BRAKE;
  } else if (m.Speed < 0) {
    m.Speed += BRAKE;
  }
  // 16-bit unsigned step: a huge upward speed wraps to the far end (intended).
  notes.NotesPos = static_cast<uint16_t>(notes.NotesPos + m.Speed / 8);
  if (notes.NotesPos < NOTES_HOME_POSITION) {
    notes.NotesPos = NOTES_HOME_POSITION;
  } else if (notes.NotesPos > NotesLastPosition()) {
    notes.NotesPos = NotesLastPosition();
  }
}

void NotesViewer() {
  SetTypematic(0, 0);
  SetIntVec(KEYBOARD_INTERRUPT, NotesKeyHandler);
  ClearPage(PAGE_1);
  for (int16_t i = 1; i <= notes.NotesLineCount; ++i)
    DrawNotesLine(static_cast<uint32_t>(i + 50), notes.NotesLines[static_cast<size_t>(i - 1)]);
  ShowPath(ScrollInPath(notes.NotesPos));
  BrowseMotion motion;
  do {
    BrowseStep(motion, TakeLastScan());
    SetScrollLine(notes.NotesPos);
  } while (motion.Key != SCAN_ENTER && motion.Key != SCAN_ESC);
  ShowPath(ScrollOutPath(notes.NotesPos));
  // The vector saved on entry is the BIOS handler the program started with.
  RestoreIntVec(KEYBOARD_INTERRUPT);
  SetTypematic(1, 12);
}
