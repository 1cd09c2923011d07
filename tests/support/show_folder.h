// A show folder of one test's own, as a user's would be: the built show's
// files linked in (all of them, or those the test names), a part or file put
// in place of one, and the launch list SNX.PRM the player reads. The folder
// and all it holds go when it goes out of scope.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

// The built show: its programs, songs and data files.
std::filesystem::path BuiltShow();

struct ShowFolder : ScratchDir {
  // An empty folder; throws when none could be made, so no file is ever
  // linked or written outside one.
  explicit ShowFolder(const std::string& prefix);

  // Every program, song and data file of the built show (tonvex, KAV.*, kav.*).
  void LinkAll() const;
  // One file of the built show, under its own name.
  void Link(const std::string& name) const;
  // `name` a link to `target`, in place of whatever stood under that name.
  void LinkAs(const std::string& name, const std::filesystem::path& target) const;
  // The launch list: each line ended by CR LF, as the setup writes it.
  void WriteLaunchList(const std::vector<std::string>& lines) const;
};
