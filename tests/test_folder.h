// A fresh, empty scratch folder for the running test, named after the
// prefix, the process and the test, so that tests run side by side (ctest
// -j, several suites) never share one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

// A parameterised test's name is "Case/param": its '/' becomes '_', so that
// removing the folder removes all of it.
inline std::filesystem::path FreshTestFolder(std::string_view prefix) {
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(test.begin(), test.end(), '/', '_');
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (std::string(prefix) + "_" + std::to_string(::getpid()) + "_" + test);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}
