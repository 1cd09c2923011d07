// Shared set-up of the ripple and dots tests: the emulated PC at power-on, the
// effects' state at its program-start zeros, and a scratch current directory
// in which each test writes the data files it needs (or leaves them missing).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/dots.h"
#include "effects/ripple.h"
#include "effects/toolkit.h"
#include "platform/ports.h"
#include "tests/platform/pc_fixture.h"
#include "tests/support/dac.h"
#include "tests/support/files.h"
#include "tests/test_folder.h"


// Little-endian 16-bit words as file bytes.
inline std::string WordBytes(const std::vector<uint16_t>& words) {
  std::string out;
  for (const uint16_t w : words) {
    out.push_back(static_cast<char>(w & 0xFF));
    out.push_back(static_cast<char>(w >> 8));
  }
  return out;
}

struct RippleTest : PcTest {
  void SetUp() override {
    PcTest::SetUp();
    Frame = {};
    Ripple = {};
    Dots = {};
    old_dir_ = std::filesystem::current_path();
    dir_ = FreshTestFolder("kav_ripple");
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  static void CopyShowFile(const std::string& name) {
    std::filesystem::copy_file(std::filesystem::path(KAV_SHOW_DIR) / name, name);
  }
  std::filesystem::path old_dir_, dir_;
};
