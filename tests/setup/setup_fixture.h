// Shared set-up of the in-process setup tests: the emulated PC started once
// (no display, virtual time) and a scratch current directory per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/pc.h"
#include "tests/support/files.h"
#include "tests/test_folder.h"

inline void StartPcOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  setenv("KAV_DISPLAY", "none", 1);
  unsetenv("KAV_KEYS");
  unsetenv("KAV_MACHINE");
  static char name[] = "setup_tests";
  static char* argv[] = {name, nullptr};
  PcStart(1, argv, ProgramKind::TextMode);
}

// Runs each test in a fresh empty current directory.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartPcOnce();
    old_dir_ = std::filesystem::current_path();
    dir_ = FreshTestFolder("kav_setup");
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  // A key as the BIOS buffer receives it: press and release.
  static void TypeKey(uint8_t scan, uint8_t ascii) {
    PostKeyEvent({scan, ascii, false});
    PostKeyEvent({static_cast<uint8_t>(scan | 0x80), 0, false});
    DeliverKeyEvents();
  }
  std::filesystem::path old_dir_, dir_;
};
