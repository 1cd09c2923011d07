// The player killed outright (SIGKILL, no chance to clean up) while a part
// runs under it in virtual time: the part does not run on without its player
// (it ends within a tenth of a second of its clock), and nothing of the
// player's page is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/page.h"
#include "link/page_file.h"
#include "platform/memory.h"
#include "platform/multiplex.h"
#include "platform/pc.h"
#include "platform/timebase.h"
#include "show/player_link.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/show_folder.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;

// Processes whose current folder is `dir` (the player's parts run there).
std::vector<pid_t> ProcessesIn(const fs::path& dir) {
  std::vector<pid_t> pids;
  std::error_code error;
  for (const auto& e : fs::directory_iterator("/proc", error)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') continue;
    const fs::path cwd = fs::read_symlink(e.path() / "cwd", error);
    if (!error && cwd == dir) pids.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return pids;
}

// Entries of /dev/shm that a player could have left: there are none at any moment.
std::vector<std::string> NamedPages() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : fs::directory_iterator("/dev/shm", error))
    if (e.path().filename().string().starts_with("kav-")) names.push_back(e.path().filename().string());
  return names;
}

// Whether a part (a process of the folder other than the player) has the
// player's page mapped: it has attached.
bool Attached(const fs::path& dir, pid_t player) {
  for (const pid_t pid : ProcessesIn(dir)) {
    if (pid == player) continue;
    const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/maps");
    if (text.find("memfd:kav-player-page") != std::string::npos) return true;
  }
  return false;
}

TEST(PlayerKilled, ThePartEndsAndNothingOfThePageStays) {
  const ShowFolder show("kav_robust_kill");
  const fs::path dir = show.path;
  for (const char* f : {"tonvex", "KAV.051", "KAV.003", "kav.006", "kav.007", "kav.008", "kav.009", "kav.010", "kav.011",
                        "kav.020", "kav.021", "kav.025", "kav.026", "kav.030", "kav.031", "kav.032"})
    show.Link(f);
  show.WriteLaunchList({"/d:Silence", "  KAV.003 /sh:KAV.051"});

  const pid_t player = StartProcess({.argv = {"./tonvex", "--wav", "show.wav", "SNX.PRM"},
                                     .dir = dir,
                                     .env = {"KAV_DISPLAY=none"},
                                     .unset = {"KAV_KEYS"},
                                     .out_path = (dir / "out.txt").string(),
                                     .err_path = (dir / "err.txt").string()});
  ASSERT_GT(player, 0);
  // The part is running once it has mapped the page.
  const bool running = WaitUntil([&] { return Attached(dir, player); }, 60);
  EXPECT_TRUE(NamedPages().empty()) << "the page has no name while the part runs";
  kill(player, SIGKILL);
  EXPECT_EQ(WaitProcess(player, 60), 128 + SIGKILL);
  EXPECT_TRUE(running) << "the part did not start";

  EXPECT_TRUE(WaitUntil([&] { return ProcessesIn(dir).empty(); }, 60)) << "the part ran on without its player";
  EXPECT_TRUE(NamedPages().empty());
  const std::string said = ReadFile(dir / "out.txt");
  EXPECT_NE(said.find("Initializing demonstration..."), std::string::npos) << "the part had started: " << said;
  for (const pid_t stray : ProcessesIn(dir)) kill(stray, SIGKILL);
}

// The part's side alone, in virtual time: a stand-in player hands a part its
// page and is killed while the part waits; the part, let go, ends within a
// tenth of a second of its own clock, through its exit procedures.
int exit_report = -1;  // the part writes its clock here when it ends
void ReportClock() {
  const uint64_t now = NowMicros();
  const ssize_t ignored = write(exit_report, &now, sizeof now);
  (void)ignored;
}

TEST(PlayerKilled, APartEndsWithinATenthOfASecondOfItsClock) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // the orphaned part comes to us
  int report[2];
  int ready[2];
  int go[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t player = fork();
  if (player == 0) {
    const int fd = CreatePageFile();
    void* view = mmap(nullptr, PLAYER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) _exit(1);
    auto* page = static_cast<uint8_t*>(view);
    InitPlayerPage(page, PLAYER_SEGMENT, static_cast<uint32_t>(getpid()));
    PlayerSync& sync = SyncOf(page);
    sync.rate_hz = 1000;
    Shared(sync.covered).store(UINT64_MAX);  // all mixed: the part never waits for sound
    Shared(sync.mode).store(static_cast<uint32_t>(PlayerMode::Lockstep));
    const pid_t part = fork();
    if (part == 0) {
      setenv("KAV_PLAYER_FD", std::to_string(fd).c_str(), 1);
      PcStartForTest();
      exit_report = report[1];
      AddExitProc(ReportClock);
      const bool found = DetectPlayer();
      char byte = found ? 'y' : 'n';
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
      const uint64_t start = NowMicros();
      ReportClock();
      while (NowMicros() - start < 10000000) {
        Delay(1);
        uint8_t order = 0;
        uint8_t row = 0;
        GetSongPosition(order, row);
      }
      _exit(0);  // ran on for ten seconds without its player
    }
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y') << "the part did not find its player";
  kill(player, SIGKILL);
  int status = 0;
  waitpid(player, &status, 0);
  byte = 'g';
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  uint64_t clocks[2] = {};
  ASSERT_EQ(read(report[0], &clocks[0], sizeof clocks[0]), static_cast<ssize_t>(sizeof clocks[0]));
  ASSERT_EQ(read(report[0], &clocks[1], sizeof clocks[1]), static_cast<ssize_t>(sizeof clocks[1]));
  const pid_t part = waitpid(-1, &status, 0);
  EXPECT_GT(part, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  EXPECT_LE(clocks[1] - clocks[0], 100000u) << "of the part's clock after its player died";
  for (int fd : {report[0], report[1], ready[0], ready[1], go[0], go[1]}) close(fd);
}

}  // namespace
