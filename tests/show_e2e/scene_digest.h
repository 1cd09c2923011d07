// Digests of a whole show by scene, for the golden file of the end-to-end
// test: the refresh hashes of each part (KAV_CAPTURE_HASHES lines) and the
// sound (a WAV file), split where the main part's steps begin (its KAV_TRACE
// lines) and, in the end part, where the credits stop moving: from the first
// repeated refresh after the scroll has moved on, the final picture.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ShowRecord {
  std::string main_hashes;  // KAV_CAPTURE_HASHES of the main part
  std::string end_hashes;   // of the end part
  std::string trace;        // KAV_TRACE of the main part
  std::string wav;          // the whole show's sound
};

// "<build> frames main: <step>", "<build> frames end: scroll", ...,
// "<build> sound main: <step>", ... -> "<64-bit digest> (<count> refreshes|frames)".
using SceneDigests = std::map<std::string, std::string>;
SceneDigests DigestScenes(const std::string& build, const ShowRecord& record);

// The golden file: "KEY = VALUE" lines, '#' comments.
SceneDigests ReadGolden(const std::string& path);
// Replaces the lines of `build` and keeps the others.
void WriteGolden(const std::string& path, const std::string& build, const SceneDigests& digests);
// Keys of `build` whose values differ between the two, each with what happened.
std::vector<std::string> ChangedScenes(const std::string& build, const SceneDigests& before, const SceneDigests& now);
