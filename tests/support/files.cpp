/*
 * Reads and writes whole files in binary mode and manages temporary folders; a failed read or
 * mkdtemp gives an empty result, a failed write throws.
 */
#include "tests/support/files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush pushes out what is still buffered, so a failed open, write or flush shows in this
  // one test.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp fills in the X's in place, so `pattern` then holds the real name.
  return mkdtemp(pattern.data()) == nullptr ? std::string() : pattern;
}

void RemoveTree(const std::string& dir) {
  std::error_code ignored;
  // The error code keeps a failed removal from throwing out of ScratchDir's destructor.
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}
