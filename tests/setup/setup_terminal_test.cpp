// The setup in the terminal backend under tmux, driven as a user drives it:
// keys sent to the pane, the screen read back, then the files it wrote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/files.h"
#include "tests/tmux_pane.h"

namespace {

class SetupInTerminal : public TmuxPaneTest {
 protected:
  void SetUp() override {
    TmuxPaneTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::copy_file(std::filesystem::path(KAV_SHOW_DIR) / "SNX.NFO", dir_ / "SNX.NFO");
  }

  void Start(const std::string& args = "") {
    const std::string command = "cd " + dir_.string() +
                                " && env -u KAV_KEYS -u KAV_MACHINE -u ULTRASND -u BLASTER KAV_DISPLAY=terminal " +
                                SETUP_PROGRAM + " " + args + " > out.txt; echo $? > rc.txt; sleep 600";
    OpenPane("setup", command);
  }
  void Send(const std::string& key) { SendKey("setup", key); }
  std::string Screen() { return PaneText("setup"); }
  bool WaitForScreen(const std::string& text) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, WAIT_S);
  }
  // The exit code, or -1 when the run has not ended within `seconds`.
  int WaitForExit(int seconds = WAIT_S) {
    int code = -1;
    const bool ended = WaitUntil([&] { return static_cast<bool>(std::ifstream(dir_ / "rc.txt") >> code); }, seconds);
    return ended ? code : -1;
  }
  std::string Read(const std::string& name) const { return ReadFile(dir_ / name); }
};

TEST_F(SetupInTerminal, FirstRunChoosesASoundBlaster) {
  Start();
  ASSERT_TRUE(WaitForScreen("PAS (SB emulation, sorry)")) << Screen();
  for (const char* key : {"Up", "Up", "Up", "Enter"}) Send(key);
  ASSERT_TRUE(WaitForScreen("16000   Our 386/25+ET-4000")) << Screen();
  Send("Enter");
  ASSERT_TRUE(WaitForScreen("Port number 2B0h")) << Screen();
  Send("Enter");
  ASSERT_TRUE(WaitForScreen("IRQ number 15")) << Screen();
  Send("Enter");
  ASSERT_TRUE(WaitForScreen("DMA channel  7")) << Screen();
  Send("Enter");
  ASSERT_TRUE(WaitForScreen("Device: Plain SoundBlaster, Rate = 16000, Port 0220h, IRQ 7, DMA 1")) << Screen();
  EXPECT_NE(Screen().find("Notes of interest"), std::string::npos);
  Send("Enter");
  ASSERT_EQ(WaitForExit(), 0) << Read("out.txt");
  EXPECT_NE(Read("SNX.PRM").find("/d:DMA-SB-Mono\r\n/port:544\r\n/irq:7\r\n/dma:1\r\n/f:16000\r\n"), std::string::npos)
      << Read("SNX.PRM");
  EXPECT_EQ(Read("SNX.CFG").size(), 9u);
}

TEST_F(SetupInTerminal, ExitToDosLeavesNoFiles) {
  Start();
  ASSERT_TRUE(WaitForScreen("PAS (SB emulation, sorry)")) << Screen();
  Send("Escape");
  ASSERT_TRUE(WaitForScreen("Device: No Sound (COM1)")) << Screen();
  Send("End");
  Send("Enter");
  ASSERT_EQ(WaitForExit(), 1) << Read("out.txt");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "SNX.CFG"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "SNX.PRM"));
}

TEST_F(SetupInTerminal, NotesViewerScrollsWithMomentumAndReturns) {
  Start();
  ASSERT_TRUE(WaitForScreen("PAS (SB emulation, sorry)")) << Screen();
  Send("Escape");
  ASSERT_TRUE(WaitForScreen("Device: No Sound (COM1)")) << Screen();
  // Silent mode dims the rate and DMA entries: four steps down to the notes.
  for (const char* key : {"Down", "Down", "Down", "Down", "Enter"}) Send(key);
  ASSERT_TRUE(WaitForScreen(" Browse the text with the cursor keys, PgUp & PgDn.")) << Screen();
  ASSERT_TRUE(WaitForScreen("WHAT THIS IS")) << Screen();
  // A held key, as the terminal's auto-repeat sends it: each press speeds the
  // text up for three frames, so the header soon leaves the top.
  for (int i = 0; i < 60; ++i) {
    Send("Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  EXPECT_TRUE(WaitUntil([&] { return Screen().find("Browse the text") == std::string::npos; }, WAIT_S)) << Screen();
  Send("Escape");
  // The title's top edge in the first line: the scroll back has reached the
  // top. The BIOS keyboard handler returns a frame or two later; keys sent
  // before would go to the viewer's handler.
  ASSERT_TRUE(WaitUntil([&] {
    const std::string screen = Screen();
    return screen.substr(0, screen.find('\n')).find("\u250c") != std::string::npos;
  }, WAIT_S)) << Screen();
  EXPECT_TRUE(WaitForScreen("Device: No Sound (COM1)")) << Screen();
  // On a loaded machine the viewer's own handler may still be in place for a
  // few frames more, taking the keys; the menu shows no change for them, so
  // they are sent again until the run ends (at most three times).
  int code = -1;
  for (int attempt = 0; attempt < 3 && code < 0; ++attempt) {
    Send("Home");
    Send("Enter");
    code = WaitForExit(10);
  }
  ASSERT_EQ(code, 0) << Read("out.txt");
  EXPECT_NE(Read("SNX.PRM").find("/d:Silence\r\n"), std::string::npos);
}

}  // namespace
