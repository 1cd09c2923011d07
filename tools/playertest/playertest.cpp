// A test part for tonvex. It finds the player as the demo parts do, calls the
// entry, writes the control byte, sets the tick counter to 0 and then polls
// the record every millisecond of its clock, printing one line whenever the
// song position changes:
//
//   NAME starts at WHERE     (only when the player hands it KAV_START)
//   NAME found the player
//   NAME us=1234000 order=1 row=0 tick=61
//   NAME done us=3000000 order=2 row=7 tick=150
//
// NAME is the program's file name, us the part's clock (NowMicros, on the
// show's time line). Without a player it prints "NAME: no player" and exits
// with code 1. Settings, from the environment:
//   KAV_PLAYERTEST_MS       how long it runs, in ms of its clock (default 3000)
//   KAV_PLAYERTEST_CONTROL  the control byte it writes (default 255)
//   KAV_PLAYERTEST_EXIT     its exit code (default 0)
//   KAV_PLAYERTEST_KILL     a program name: the part of that name kills itself
//                           (SIGKILL) at the end instead of exiting
//   KAV_PLAYERTEST_QUIET    a program name: the part of that name exits with 0
//                           at once, without asking for the player
//   KAV_PLAYERTEST_JUMPS    a program name and a count, NAME:N: the part of
//                           that name says it is in the main part's last
//                           scene and presses the next-scene key N times once
//                           it has found the player
//   KAV_PLAYERTEST_REPORT   when set: the part prints one line of what the
//                           player handed it, and exits with 0 (no player asked):
//     NAME display=D keys=K start=US size=S frames=[set] page=LINK
//   (LINK the first 22 characters of what the page's descriptor links to)
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/timebase.h"
#include "platform/viewer.h"
#include "schedule/schedule.h"
#include "show/player_link.h"

namespace {

constexpr uint32_t DEFAULT_RUN_MS = 3000;
constexpr long DEFAULT_CONTROL = 255;
constexpr uint32_t POLL_MS = 1;

long Setting(const char* name, long fallback, long low, long high) {
  const auto text = GetEnv(name);
  if (!text) return fallback;
  char* end = nullptr;
  const long v = std::strtol(text->c_str(), &end, 10);
  return text->empty() || *end != '\0' || v < low || v > high ? fallback : v;
}

std::string Line(const std::string& name, const char* what, uint8_t order, uint8_t row, int32_t tick) {
  char text[128];
  std::snprintf(text, sizeof text, "%s%s us=%llu order=%u row=%u tick=%d", name.c_str(), what,
                static_cast<unsigned long long>(NowMicros()), order, row, tick);
  return text;
}

// Each line goes out at once, so whoever reads the output sees the part's progress.
void Say(const std::string& text) {
  WriteLine(text);
  std::fflush(stdout);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

// The player's settings for this part, as they came, before the PC starts.
int ReportEnvironment(const std::string& name) {
  std::array<char, 64> page{};
  const std::string link = "/proc/self/fd/" + Env("KAV_PLAYER_FD");
  const ssize_t n = readlink(link.c_str(), page.data(), 22);
  std::printf("%s display=%s keys=%s start=%s size=%s frames=%s page=%s\n", name.c_str(), Env("KAV_DISPLAY").c_str(),
              Env("KAV_KEYS").c_str(), Env("KAV_TIME_START_US").c_str(), Env("KAV_CAPTURE_SIZE").c_str(),
              Env("KAV_CAPTURE_NATIVE_FD").empty() ? "" : "set", n > 0 ? std::string(page.data(), static_cast<size_t>(n)).c_str() : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = argc > 0 ? argv[0] : "playertest";
  name = name.substr(name.find_last_of('/') + 1);
  if (std::getenv("KAV_PLAYERTEST_REPORT") != nullptr) return ReportEnvironment(name);
  if (Env("KAV_PLAYERTEST_QUIET") == name) return 0;
  PcStart(argc, argv, ProgramKind::TextMode);
  if (const std::string start = Env("KAV_START"); !start.empty()) Say(name + " starts at " + start);
  const long run_ms = Setting("KAV_PLAYERTEST_MS", DEFAULT_RUN_MS, 0, 3600000);
  const long control = Setting("KAV_PLAYERTEST_CONTROL", DEFAULT_CONTROL, 0, 255);
  const long exit_code = Setting("KAV_PLAYERTEST_EXIT", 0, 0, 255);
  const bool kill_itself = GetEnv("KAV_PLAYERTEST_KILL") == name;

  if (!DetectPlayer()) {
    Say(name + ": no player");
    Halt(1);
  }
  Say(name + " found the player");
  const std::string jumps = Env("KAV_PLAYERTEST_JUMPS");
  if (jumps.starts_with(name + ":")) {
    ViewerScene(MAIN_PART, StepOf(ShowStepId::GlossyObject).scene);
    for (long n = std::strtol(jumps.c_str() + name.size() + 1, nullptr, 10); n > 0; --n) ViewerNextScene();
  }
  CallPlayerEntry();
  SetPlayerControl(static_cast<int8_t>(static_cast<uint8_t>(control)));
  SetPlayerTimer(0);

  const uint64_t start_us = NowMicros();
  uint8_t order = 0;
  uint8_t row = 0;
  GetSongPosition(order, row);
  Say(Line(name, "", order, row, GetPlayerTimer()));
  while (NowMicros() - start_us < static_cast<uint64_t>(run_ms) * 1000) {
    Delay(POLL_MS);
    uint8_t now_order = 0;
    uint8_t now_row = 0;
    GetSongPosition(now_order, now_row);
    if (now_order != order || now_row != row) {
      order = now_order;
      row = now_row;
      Say(Line(name, "", order, row, GetPlayerTimer()));
    }
  }
  Say(Line(name, " done", order, row, GetPlayerTimer()));
  if (kill_itself) std::raise(SIGKILL);
  Halt(static_cast<int>(exit_code));
}
