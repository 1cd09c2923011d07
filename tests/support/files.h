// Files and scratch folders of the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The lines of a text, without their line feeds (a last line without one
// counts; nothing after a final line feed does).
std::vector<std::string> Lines(const std::string& text);

// The bytes as the whole file, made or replaced; throws, naming the file,
// when it cannot be written, so a test never goes on with a file it lacks.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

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
