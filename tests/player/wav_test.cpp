// The WAV writer: header fields and sizes as players of the file read them.
#include <gtest/gtest.h>

#include <vector>

#include "player/wav.h"
#include "tests/player/test_modules.h"
#include "tests/support/files.h"

namespace {

// Each byte passes through uint8_t so that a negative char cannot sign-extend over the others; the
// top one is widened before its shift, which could overflow int.
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// While the file grows, its header is brought up to date every second of
// sound: a run killed before the close leaves a file whose lengths are true.
TEST(WavFile, HeaderKeepsUpWithTheFileAsItGrows) {
  const ScratchDir scratch("kav-wav-grow");
  const std::string path = scratch.File("grow.wav");
  constexpr uint32_t RATE = 8000;
  WavFile wav;
  ASSERT_TRUE(WavCreate(wav, path, RATE, 2));
  const std::vector<int16_t> tenth(RATE / 10 * 2, 7);  // a tenth of a second, stereo
  for (int i = 1; i <= 25; ++i) {
    WavAppend(wav, tenth);
    const std::string b = ReadFile(path);  // what a reader of the unfinished file sees
    ASSERT_GE(b.size(), 44u) << "after " << i << " tenths";
    const uint32_t said = Le32(b, 40);
    const uint32_t seconds_written = static_cast<uint32_t>(i / 10) * RATE * 4;
    EXPECT_EQ(said, seconds_written) << "after " << i << " tenths";
    EXPECT_EQ(Le32(b, 4), 36 + said);
    EXPECT_GE(b.size(), 44 + size_t{said}) << "the header never says more than the file holds";
  }
  ASSERT_TRUE(WavClose(wav));
  EXPECT_EQ(Le32(ReadFile(path), 40), 25u * RATE / 10 * 4);
}

TEST(WavFile, HeaderDescribesTheSamplesWritten) {
  const ScratchDir scratch("kav-wav-test");
  const std::string path = scratch.File("test.wav");
  struct Case {
    uint32_t rate;
    int channels;
    std::vector<int16_t> samples;
  };
  for (const Case& c : {Case{22050, 1, {1, -2, 3}}, Case{44100, 2, {100, -100, 32767, -32768}}, Case{8000, 2, {}}}) {
    WavFile wav;
    ASSERT_TRUE(WavCreate(wav, path, c.rate, c.channels));
    WavAppend(wav, std::span<const int16_t>(c.samples).first(c.samples.size() / 2));
    WavAppend(wav, std::span<const int16_t>(c.samples).subspan(c.samples.size() / 2));
    ASSERT_TRUE(WavClose(wav));
    const std::string b = ReadFile(path);
    const uint32_t data = static_cast<uint32_t>(c.samples.size() * 2);
    ASSERT_EQ(b.size(), 44 + data);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(b, 4), 36 + data);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le16(b, 20), 1);  // PCM
    EXPECT_EQ(Le16(b, 22), c.channels);
    EXPECT_EQ(Le32(b, 24), c.rate);
    EXPECT_EQ(Le32(b, 28), c.rate * 2 * static_cast<uint32_t>(c.channels));
    EXPECT_EQ(Le16(b, 32), 2 * c.channels);
    EXPECT_EQ(Le16(b, 34), 16);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(Le32(b, 40), data);
    for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_EQ(static_cast<int16_t>(Le16(b, 44 + 2 * i)), c.samples[i]);
  }
  WavFile nowhere;
  EXPECT_FALSE(WavCreate(nowhere, "/nonexistent-dir/x.wav", 44100, 2));
  EXPECT_FALSE(WavClose(nowhere));
}

}  // namespace
