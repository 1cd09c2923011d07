// In-process tests of the show framework: the emulated PC at power-on, run in
// a scratch directory that a test fills with its own small data files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/multiplex.h"
#include "platform/pc.h"
#include "platform/ports.h"
#include "platform/video.h"
#include "tests/support/dac.h"
#include "tests/support/files.h"
#include "tests/test_folder.h"

class ShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PcStartForTest();
    DetachPlayer();
    previous_ = std::filesystem::current_path();
    dir_ = FreshTestFolder("kav_show");
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    DetachPlayer();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const { ::WriteFile(dir_ / name, bytes); }

  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

