// The parts' mark as the player looks for it: the section's name in the ELF
// section headers, every offset and size checked against the file first.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/part_local.h"
#include "tests/test_folder.h"

namespace {

// A small ELF64 file: the header, section names, then the section headers
// (a null one, the names' and one named `name`), with `damage` applied last.
std::string ElfWithSection(const std::string& name, void (*damage)(Elf64_Ehdr&, std::vector<Elf64_Shdr>&, std::string&)) {
  // The explicit length 11 keeps the leading NUL, at which a plain C string would end. The table
  // opens with the empty name at 0, ".shstrtab" sits at 1 and `name` at 11, each closed by its own
  // NUL.
  std::string names = std::string("\0.shstrtab\0", 11) + name + '\0';
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  // Index into the section headers: entry 1 describes the table that every sh_name is an offset
  // into.
  header.e_shstrndx = 1;
  std::vector<Elf64_Shdr> sections(3);
  sections[1].sh_name = 1;
  sections[1].sh_offset = sizeof header;
  sections[1].sh_size = names.size();
  sections[2].sh_name = 11;
  // For ".kav_part" the names take 21 bytes after the 64-byte header, so the section headers start
  // at 85 and the file ends at 277.
  header.e_shoff = sizeof header + names.size();
  // Runs once all offsets are set and nothing is recomputed after it, so a changed field
  // contradicts the bytes around it.
  if (damage != nullptr) damage(header, sections, names);
  std::string file(reinterpret_cast<const char*>(&header), sizeof header);
  file += names;
  file.append(reinterpret_cast<const char*>(sections.data()), sections.size() * sizeof(Elf64_Shdr));
  return file;
}

TEST(PartMark, FoundOnlyInAWholeElfFileThatNamesIt) {
  struct Case {
    const char* what;
    std::string bytes;
    bool marked;
  };
  // The near misses demand an exact name, and the script holds the mark's text without being ELF.
  // An e_shoff of ~0ull - 8 plus 192 bytes of headers wraps round to 183, inside the file, so a
  // plain sum would accept it. Taking 1 from sh_size leaves the last name's NUL in the file but
  // outside the table.
  const std::vector<Case> cases = {
      {"marked", ElfWithSection(".kav_part", nullptr), true},
      {"another section", ElfWithSection(".kav_parts", nullptr), false},
      {"a prefix of it", ElfWithSection(".kav_par", nullptr), false},
      {"not ELF", std::string("#!/bin/sh\n.kav_part\n"), false},
      {"empty", std::string(), false},
      {"header cut", ElfWithSection(".kav_part", nullptr).substr(0, 40), false},
      {"headers past the end", ElfWithSection(".kav_part", [](Elf64_Ehdr& h, auto&, auto&) { h.e_shoff = ~0ull - 8; }), false},
      {"names index out of range", ElfWithSection(".kav_part", [](Elf64_Ehdr& h, auto&, auto&) { h.e_shstrndx = 9; }), false},
      {"names past the end", ElfWithSection(".kav_part", [](Elf64_Ehdr&, auto& s, auto&) { s[1].sh_size = 1 << 30; }), false},
      {"name offset past the names", ElfWithSection(".kav_part", [](Elf64_Ehdr&, auto& s, auto&) { s[2].sh_name = 4000; }), false},
      {"name without its end", ElfWithSection(".kav_part", [](Elf64_Ehdr&, auto& s, auto&) { s[1].sh_size -= 1; }), false},
      {"32-bit class", ElfWithSection(".kav_part", [](Elf64_Ehdr& h, auto&, auto&) { h.e_ident[EI_CLASS] = ELFCLASS32; }), false},
      {"odd header size", ElfWithSection(".kav_part", [](Elf64_Ehdr& h, auto&, auto&) { h.e_shentsize = 12; }), false},
  };
  const std::filesystem::path dir = FreshTestFolder("kav_part_mark");
  for (const Case& c : cases) {
    const std::string path = (dir / "PROGRAM").string();
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the check opens the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(CarriesPartMark(path), c.marked) << c.what;
  }
  std::filesystem::create_directory(dir / "FOLDER");
  EXPECT_FALSE(CarriesPartMark((dir / "FOLDER").string()));
  EXPECT_FALSE(CarriesPartMark((dir / "MISSING").string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
