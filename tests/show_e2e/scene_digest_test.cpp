// The scene digests on a small made-up show: a change in one refresh or one
// stretch of sound names exactly the scene it belongs to, and the end part's
// final picture begins where the credits stop moving.
#include "tests/show_e2e/scene_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string HashLine(uint64_t refresh, const char* hash) {
  char line[64];
  std::snprintf(line, sizeof line, "%06llu 320x200 %s\n", static_cast<unsigned long long>(refresh), hash);
  return line;
}

// 1000 Hz mono 8-bit: one byte a millisecond.
std::string Wav(const std::string& samples) {
  auto le = [](uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
    return b;
  };
  return "RIFF" + le(36 + static_cast<uint32_t>(samples.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
         le(1000, 4) + le(1000, 4) + le(1, 2) + le(8, 2) + "data" + le(static_cast<uint32_t>(samples.size()), 4) +
         samples;
}

// Main part: refreshes 0..139 (2 s), steps at 0 and 1 s; end part from refresh
// 140: black, moving credits, then a still picture from refresh 150 on.
ShowRecord Fixture() {
  ShowRecord r;
  for (uint64_t i = 0; i < 140; ++i) r.main_hashes += HashLine(i, i < 70 ? "aaaa" : "bbbb");
  const std::vector<const char*> end = {"0000", "0000", "1111", "2222", "3333", "4444", "5555",
                                        "6666", "7777", "8888", "0000", "0000", "9999", "9999"};
  for (uint64_t i = 0; i < end.size(); ++i) r.end_hashes += HashLine(140 + i, end[i]);
  r.trace = "0 0 0 TitleScreen\n1000000 5 0 RippleEffect\n";
  r.wav = Wav(std::string(2300, 'x'));
  return r;
}

TEST(SceneDigest, AChangeNamesTheSceneItBelongsTo) {
  const ShowRecord base = Fixture();
  const SceneDigests before = DigestScenes("hw", base);
  EXPECT_EQ(before.size(), 8u);  // 4 scenes, frames and sound
  struct Case {
    const char* what;
    void (*change)(ShowRecord&);
    std::vector<std::string> changed;
  };
  const std::vector<Case> cases = {
      {"nothing", [](ShowRecord&) {}, {}},
      {"a refresh of the second step", [](ShowRecord& r) { r.main_hashes.replace(r.main_hashes.find("bbbb"), 4, "cccc"); },
       {"changed hw frames main: RippleEffect"}},
      {"a refresh of the credits",
       [](ShowRecord& r) { r.end_hashes.replace(r.end_hashes.find("5555"), 4, "5556"); },
       {"changed hw frames end: scroll"}},
      {"the still picture",
       [](ShowRecord& r) { r.end_hashes.replace(r.end_hashes.rfind("9999"), 4, "9990"); },
       {"changed hw frames end: final picture"}},
      {"a sound sample at 0.5 s", [](ShowRecord& r) { r.wav[44 + 500] = 'y'; }, {"changed hw sound main: TitleScreen"}},
      {"a sound sample at 2.2 s", [](ShowRecord& r) { r.wav[44 + 2200] = 'y'; },
       {"changed hw sound end: final picture"}},
      {"a step starting one refresh later",
       [](ShowRecord& r) { r.trace = "0 0 0 TitleScreen\n1014286 5 0 RippleEffect\n"; },
       {"changed hw frames main: RippleEffect", "changed hw frames main: TitleScreen",
        "changed hw sound main: RippleEffect", "changed hw sound main: TitleScreen"}},
      {"a new step", [](ShowRecord& r) { r.trace += "1500000 6 0 DotsEffect\n"; },
       {"changed hw frames main: RippleEffect", "new hw frames main: DotsEffect", "changed hw sound main: RippleEffect",
        "new hw sound main: DotsEffect"}},
  };
  for (const Case& c : cases) {
    ShowRecord r = base;
    c.change(r);
    std::vector<std::string> got = ChangedScenes("hw", before, DigestScenes("hw", r));
    std::vector<std::string> want = c.changed;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST(SceneDigest, FinalPictureBeginsAtTheFirstRepeatAfterTheCreditsMoved) {
  const SceneDigests d = DigestScenes("sw", Fixture());
  // Refreshes 140-149 scroll (the black start repeats before anything moved),
  // 150-153 are the picture with its black lead-in.
  EXPECT_EQ(d.at("sw frames end: scroll").substr(17), "(10 refreshes)");
  EXPECT_EQ(d.at("sw frames end: final picture").substr(17), "(4 refreshes)");
  // Sound: 0-999 ms title, 1000-1999 ms the second step, from refresh 140
  // (2000 ms) the scroll, from refresh 150 (2142.857 ms) the picture.
  EXPECT_EQ(d.at("sw sound main: TitleScreen").substr(17), "(1000 frames)");
  EXPECT_EQ(d.at("sw sound end: scroll").substr(17), "(143 frames)");
  EXPECT_EQ(d.at("sw sound end: final picture").substr(17), "(157 frames)");
}

TEST(SceneDigest, GoldenFileKeepsTheOtherBuildAndReportsGoneScenes) {
  const std::string path = ::testing::TempDir() + "/scenes.golden";
  std::remove(path.c_str());
  const SceneDigests hw = DigestScenes("hw", Fixture());
  const SceneDigests sw = DigestScenes("sw", Fixture());
  WriteGolden(path, "hw", hw);
  WriteGolden(path, "sw", sw);
  ShowRecord shorter = Fixture();
  shorter.trace = "0 0 0 TitleScreen\n";
  const SceneDigests hw_now = DigestScenes("hw", shorter);
  const std::vector<std::string> changed = ChangedScenes("hw", ReadGolden(path), hw_now);
  EXPECT_NE(std::find(changed.begin(), changed.end(), "gone hw frames main: RippleEffect"), changed.end());
  WriteGolden(path, "hw", hw_now);
  const SceneDigests golden = ReadGolden(path);
  EXPECT_EQ(golden.count("hw frames main: RippleEffect"), 0u);
  for (const auto& [key, value] : sw) EXPECT_EQ(golden.at(key), value) << key;
  std::remove(path.c_str());
}

}  // namespace
