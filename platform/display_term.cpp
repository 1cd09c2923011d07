// The terminal backend: text mode 03h drawn into the terminal the program runs
// in, keys read from it in raw mode. The terminal is the controlling tty
// (/dev/tty), so standard output may be redirected: text the program writes
// there goes to the normal screen (or the file) while the picture stays on the
// alternate screen, and is held back while the alternate screen is up.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "display.h"
#include "display_local.h"
#include "display_term_local.h"
#include "platform_local.h"
#include "present.h"
#include "video.h"

namespace {

constexpr uint8_t TEXT_MODE = 0x03;
// A lone Escape is the Escape key once no sequence has followed it for this long.
constexpr std::chrono::milliseconds ESCAPE_WAIT{30};
// Standard output held back while the alternate screen is up, at most this much.
constexpr size_t MAX_HELD_BYTES = 1 << 20;

constexpr std::string_view ENTER_ALTERNATE = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr std::string_view LEAVE_ALTERNATE = "\x1b[0m\x1b[?25h\x1b[?1049l";

struct Terminal {
  int tty = -1;
  bool opened = false;
  termios saved{};
  bool stdout_is_tty = false;  // standard output is this terminal
  bool alternate = false;      // the alternate screen is up
  bool shows_text = true;      // false after falling back for a graphics mode
  std::string held;            // standard output written while the alternate screen was up
  TermScreen screen{};
  std::string out;             // escape sequences of one refresh
  std::array<uint8_t, 64> input{};
  size_t input_count = 0;
  std::chrono::steady_clock::time_point input_since{};
  bool break_pending = false;  // the release of the last key, sent at the next poll
  KeyEvent pending_break{};
};
Terminal term = {};

// True when fd is the controlling terminal (the one /dev/tty opens).
bool IsControllingTerminal(int fd) { return isatty(fd) && tcgetsid(fd) >= 0; }

void LeaveAlternate() {
  if (!term.alternate) return;
  WriteAll(term.tty, LEAVE_ALTERNATE);
  term.alternate = false;
  WriteAll(STDOUT_FILENO, term.held);
  term.held.clear();
}

// From the signal handler: the normal screen, the cursor and line mode back
// at once, with only write() and tcsetattr(); RestoreTerminal still runs on
// the program's way out and shows the text it held.
void RestoreTerminalFromSignal() {
  if (term.alternate) WriteAll(term.tty, LEAVE_ALTERNATE);
  tcsetattr(term.tty, TCSANOW, &term.saved);
}

// Brings the terminal back as it was: normal screen, cursor, line mode, and
// then the text the program wrote meanwhile.
void RestoreTerminal() {
  if (!term.opened) return;
  SetSignalRestore(nullptr);
  term.opened = false;
  if (term.alternate) {
    WriteAll(term.tty, LEAVE_ALTERNATE);
    term.alternate = false;
  }
  tcsetattr(term.tty, TCSANOW, &term.saved);
  if (!term.held.empty()) WriteAll(STDOUT_FILENO, term.held);
  close(term.tty);
  term.tty = -1;
}

void FallBackForGraphics() {
  LeaveAlternate();
  term.shows_text = false;
  PlatformMessage("the terminal shows text mode only; graphics modes are not displayed");
}

void SizeScreen() {
  winsize size{};
  int columns = TERM_COLUMNS;
  int rows = TERM_ROWS;
  if (ioctl(term.tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  const int fit_columns = std::min(columns, TERM_COLUMNS);
  const int fit_rows = std::min(rows, TERM_ROWS);
  if (fit_columns != term.screen.columns || fit_rows != term.screen.rows) {
    ForgetTermScreen(term.screen, fit_columns, fit_rows);
    term.out += "\x1b[0m\x1b[2J";
  }
}

bool TermOpen(ProgramKind kind) {
  if (term.opened) return true;
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  termios saved{};
  if (!isatty(tty) || tcgetattr(tty, &saved) != 0) {
    close(tty);
    return false;
  }
  term = {};
  term.tty = tty;
  term.saved = saved;
  termios raw = saved;
  // Keys one by one without echo; Ctrl+C still interrupts (the platform ends
  // the program cleanly), Ctrl+Z and Ctrl+\ are plain keys (they would stop or
  // kill the program with the terminal still raw); output keeps its newline
  // translation so text on the normal screen reads as usual.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  term.opened = true;
  SetSignalRestore(RestoreTerminalFromSignal);
  tcsetattr(tty, TCSANOW, &raw);
  term.stdout_is_tty = IsControllingTerminal(STDOUT_FILENO);
  ForgetTermScreen(term.screen, TERM_COLUMNS, TERM_ROWS);
  AddExitProc(RestoreTerminal);
  if (kind == ProgramKind::Graphics) FallBackForGraphics();
  return true;
}

void TermPresent(uint64_t /*refresh*/) {
  if (!term.opened || !term.shows_text) return;
  if (CurrentVideoMode() != TEXT_MODE) {
    FallBackForGraphics();
    return;
  }
  term.out.clear();
  if (!term.alternate) {
    term.out += ENTER_ALTERNATE;
    term.alternate = true;
    ForgetTermScreen(term.screen, TERM_COLUMNS, TERM_ROWS);
  }
  SizeScreen();
  DrawTextSheet(TextMemory(), TextTopRow(), term.screen, term.out);
  WriteAll(term.tty, term.out);
}

void PostPendingBreak() {
  if (!term.break_pending) return;
  PostKeyEvent(term.pending_break);
  term.break_pending = false;
}

void PostKeyWithBreak(const KeyEvent& make) {
  PostPendingBreak();
  PostKeyEvent(make);
  // A terminal reports no releases: the key goes up at the next refresh, so a
  // program that polls its own INT 9 handler once a frame still sees the press.
  term.pending_break = KeyEvent{static_cast<uint8_t>(make.scan | 0x80), 0, make.extended};
  term.break_pending = true;
}

void TermPoll() {
  if (!term.opened) return;
  PostPendingBreak();
  const auto now = std::chrono::steady_clock::now();
  if (term.input_count < term.input.size()) {
    const ssize_t n = read(term.tty, term.input.data() + term.input_count, term.input.size() - term.input_count);
    if (n > 0) {
      if (term.input_count == 0) term.input_since = now;
      term.input_count += static_cast<size_t>(n);
    }
  }
  const bool waited = now - term.input_since >= ESCAPE_WAIT;
  size_t at = 0;
  while (at < term.input_count) {
    const TermKey key = ParseTermKey(std::span(term.input).subspan(at, term.input_count - at),
                                     waited || term.input_count == term.input.size());
    if (key.consumed == 0) break;
    if (key.has_key) PostKeyWithBreak(key.key);
    at += key.consumed;
  }
  if (at > 0) {
    std::memmove(term.input.data(), term.input.data() + at, term.input_count - at);
    term.input_count -= at;
    term.input_since = now;
  }
}

void TermWriteStdout(std::string_view text) {
  if (term.opened && term.alternate && term.stdout_is_tty) {
    if (term.held.size() + text.size() <= MAX_HELD_BYTES) term.held += text;
    return;
  }
  WriteAll(STDOUT_FILENO, text);
}

void TermClose() { RestoreTerminal(); }

}  // namespace

extern const DisplayBackend kDisplayTerminal = {
    "terminal", TermOpen, TermPresent, TermPoll, TermWriteStdout, TermClose,
};
