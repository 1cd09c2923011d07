// Runs the real setup program in a scratch directory, as a user would start it,
// and reads back its exit code, its standard output and the files it left
// (the platform writes a line break to standard output as LF).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/test_folder.h"

class SetupProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTestFolder("kav_setup_run");
    std::filesystem::copy_file(std::filesystem::path(KAV_SHOW_DIR) / "SNX.NFO", dir_ / "SNX.NFO");
  }
  void TearDown() override {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(dir_);
  }

  // Starts setup with the given parameters, environment additions and key
  // script, in virtual time without a display unless `env` chooses one.
  ProcessRun Run(const std::vector<std::string>& args, const std::string& keys,
                 const std::map<std::string, std::string>& env = {}) const {
    std::map<std::string, std::string> settings{{"KAV_DISPLAY", "none"}, {"KAV_KEYS", keys}};
    for (const auto& [name, value] : env) settings[name] = value;
    Launch launch{.argv = {SETUP_PROGRAM}, .dir = dir_, .unset = {"KAV_*", "ULTRASND", "BLASTER"}, .limit_s = 120};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    for (const auto& [name, value] : settings) launch.env.push_back(name + "=" + value);
    // A run that waits for ever is a failure, not a hang of the suite.
    return RunProcess(launch);
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  std::string Read(const std::string& name) const { return ReadFile(dir_ / name); }
  void Write(const std::string& name, const std::string& bytes) const { WriteFile(dir_ / name, bytes); }

  std::filesystem::path dir_;
};

// A KAV_KEYS script: the keys in order, `gap_ms` apart, from `start_ms` on.
inline std::string Keys(std::initializer_list<std::string> keys, int start_ms = 1500, int gap_ms = 200) {
  std::string script;
  int at = start_ms;
  for (const std::string& k : keys) {
    if (!script.empty()) script += ",";
    script += std::to_string(at) + ":" + k;
    at += gap_ms;
  }
  return script;
}
