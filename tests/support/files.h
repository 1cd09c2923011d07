// Files and scratch folders of the tests.
#pragma once

#include <filesystem>
#include <string>

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// A fresh folder under the temporary directory, named prefix-XXXXXX; empty on failure.
std::string MakeTempDir(const std::string& prefix);
// Removes a folder and all it holds (nothing for an empty name).
void RemoveTree(const std::string& dir);

// A fresh folder for one test (MakeTempDir), removed with all it holds when
// it goes out of scope.
struct ScratchDir {
  std::string path;
  explicit ScratchDir(const std::string& prefix) : path(MakeTempDir(prefix)) {}
  ~ScratchDir() { RemoveTree(path); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
};
