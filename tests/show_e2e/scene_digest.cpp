/*
 * Cuts a recorded run into named scenes and reduces what falls in each one to a digest and a
 * count, so that two runs can be compared scene by scene. DigestScenes parses the hash lines and
 * the trace, builds scene lists ordered by start time, and assigns refreshes and sound frames to
 * scenes through SceneAt on one microsecond clock. The resulting map is keyed by build name, kind
 * and scene. WriteGolden and ChangedScenes rely on that build prefix to tell one build's entries
 * from another's in a shared file.
 */
#include "tests/show_e2e/scene_digest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/timebase.h"
#include "tests/show_e2e/trace_lines.h"

namespace {

constexpr uint64_t FNV_OFFSET = 1469598103934665603ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

uint64_t Fnv(uint64_t h, std::string_view bytes) {
  for (const char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * FNV_PRIME;
  return h;
}

struct Scene {
  std::string name;
  uint64_t start_us = 0;
};

struct HashLine {
  uint64_t refresh = 0;
  std::string hash;  // "WxH HASH"
  // The whole line, refresh number included; this is what gets digested, so a shifted number
  // changes the digest too.
  std::string text;
};

// Rounds up to a whole microsecond: at 70 refreshes a second, refresh 1 starts at 14286, not
// 14285.
uint64_t RefreshStartMicros(uint64_t refresh) { return (refresh * 1000000 + REFRESH_HZ - 1) / REFRESH_HZ; }

std::vector<HashLine> ParseHashes(const std::string& text) {
  std::vector<HashLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    // A line without a blank is skipped, but one whose first field is not a number makes
    // std::stoull throw.
    if (space == std::string::npos) continue;
    lines.push_back({std::stoull(line.substr(0, space)), line.substr(space + 1), line});
  }
  return lines;
}

// A second step of the same name gets " #2".
void AddScene(std::vector<Scene>& scenes, const std::string& name, uint64_t start_us) {
  std::string unique = name;
  // Names become map keys, so a duplicate would overwrite the earlier scene's entry. A third "X"
  // tries "X" and "X #2" before settling on "X #3".
  for (int n = 2; std::any_of(scenes.begin(), scenes.end(), [&](const Scene& s) { return s.name == unique; }); ++n) {
    unique = name + " #" + std::to_string(n);
  }
  scenes.push_back({unique, start_us});
}

std::vector<Scene> MainScenes(const std::string& trace) {
  std::vector<Scene> scenes;
  for (const TraceLine& line : ParseTrace(trace)) AddScene(scenes, "main: " + line.step, line.us);
  return scenes;
}

std::vector<Scene> EndScenes(const std::vector<HashLine>& lines) {
  std::vector<Scene> scenes;
  if (lines.empty()) return scenes;
  scenes.push_back({"end: scroll", RefreshStartMicros(lines.front().refresh)});
  bool moving = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].hash != lines[i - 1].hash) {
      // Repeats before the first change don't count, so a still opening stays in the scroll.
      moving = true;
    } else if (moving) {
      // The scene starts at the first of the two equal refreshes: if 150 and 151 match, at 150.
      scenes.push_back({"end: final picture", RefreshStartMicros(lines[i - 1].refresh)});
      break;
    }
  }
  return scenes;
}

// Index of the last scene that has begun at `us` (0 before the first).
size_t SceneAt(const std::vector<Scene>& scenes, uint64_t us) {
  // Needs scenes sorted by start, as the search stops at the first later one. Of scenes with equal
  // starts, the last wins.
  size_t at = 0;
  while (at + 1 < scenes.size() && scenes[at + 1].start_us <= us) ++at;
  return at;
}

std::string Value(uint64_t digest, uint64_t count, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%016llx (%llu %s)", static_cast<unsigned long long>(digest),
                static_cast<unsigned long long>(count), unit);
  return text;
}

void DigestFrames(const std::string& key_prefix, const std::vector<Scene>& scenes, const std::vector<HashLine>& lines,
                  SceneDigests& out) {
  if (scenes.empty()) return;
  std::vector<uint64_t> digest(scenes.size(), FNV_OFFSET), count(scenes.size(), 0);
  for (const HashLine& l : lines) {
    const size_t s = SceneAt(scenes, RefreshStartMicros(l.refresh));
    // The newline marks where each line ends, so moving bytes between neighbouring lines alters
    // the digest.
    digest[s] = Fnv(Fnv(digest[s], l.text), "\n");
    ++count[s];
  }
  for (size_t s = 0; s < scenes.size(); ++s) out[key_prefix + scenes[s].name] = Value(digest[s], count[s], "refreshes");
}

// Little-endian, at most 4 bytes; the caller checks that they lie inside `b`.
uint32_t Le(std::string_view b, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
  return v;
}

// The sample frames of each scene: the WAV's "fmt " and "data" chunks.
void DigestSound(const std::string& key_prefix, const std::vector<Scene>& scenes, std::string_view wav,
                 SceneDigests& out) {
  if (scenes.empty() || wav.size() < 12 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE") {
    out[key_prefix + "(no sound)"] = Value(0, wav.size(), "bytes");
    return;
  }
  uint32_t rate = 0, block = 0;
  std::string_view data;
  for (size_t at = 12; at + 8 <= wav.size();) {
    const std::string_view id = wav.substr(at, 4);
    // Clamped to the bytes left, so a chunk size larger than the file can't push the reads past
    // its end.
    const size_t size = std::min<size_t>(Le(wav, at + 4, 4), wav.size() - at - 8);
    if (id == "fmt " && size >= 16) {
      rate = Le(wav, at + 12, 4);
      block = Le(wav, at + 20, 2);
    } else if (id == "data") {
      data = wav.substr(at + 8, size);
    }
    // RIFF chunks are padded to an even length, and the pad byte is not counted in the size.
    at += 8 + size + (size & 1);
  }
  if (rate == 0 || block == 0) {
    out[key_prefix + "(no sound)"] = Value(0, wav.size(), "bytes");
    return;
  }
  std::vector<uint64_t> digest(scenes.size(), FNV_OFFSET), count(scenes.size(), 0);
  const uint64_t frames = data.size() / block;
  for (uint64_t f = 0; f < frames;) {
    const size_t s = SceneAt(scenes, f * 1000000 / rate);
    // The frames up to the next scene's start, in one piece.
    uint64_t end = frames;
    // Rounds up to the first frame at or after the start: 2142858 us at 1000 Hz gives frame 2143.
    if (s + 1 < scenes.size()) end = std::min(frames, (scenes[s + 1].start_us * rate + 999999) / 1000000);
    end = std::max(end, f + 1);
    digest[s] = Fnv(digest[s], data.substr(f * block, (end - f) * block));
    count[s] += end - f;
    f = end;
  }
  for (size_t s = 0; s < scenes.size(); ++s) out[key_prefix + scenes[s].name] = Value(digest[s], count[s], "frames");
}

}  // namespace

SceneDigests DigestScenes(const std::string& build, const ShowRecord& record) {
  const std::vector<HashLine> main_lines = ParseHashes(record.main_hashes);
  const std::vector<HashLine> end_lines = ParseHashes(record.end_hashes);
  const std::vector<Scene> main_scenes = MainScenes(record.trace);
  const std::vector<Scene> end_scenes = EndScenes(end_lines);
  SceneDigests out;
  DigestFrames(build + " frames ", main_scenes, main_lines, out);
  DigestFrames(build + " frames ", end_scenes, end_lines, out);
  // The WAV spans both parts, so their scenes form one list; the end part's refresh numbers must
  // continue the main part's to keep it sorted.
  std::vector<Scene> all = main_scenes;
  all.insert(all.end(), end_scenes.begin(), end_scenes.end());
  DigestSound(build + " sound ", all, record.wav, out);
  return out;
}

SceneDigests ReadGolden(const std::string& path) {
  SceneDigests golden;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find(" = ");
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    golden[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return golden;
}

void WriteGolden(const std::string& path, const std::string& build, const SceneDigests& digests) {
  // Read before the output stream below truncates the same file.
  SceneDigests all = ReadGolden(path);
  // Has to precede the insert, which leaves existing keys untouched; it also drops scenes that no
  // longer exist.
  std::erase_if(all, [&](const auto& kv) { return kv.first.starts_with(build + " "); });
  all.insert(digests.begin(), digests.end());
  std::ofstream out(path);
  out << "# The whole show in virtual time, by scene: digests of the refresh hashes of\n"
         "# both builds and of the sound. Written by tools/update_golden.sh.\n";
  for (const auto& [key, value] : all) out << key << " = " << value << '\n';
}

std::vector<std::string> ChangedScenes(const std::string& build, const SceneDigests& before, const SceneDigests& now) {
  std::vector<std::string> changed;
  for (const auto& [key, value] : now) {
    const auto old = before.find(key);
    if (old == before.end()) {
      changed.push_back("new " + key);
    } else if (old->second != value) {
      changed.push_back("changed " + key);
    }
  }
  for (const auto& [key, value] : before) {
    // `before` may hold several builds, so only this build's keys can count as gone.
    if (key.starts_with(build + " ") && !now.count(key)) changed.push_back("gone " + key);
  }
  return changed;
}
