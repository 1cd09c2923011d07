/*
 * Fills a scratch folder with symbolic links to the built show's files, LinkAll and Link both
 * going through LinkAs, and writes the launch list as a file.
 */
#include "tests/support/show_folder.h"

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

fs::path BuiltShow() { return KAV_SHOW_DIR; }

ShowFolder::ShowFolder(const std::string& prefix) : ScratchDir(prefix) {
  if (path.empty()) throw std::runtime_error("no scratch folder for " + prefix);
}

void ShowFolder::LinkAll() const {
  for (const auto& entry : fs::directory_iterator(BuiltShow())) {
    const std::string name = entry.path().filename().string();
    // SNX.PRM matches none of these, so LinkAll brings in no launch list.
    if (name.starts_with("kav.") || name.starts_with("KAV.") || name == "tonvex") LinkAs(name, entry.path());
  }
}

void ShowFolder::Link(const std::string& name) const { LinkAs(name, BuiltShow() / name); }

void ShowFolder::LinkAs(const std::string& name, const fs::path& target) const {
  // create_symlink fails on a name already taken; remove deletes a link itself, not its target,
  // and accepts a missing name.
  fs::remove(File(name));
  fs::create_symlink(target, File(name));
}

void ShowFolder::WriteLaunchList(const std::vector<std::string>& lines) const {
  std::ofstream out(File("SNX.PRM"), std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
  if (!out.flush()) throw std::runtime_error("cannot write " + File("SNX.PRM"));
}
