// A program that waits for Escape in virtual time with no key left to come:
// the end part's final picture polls port 60h, alone and under the player
// (whose last part gets no keys with --render-keys ''). After 10 minutes of
// show time the part stops with exit code 124 and its message, and the player
// names the part and its code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/show_folder.h"

namespace {

struct KeyWaitCase {
  const char* what;
  std::vector<std::string> argv;  // in the show folder copy
  std::vector<std::string> env;
  int exit_code;
  std::string player_says;  // empty: no player
};

// The end part alone under the player, in a folder of its own.
struct EndPartFolder : ShowFolder {
  EndPartFolder() : ShowFolder("kav_key_wait") {
    for (const char* name : {"tonvex", "KAV.052", "KAV.004", "kav.027", "kav.028"}) Link(name);
    WriteLaunchList({"/d:Silence", "  KAV.004 /sh:KAV.052"});
  }
};

TEST(KeyWait, EndPartWaitingForEscapeWithNoKeyLeftStopsWith124) {
  const std::vector<KeyWaitCase> cases = {
      {"the end part alone", {"KAV.052"}, {"KAV_DISPLAY=capture", "KAV_KEYS="}, 124, ""},
      {"under the player", {"tonvex", "--wav", "show.wav", "--render-keys", "", "SNX.PRM"}, {"KAV_DISPLAY=none"}, 11,
       "(KAV.052 with KAV.004): exited with code 124"},
  };
  for (const KeyWaitCase& c : cases) {
    const EndPartFolder show;
    std::vector<std::string> argv = c.argv;
    argv[0] = show.File(argv[0]);
    const ProcessRun run = RunProcess({.argv = argv, .dir = show.path, .env = c.env, .unset = {"KAV_KEYS", "KAV_MACHINE", "KAV_CAPTURE_VIDEO"}});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what << "\n" << run.err;
    EXPECT_NE(run.err.find("kav: waiting for a key, but KAV_KEYS has no more keys"), std::string::npos)
        << c.what << "\n" << run.err;
    if (!c.player_says.empty()) {
      EXPECT_NE(run.err.find(c.player_says), std::string::npos) << c.what << "\n" << run.err;
    }
  }
}

// A plain run on an unseen display gets the render's keys for its last part,
// as a --wav run does, and the show ends by itself; keys the user gave are
// the only ones then.
TEST(KeyWait, AnUnseenShowUnderThePlayerEndsWithTheRenderKeys) {
  const EndPartFolder show;
  const ProcessRun run = RunProcess({.argv = {show.File("tonvex"), "SNX.PRM"}, .dir = show.path, .env = {"KAV_DISPLAY=none"}, .unset = {"KAV_KEYS", "KAV_MACHINE", "KAV_CAPTURE_VIDEO"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const ProcessRun own = RunProcess({.argv = {show.File("tonvex"), "SNX.PRM"}, .dir = show.path, .env = {"KAV_DISPLAY=none", "KAV_KEYS="}, .unset = {"KAV_KEYS", "KAV_MACHINE", "KAV_CAPTURE_VIDEO"}});
  // No keys of the user's: the final picture waits for a key that never comes.
  EXPECT_EQ(own.exit_code, 11) << own.err;
  EXPECT_NE(own.err.find("KAV_KEYS has no more keys"), std::string::npos) << own.err;
}

}  // namespace
