// kav_notes SOURCE NFO HEADER: writes SNX.NFO from the text source and a
// header with its size, the setup's expected size of the notes file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "assets/data/notes_gen.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kav_notes SOURCE NFO HEADER\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kav_notes: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string nfo = MakeNotesFile(source);

  std::ofstream out(argv[2], std::ios::binary);
  out << nfo;
  std::ostringstream header;
  header << "// Generated from assets/data/notes.txt: the size in bytes of SNX.NFO as shipped.\n"
         << "#pragma once\n\n#include <cstdint>\n\n"
         << "inline constexpr uint32_t NOTES_FILE_SIZE = " << nfo.size() << ";\n";
  std::ofstream h(argv[3], std::ios::binary);
  h << header.str();
  if (!out || !h) {
    std::fprintf(stderr, "kav_notes: cannot write the outputs\n");
    return 1;
  }
  return 0;
}
