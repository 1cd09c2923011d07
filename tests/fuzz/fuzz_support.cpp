#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/pc.h"
#include "platform/timebase.h"
// The player page's PartTimeBase::Real enumerator shadows the effects' Real type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "tests/show/fake_player.h"
#pragma GCC diagnostic pop

namespace {

struct ProgramEnded {};

struct FuzzSupport {
  std::filesystem::path scratch{};
};
FuzzSupport support = {};

void RemoveScratch() {
  std::error_code ignored;
  if (!support.scratch.empty()) std::filesystem::remove_all(support.scratch, ignored);
}

// Runs as the program's last exit procedure: leaves Halt by unwinding to RunProgram.
void EndRun() { throw ProgramEnded{}; }

constexpr uint32_t FAST_TICKS_PER_SECOND = 50 * 500;
constexpr int32_t LAST_ORDER = 60;

void SongFollowsTicks(uint64_t) {
  const int32_t ticks = TickCountOf(FakePlayerPage()).load();
  const int32_t order = ticks < 0 ? 0 : std::min(ticks / TICKS_PER_ORDER, LAST_ORDER);
  SetFakePosition(static_cast<uint8_t>(order), static_cast<uint8_t>(ticks / 5 % 64));
}

}  // namespace

void EnterScratchFolder() {
  if (!support.scratch.empty()) return;
  const std::filesystem::path shm = "/dev/shm";
  const std::filesystem::path base = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
  support.scratch = base / ("kav_fuzz_" + std::to_string(::getpid()));
  std::filesystem::remove_all(support.scratch);
  std::filesystem::create_directories(support.scratch);
  std::filesystem::current_path(support.scratch);
  std::atexit(RemoveScratch);
}

void WriteInputFile(std::string_view name, FuzzInput input) {
  EnterScratchFolder();
  std::ofstream out(std::string(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
}

void CopyShowFile(std::string_view name) {
  EnterScratchFolder();
  const std::filesystem::path from = std::filesystem::path(KAV_SHOW_DIR) / name;
  std::error_code error;
  std::filesystem::copy_file(from, name, std::filesystem::copy_options::overwrite_existing, error);
  if (error) RemoveFile(name);
}

void RemoveFile(std::string_view name) {
  EnterScratchFolder();
  std::error_code ignored;
  std::filesystem::remove(name, ignored);
}

std::string EnvironmentText(FuzzInput input) {
  std::string text(input.begin(), input.end());
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

bool RunProgram(void (*body)()) {
  EnterScratchFolder();
  PcStartForTest();
  DetachPlayer();
  AddExitProc(EndRun);
  bool returned = false;
  try {
    body();
    returned = true;
  } catch (const ProgramEnded&) {
  }
  StopFakePlayer();
  return returned;
}

void StartFastPlayer() {
  FakePlayerScript script;
  script.ticks_per_second = FAST_TICKS_PER_SECOND;
  script.observe = SongFollowsTicks;
  StartFakePlayer(script);
}

void SetFastPlayerTicks(int32_t ticks) { SetFakeTicks(ticks); }
