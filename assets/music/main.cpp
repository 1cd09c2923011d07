// kav_music <folder> [SoundFont]: composes the show's two songs with instruments from
// the General MIDI SoundFont and writes them as KAV.003 and KAV.004.
#include <cstdio>
#include <string>

#include "assets/music/instruments.h"
#include "assets/music/songs.h"
#include "assets/music/xm.h"

namespace {

// Refuses empty data before opening, so an existing file is not emptied.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its result counts
  // because buffered data may fail to be written only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: kav_music <output folder> [SoundFont]\n");
    return 2;
  }
  using namespace kav::music;
  const std::string dir = argv[1];
  const std::string sf2 = argc == 3 ? argv[2] : kDefaultSoundFont;
  std::string error;
  // The sampler keeps the mapped file; the pointer stays valid here because no other SoundFont is
  // loaded.
  const MappedSoundFont* font = LoadSoundFont(sf2, error);
  if (!font) {
    std::fprintf(stderr,
                 "kav_music: %s: the songs' instruments come from the General MIDI SoundFont of the "
                 "Debian package fluid-soundfont-gm (tools/bootstrap.sh installs it)\n",
                 error.c_str());
    return 1;
  }
  std::string missing;
  const auto main_ins = MakeInstruments(font->font, kMainSongBpm, missing);
  // The second set is made only if the first succeeded, so missing still names the instrument that
  // failed.
  const auto end_ins = main_ins ? MakeInstruments(font->font, kEndSongBpm, missing) : std::nullopt;
  if (!main_ins || !end_ins) {
    std::fprintf(stderr, "kav_music: %s has no usable sample for the %s\n", sf2.c_str(), missing.c_str());
    return 1;
  }
  // The songs are written in turn: if the first fails, the second is not composed; if the second
  // fails, the first stays on disk.
  if (!WriteFile(dir + "/KAV.003", EncodeXm(ComposeMainSong(*main_ins))) ||
      !WriteFile(dir + "/KAV.004", EncodeXm(ComposeEndSong(*end_ins)))) {
    std::fprintf(stderr, "kav_music: cannot write the songs into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
