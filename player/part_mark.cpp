// Whether a program file carries the mark of a part of the show: its ELF
// section headers name the section PART_MARK_SECTION. Every size and offset
// is checked against the file before it is used.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "link/part_mark.h"
#include "player/part_local.h"

namespace {

// Judges a file by reading it, without running it. CarriesPartMark opens the path and takes its
// size, HasMarkSection goes from the ELF header to the section headers and on to their names, and
// ReadAt fetches each piece. Every step supplies the offsets of the next, so the order is fixed,
// and a failed read or check ends in false.
constexpr uint32_t MAX_SECTIONS = 4096;
// Caps the buffer for the names at 1 MiB, whatever size the header claims.
constexpr uint64_t MAX_NAMES_BYTES = 1 << 20;

// pread may deliver less than asked, so the rest is fetched in turns; end of file before `bytes`
// is a failure, as when the file shrank after its size was taken.
bool ReadAt(int fd, void* into, uint64_t bytes, uint64_t at) {
  auto* out = static_cast<uint8_t*>(into);
  uint64_t got = 0;
  while (got < bytes) {
    const ssize_t n = pread(fd, out + got, bytes - got, static_cast<off_t>(at + got));
    if (n <= 0) return false;
    got += static_cast<uint64_t>(n);
  }
  return true;
}

// Subtracts instead of adding because at + bytes could wrap: at 100, bytes 2^64 - 50 and size 200
// would sum to 50 and pass, whereas here bytes is compared with 100 and refused.
bool Inside(uint64_t at, uint64_t bytes, uint64_t size) { return at <= size && bytes <= size - at; }

bool HasMarkSection(int fd, uint64_t size) {
  Elf64_Ehdr header{};
  if (!ReadAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 ||
      header.e_shnum > MAX_SECTIONS || header.e_shstrndx >= header.e_shnum ||
      !Inside(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr), size)) {
    return false;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) return false;
  const Elf64_Shdr& names_section = sections[header.e_shstrndx];
  if (names_section.sh_size == 0 || names_section.sh_size > MAX_NAMES_BYTES ||
      !Inside(names_section.sh_offset, names_section.sh_size, size)) {
    return false;
  }
  std::string names(names_section.sh_size, '\0');
  if (!ReadAt(fd, names.data(), names.size(), names_section.sh_offset)) return false;
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_name >= names.size()) continue;
    const char* name = names.data() + s.sh_name;
    const size_t room = names.size() - s.sh_name;
    const size_t length = strnlen(name, room);
    if (length < room && std::string_view(name, length) == PART_MARK_SECTION) return true;  // its end inside the names
  }
  return false;
}

}  // namespace

bool CarriesPartMark(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which S_ISREG
  // then turns down.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool marked =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && HasMarkSection(fd, static_cast<uint64_t>(st.st_size));
  close(fd);
  return marked;
}
