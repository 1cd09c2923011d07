// The two builds of the main part under the player, in virtual time without
// sound: the hardware-reals and the software-reals build must show the same
// picture at every refresh of the whole part, and both must end with 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct PartRun {
  int exit_code = -1;
  std::vector<std::string> hashes;  // one line per refresh: number, size, hash
};

struct PartStart {
  pid_t pid = -1;
  std::filesystem::path hashes;
};

// tonvex plays KAV.003 silently while the part runs, writing its sound to a
// scratch WAV file; the capture backend logs every refresh's picture hash.
PartStart StartPart(const std::string& program, const std::filesystem::path& scratch) {
  const auto options = scratch / ("SNX_" + program + ".PRM");
  const auto hashes = scratch / ("hashes_" + program + ".txt");
  {
    std::ofstream prm(options, std::ios::binary);
    prm << "/d:Silence\r\n  KAV.003 /sh:" << program << "\r\n";
  }
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("KAV_")) environment.push_back(entry);
  }
  environment.push_back("KAV_DISPLAY=capture");
  environment.push_back("KAV_CAPTURE_HASHES=" + hashes.string());
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(KAV_SHOW_DIR) != 0) _exit(200);
    alarm(540);  // a part that waits for ever fails the test instead of hanging it
    std::vector<char*> envp;
    for (std::string& s : environment) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string wav = (scratch / ("sound_" + program + ".wav")).string();
    const std::string prm = options.string();
    char* argv[] = {const_cast<char*>("./tonvex"), const_cast<char*>("--wav"), const_cast<char*>(wav.c_str()),
                    const_cast<char*>(prm.c_str()), nullptr};
    execve("./tonvex", argv, envp.data());
    _exit(127);
  }
  return {pid, hashes};
}

PartRun FinishPart(const PartStart& start) {
  PartRun run;
  int status = 0;
  if (start.pid > 0) waitpid(start.pid, &status, 0);
  run.exit_code = start.pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(start.hashes);
  for (std::string line; std::getline(in, line);) run.hashes.push_back(line);
  return run;
}

TEST(MainpartBuilds, HardwareAndSoftwareRealsShowTheSameFrames) {
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(KAV_SHOW_DIR) / "KAV.003")) << "the music is built with the show";
  const auto scratch = std::filesystem::temp_directory_path() / ("kav_builds_" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const PartStart hw_start = StartPart("KAV.051", scratch);  // both at once: each runs in its own virtual time
  const PartStart sw_start = StartPart("KAV.001", scratch);
  const PartRun hw = FinishPart(hw_start);
  const PartRun sw = FinishPart(sw_start);
  std::filesystem::remove_all(scratch);
  EXPECT_EQ(hw.exit_code, 0);
  EXPECT_EQ(sw.exit_code, 0);
  ASSERT_GT(hw.hashes.size(), 70u * 60u);  // at least a minute of the show
  ASSERT_EQ(hw.hashes.size(), sw.hashes.size());
  for (size_t i = 0; i < hw.hashes.size(); ++i) ASSERT_EQ(sw.hashes[i], hw.hashes[i]) << "first difference";
}

}  // namespace
