// The player killed outright (SIGKILL, no chance to clean up) while the main
// part runs under it in virtual time: the part does not run on without its
// player, and no shared memory entry of the player is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

std::vector<std::string> PagesOf(pid_t player) {
  std::vector<std::string> names;
  const std::string prefix = "kav-" + std::to_string(player) + "-";
  std::error_code error;
  for (const auto& e : fs::directory_iterator("/dev/shm", error))
    if (e.path().filename().string().starts_with(prefix)) names.push_back(e.path().filename().string());
  return names;
}

// Polls until `done` holds (a deadline, not a measurement).
template <typename Done>
bool WaitFor(Done done, int tenths = 600) {
  for (int i = 0; i < tenths; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(PlayerKilled, ThePartEndsAndNoSharedMemoryStays) {
  const fs::path dir = fs::temp_directory_path() / ("kav_robust_kill_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path show = KAV_SHOW_DIR;
  for (const char* f : {"tonvex", "KAV.051", "KAV.003", "kav.006", "kav.007", "kav.008", "kav.009", "kav.010", "kav.011",
                        "kav.020", "kav.021", "kav.025", "kav.026", "kav.030", "kav.031", "kav.032"})
    fs::create_symlink(show / f, dir / f);
  std::ofstream(dir / "SNX.PRM", std::ios::binary) << "/d:Silence\r\n  KAV.003 /sh:KAV.051\r\n";

  const pid_t player = fork();
  if (player == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    freopen("out.txt", "w", stdout);
    freopen("err.txt", "w", stderr);
    setenv("KAV_DISPLAY", "none", 1);
    unsetenv("KAV_KEYS");
    execl("./tonvex", "./tonvex", "--wav", "show.wav", "SNX.PRM", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The part is running once it is in the folder and has mapped the page
  // (the player removes the page's name then).
  const bool running = WaitFor([&] { return ProcessesIn(dir).size() >= 2 && PagesOf(player).empty(); });
  kill(player, SIGKILL);
  int status = 0;
  waitpid(player, &status, 0);
  EXPECT_TRUE(running) << "the part did not start";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  EXPECT_TRUE(WaitFor([&] { return ProcessesIn(dir).empty(); })) << "the part ran on without its player";
  EXPECT_TRUE(PagesOf(player).empty());
  std::ifstream out(dir / "out.txt");
  const std::string said((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("Initializing demonstration..."), std::string::npos) << "the part had started: " << said;
  for (const pid_t stray : ProcessesIn(dir)) kill(stray, SIGKILL);
  fs::remove_all(dir);
}

}  // namespace
