// A stand-in part for the whole-show runs: it gives the real part a hash file
// of its own and becomes it. Named as the part in the show's folder, it reads
// NAME.wrap there: the hash file on its first line, the real program on the
// second; the real program runs with the same arguments and environment plus
// KAV_CAPTURE_HASHES. It carries the parts' mark, as a part the player runs must.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

[[gnu::used, gnu::retain, gnu::section(".kav_part")]] const char PART_MARK[] = "a stand-in part of the show";

int main(int argc, char** argv) {
  std::string name = argc > 0 ? argv[0] : "";
  name = name.substr(name.find_last_of('/') + 1);
  std::ifstream wrap(name + ".wrap");
  std::string hashes, program;
  if (!std::getline(wrap, hashes) || !std::getline(wrap, program)) {
    std::fprintf(stderr, "hash_part: cannot read %s.wrap\n", name.c_str());
    return 127;
  }
  setenv("KAV_CAPTURE_HASHES", hashes.c_str(), 1);
  argv[0] = program.data();
  execv(program.c_str(), argv);
  std::perror(program.c_str());
  return 127;
}
