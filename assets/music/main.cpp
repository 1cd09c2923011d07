// kav_music <folder>: composes the show's two songs and writes them as KAV.003 and KAV.004.
#include <cstdio>
#include <string>

#include "assets/music/songs.h"
#include "assets/music/xm.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kav_music <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  using namespace kav::music;
  if (!WriteFile(dir + "/KAV.003", EncodeXm(ComposeMainSong())) ||
      !WriteFile(dir + "/KAV.004", EncodeXm(ComposeEndSong()))) {
    std::fprintf(stderr, "kav_music: cannot write the songs into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
