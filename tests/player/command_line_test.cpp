// tonvex's command line: each refusal names what was wrong, exits with its
// documented code and runs nothing (no part starts, no file is left).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/render_fixture.h"

namespace {

using namespace render_fixture;

// Each row of the table is one run of the program with its own arguments. The checks are EXPECTs,
// so a row that fails doesn't stop the rows after it, and one run of the test reports every wrong
// message.
TEST_F(RenderTest, EachCommandLineErrorSaysWhatWasWrong) {
  struct Case {
    std::vector<std::string> args;
    // 1 in each row about the arguments themselves, 2 in the last row, where the arguments are
    // well formed but the options file cannot be read.
    int exit_code;
    // A fragment to be found anywhere in standard error, so a row may quote just the telling part.
    // A row that ends in a newline also pins the end of the line: for end:1:8 nothing may follow
    // "rows 0..7", while the row for 3:1 expects a hint about the end part after the range.
    std::string message;
  };
  // Several rows sit just past a limit: --crf 52 against 0..51, row 8 of an order with rows 0..7,
  // order 3 of a song with orders 0..2. If the test module changes its size, the position rows and
  // the ranges in their messages must change with it.
  const std::vector<Case> cases = {
      {{"--bogus"}, 1, "unknown option --bogus"},
      {{"--render"}, 1, "--render needs a value"},
      {{"--render", "x.mp4", "--wav", "x.wav"}, 1, "--render and --wav cannot be used together"},
      {{"--fps", "60"}, 1, "--fps is an option of a render: it needs --render FILE"},
      {{"--lossless"}, 1, "--lossless is an option of a render"},
      {{"--wav", "x.wav", "--size", "640x480"}, 1, "--size is an option of a render"},
      {{"--end", "3"}, 1, "--end is an option of a render"},
      {{"--wav", "x.wav", "--overlay"}, 1, "--overlay draws on the picture"},
      {{"--scenes", "--render", "x.mp4"}, 1, "--scenes only lists the scenes"},
      {{"SNX.PRM", "OTHER.PRM"}, 1, "one options file only"},
      {{"--render", "x.mp4", "--end", "1", "--duration", "2"}, 1, "--end and --duration both"},
      {{"--render", "x.mp4", "--duration", "0"}, 1, "--duration must be seconds"},
      {{"--render", "x.mp4", "--duration", "2s"}, 1, "--duration must be seconds"},
      {{"--render", "x.mp4", "--poster-at", "1"}, 1, "--poster-at says which refresh"},
      {{"--render", "x.mp4", "--codec", "vp9"}, 1, "--codec must be h264, h265 or av1"},
      {{"--render", "x.mp4", "--crf", "52"}, 1, "--crf for h264 must be 0..51"},
      {{"--render", "x.mp4", "--codec", "av1", "--crf", "64"}, 1, "--crf must be a number"},
      {{"--render", "x.mp4", "--preset", "8"}, 1, "--preset for h264 must be one of ultrafast"},
      {{"--render", "x.mp4", "--codec", "av1", "--preset", "fast"}, 1, "--preset for av1 must be one of 0 1"},
      {{"--render", "x.mp4", "--codec", "av1", "--chroma", "444"}, 1, "makes only 4:2:0"},
      {{"--render", "x.mp4", "--lossless", "--crf", "10"}, 1, "--lossless chooses its own codec"},
      {{"--render", "x.mp4", "--audio-rate", "1000"}, 1, "--audio-rate must be 8000..96000"},
      {{"--start", ""}, 1, "--start: expected a scene name or [end:]ORDER[:ROW], not an empty text"},
      {{"--wav", "x.wav", "--start", "Title"}, 1, "scene names are lower case: --start title"},
      {{"--wav", "x.wav", "--start", "nowhere"}, 1, "no such scene; the scenes are title"},
      // The test module has orders 0..2 of 8 rows.
      {{"--wav", "x.wav", "--start", "1:8"}, 1, "order 1 of the main part's song has rows 0..7"},
      {{"--wav", "x.wav", "--start", "255"}, 1, "the main part's song has orders 0..2"},
      // A bare position is the main part's song's; one past it names the end part's form and scenes.
      {{"--wav", "x.wav", "--start", "3:1"}, 1,
       "--start 3:1: the main part's song has orders 0..2; a position of the end part's song is end:ORDER[:ROW] "
       "(its scenes: credits, final)"},
      {{"--wav", "x.wav", "--start", "end:1:8"}, 1, "--start end:1:8: order 1 of the end part's song has rows 0..7\n"},
      {{"--wav", "x.wav", "--start", "end:3"}, 1, "--start end:3: the end part's song has orders 0..2\n"},
      {{"--wav", "x.wav", "--start", "main:1:8"}, 1, "order 1 of the main part's song has rows 0..7"},
      {{"--wav", "x.wav", "--start", "end"}, 1, "--start end: that is a part; a position of its song is end:ORDER[:ROW]"},
      {{"--wav", "x.wav", "--start", "middle:1:2"}, 1,
       "expected a scene name, ORDER[:ROW] of the main part's song or end:ORDER[:ROW] of the end part's"},
      {{"NOPE.PRM"}, 2, "cannot read NOPE.PRM: No such file or directory; ./setup writes it (or run ./KAV.BAT"},
  };
  for (const Case& c : cases) {
    const ProcessRun run = Render(c.args);
    // The arguments joined for the failure messages only; an empty argument shows up as a doubled
    // space.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(run.exit_code, c.exit_code) << line << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << line << "\n" << run.err;
    EXPECT_EQ(run.err.find("usage:"), std::string::npos) << "the whole usage for one error: " << line;
    // This text on standard output is the sign that a part started, so it has to stay the same as
    // what a part prints.
    EXPECT_EQ(run.out.find("found the player"), std::string::npos) << "a part ran: " << line;
    // These are the two output names used in the table; a row that writes to another name needs it
    // added here.
    EXPECT_FALSE(Exists("x.mp4") || Exists("x.wav")) << "a file was left: " << line;
  }
}

// The checks read the captured standard output, so text sent to standard error instead would fail
// them.
TEST_F(RenderTest, HelpAndVersionGoToStandardOutput) {
  const ProcessRun help = Render({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // Every option of a render is in the help.
  for (const char* option : {"--render", "--size", "--stretch", "--fps", "--codec", "--crf", "--preset", "--chroma",
                             "--lossless", "--audio-rate", "--end", "--duration", "--poster", "--poster-at",
                             "--accept-short-modules", "--version", "exit codes"}) {
    // The last entry, "exit codes", is no option: it checks that the help also has its text about
    // them.
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const ProcessRun version = Render({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // Just the name and the space after it are fixed, so a new version number needs no change here.
  EXPECT_TRUE(version.out.starts_with("tonvex ")) << version.out;
  EXPECT_EQ(version.out.find("found the player"), std::string::npos);
}

}  // namespace
