// A GoogleTest fixture that puts the emulated PC at power-on before each test:
// virtual time 0, display none, text mode 03h, nothing pending or queued.
#pragma once

#include <gtest/gtest.h>

#include "platform/pc.h"

struct PcTest : ::testing::Test {
  void SetUp() override { PcStartForTest(); }
};
