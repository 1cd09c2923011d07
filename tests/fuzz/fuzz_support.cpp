#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/timebase.h"
#include "tests/show/fake_player.h"

namespace {

struct ProgramEnded {};

constexpr size_t MAX_SHOW_COPIES = 16;

struct FuzzSupport {
  std::filesystem::path scratch{};
  bool powered = false;  // RunReader's machine is on and may take the next input
  // The files of the scratch folder that are the show folder's copy: the
  // programs only read them, so each is copied once, not for every input.
  std::array<std::string, MAX_SHOW_COPIES> show_copies{};
  size_t show_copy_count = 0;
  InputShape shape = InputShape::Bytes;
};
FuzzSupport support = {};

void RemoveScratch() {
  std::error_code ignored;
  if (!support.scratch.empty()) std::filesystem::remove_all(support.scratch, ignored);
}

// Entries "kav_fuzz_<pid>..." of processes that are gone: a target that ended
// without its exit handlers (a finding, a kill) leaves its folder and page.
void RemoveStaleEntries(const std::filesystem::path& base) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("kav_fuzz_")) continue;
    const size_t digits = name.find_first_of("0123456789");
    if (digits == std::string::npos) continue;
    const long pid = std::strtol(name.c_str() + digits, nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), error);
  }
}

bool IsShowCopy(std::string_view name) {
  const auto copies = std::span(support.show_copies).first(support.show_copy_count);
  return std::ranges::find(copies, name) != copies.end();
}

void ForgetShowCopy(std::string_view name) {
  const auto copies = std::span(support.show_copies).first(support.show_copy_count);
  const auto found = std::ranges::find(copies, name);
  if (found == copies.end()) return;
  *found = std::move(copies.back());
  --support.show_copy_count;
}

void RememberShowCopy(std::string_view name) {
  if (support.show_copy_count < MAX_SHOW_COPIES) support.show_copies[support.show_copy_count++] = std::string(name);
}

// Runs as the program's last exit procedure: leaves Halt by unwinding to RunProgram.
void EndRun() { throw ProgramEnded{}; }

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
  RemoveStaleEntries(base);
  support.scratch = base / ("kav_fuzz_" + std::to_string(::getpid()));
  std::filesystem::remove_all(support.scratch);
  std::filesystem::create_directories(support.scratch);
  std::filesystem::current_path(support.scratch);
  std::atexit(RemoveScratch);
}

void ShapeInputFiles(InputShape shape) { support.shape = shape; }

void WriteInputFile(std::string_view name, FuzzInput input) {
  EnterScratchFolder();
  ForgetShowCopy(name);
  const std::string file(name);
  std::error_code ignored;
  std::filesystem::remove_all(file, ignored);
  switch (support.shape) {
    case InputShape::Bytes: {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
      break;
    }
    case InputShape::Endless:
      std::ofstream(file, std::ios::binary).close();
      std::filesystem::resize_file(file, ENDLESS_INPUT_BYTES);
      break;
    case InputShape::Directory: std::filesystem::create_directory(file); break;
    case InputShape::Fifo: mkfifo(file.c_str(), 0644); break;
  }
}

void CopyShowFile(std::string_view name) {
  EnterScratchFolder();
  if (IsShowCopy(name)) return;
  const std::filesystem::path from = std::filesystem::path(KAV_SHOW_DIR) / name;
  std::error_code error;
  std::filesystem::copy_file(from, name, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    RemoveFile(name);
  } else {
    RememberShowCopy(name);
  }
}

void RemoveFile(std::string_view name) {
  EnterScratchFolder();
  ForgetShowCopy(name);
  std::error_code ignored;
  std::filesystem::remove(name, ignored);
}

std::string EnvironmentText(FuzzInput input) {
  std::string text(input.begin(), input.end());
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

namespace {

void PowerOn() {
  EnterScratchFolder();
  PcRestartForTest();
  AddExitProc(EndRun);
}

// The process's open descriptors, in order (not the one that lists them).
std::vector<int> OpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != dirfd(dir)) fds.push_back(fd);
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());
  return fds;
}

// A program that stops through Halt or RunError leaves the files it had open,
// which DOS closes when a program ends: so does the run, or the descriptors
// would run out after some thousand such inputs.
bool RunBody(void (*body)()) {
  const std::vector<int> before = OpenDescriptors();
  try {
    body();
    return true;
  } catch (const ProgramEnded&) {
    for (const int fd : OpenDescriptors()) {
      if (!std::binary_search(before.begin(), before.end(), fd)) close(fd);
    }
    return false;
  }
}

}  // namespace

bool RunProgram(void (*body)()) {
  PowerOn();
  support.powered = false;
  const bool returned = RunBody(body);
  StopFakePlayer();
  return returned;
}

bool RunReader(void (*body)()) {
  if (!support.powered) PowerOn();
  (void)IoResult();
  support.powered = RunBody(body);
  return support.powered;
}

void StartFastPlayer(uint32_t ticks_per_second) {
  FakePlayerScript script;
  script.ticks_per_second = ticks_per_second;
  script.observe = SongFollowsTicks;
  StartFakePlayer(script);
}

void SetFastPlayerTicks(int32_t ticks) { SetFakeTicks(ticks); }
