/*
 * Checks how the sound settings are read from the environment, changed by menu choices and stored
 * as a record. ReadUltrasnd and ReadBlaster parse one variable's text each. DetectFromEnvironment
 * and ChooseDevice decide which variable counts, or fall back to port 3F8h, IRQ 4. The cases start
 * from settings that differ from the expected ones wherever a field should change, so a field left
 * alone by mistake shows up. The last tests cover the nine-byte record and the device and rate
 * tables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "setup/settings.h"
#include "tests/setup/setup_fixture.h"

namespace {

// The rate is left out because none of these operations may change it; tests that care compare it
// separately.
struct Expected {
  int8_t device;
  uint16_t port, irq, dma;
};

void ExpectSettings(const SoundSettings& s, const Expected& e, const std::string& what) {
  EXPECT_EQ(s.Device, e.device) << what;
  EXPECT_EQ(s.Port, e.port) << what;
  EXPECT_EQ(s.Irq, e.irq) << what;
  EXPECT_EQ(s.Dma, e.dma) << what;
}

// The fields are port in base 16, DMA, one that is skipped, then IRQ: "220,3,9,5" gives DMA 3 and
// IRQ 5. Characters are not checked, each simply adds its code minus 48. In "FFFFF" each F adds
// 22, and the sum 177776h keeps only its low 16 bits, 7776h.
TEST(ReadUltrasnd, FieldsAndMalformedValues) {
  struct Case {
    const char* value;
    Expected expected;
  };
  const Case cases[] = {
      {"240,1,1,11,7", {5, 0x240, 11, 1}},
      {"240", {5, 0x240, 0, 0}},                 // missing fields stay 0
      {"220,3,9,5", {5, 0x220, 5, 3}},           // field 3 is skipped
      {"240,1,1,11,7,99,12", {5, 0x240, 11, 1}}, // after field 4: ignored
      {"2A0,1", {5, 0x2 * 256 + 17 * 16, 0, 1}}, // 'A' adds 65 - 48 = 17 in the port's base 16
      {",,,", {5, 0, 0, 0}},
      {"FFFFF", {5, static_cast<uint16_t>(0x16 * 0x11110 + 0x16), 0, 0}},  // wraps in 16 bits
  };
  for (const Case& c : cases) {
    // Port, IRQ and DMA start non-zero, so a 0 in the result shows that the parser cleared the
    // field first.
    SoundSettings s{7, 8000, 0x3F8, 4, 3};
    ReadUltrasnd(s, c.value);
    ExpectSettings(s, c.expected, c.value);
    EXPECT_EQ(s.Rate, 8000) << c.value;
  }
}

TEST(ReadBlaster, TokensLettersAndSpaces) {
  struct Case {
    const char* value;
    Expected expected;
  };
  const Case cases[] = {
      {"A220 I5 D1 T4", {4, 0x220, 5, 1}},
      {"A220  I5", {4, 0x220, 0, 0}},            // token after a double space swallowed
      {"a220 i5", {4, 0, 0, 0}},                 // lower case is not recognised
      {"T6 H5 M220 P330 E620 A240 D3 I7", {4, 0x240, 7, 3}},
      {"A220 I5 ", {4, 0x220, 5, 0}},            // trailing space
      {"I", {4, 0, 0, 0}},
      {"D65536", {4, 0, 0, static_cast<uint16_t>(65536 % 65536)}},  // 16-bit wrap
      {"IX", {4, 0, 'X' - 48, 0}},               // a letter adds its code minus 48
      {"A220 I5 D1 I10", {4, 0x220, 510, 1}},    // a repeated letter goes on from the earlier value
  };
  for (const Case& c : cases) {
    SoundSettings s{7, 8000, 0x3F8, 4, 3};
    ReadBlaster(s, c.value);
    ExpectSettings(s, c.expected, c.value);
  }
}

// The environment as DetectFromEnvironment and ChooseDevice see it.
class Environment : public SetupTest {
 protected:
  // Variables set in the shell that runs the tests would otherwise decide the results.
  void SetUp() override {
    SetupTest::SetUp();
    unsetenv("ULTRASND");
    unsetenv("BLASTER");
  }
  void TearDown() override {
    unsetenv("ULTRASND");
    unsetenv("BLASTER");
    SetupTest::TearDown();
  }
  // Null removes the variable, while an empty string leaves it set but empty. The 1 lets a case
  // overwrite the value of the case before.
  static void Set(const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
};

// The device held on entry picks the variable: 5 and 8 look at ULTRASND, 2 at BLASTER, 7 at
// neither. Reading BLASTER also sets the device to 4, whichever Sound Blaster it was. With nothing
// to read, the device stays and the rest becomes 3F8h, IRQ 4, DMA 1.
TEST_F(Environment, DetectFromEnvironmentPicksTheVariableByDevice) {
  struct Case {
    const char* ultrasnd;
    const char* blaster;
    int8_t device;
    Expected expected;
  };
  const Case cases[] = {
      {"240,1,1,11,7", "A220 I5 D1", 8, {5, 0x240, 11, 1}},   // start-up with a GUS
      {nullptr, "A220 I5 D1", 8, {8, 0x3F8, 4, 1}},           // start-up never reads BLASTER
      {"", "A220 I5 D1", 8, {8, 0x3F8, 4, 1}},                // empty counts as absent
      {"240,1,1,11,7", "A220 I5 D3", 2, {4, 0x220, 5, 3}},    // a Sound Blaster reads BLASTER
      {"240,1,1,11,7", nullptr, 7, {7, 0x3F8, 4, 1}},         // silence reads neither
      {nullptr, nullptr, 5, {5, 0x3F8, 4, 1}},                // a GUS without ULTRASND: COM1
  };
  for (const Case& c : cases) {
    Set("ULTRASND", c.ultrasnd);
    Set("BLASTER", c.blaster);
    SoundSettings s{c.device, 22000, 0x200, 9, 7};
    DetectFromEnvironment(s);
    // A std::string must not be built from a null pointer, so an absent variable is shown as a
    // dash.
    ExpectSettings(s, c.expected, std::string(c.ultrasnd ? c.ultrasnd : "-") + " / " + (c.blaster ? c.blaster : "-"));
    EXPECT_EQ(s.Rate, 22000);
  }
}

// The chosen code always ends up as the device, even where BLASTER alone would give 4. Within a
// family the port, IRQ and DMA stay: from 0 to 3 keeps 220h although BLASTER says 240h. A change
// of family reads the variable of the new device or uses the defaults; a change to silence resets
// port and IRQ but not DMA.
TEST_F(Environment, ChooseDeviceAcrossFamilies) {
  struct Case {
    const char* ultrasnd;
    const char* blaster;
    SoundSettings before;
    int8_t code;
    Expected expected;
  };
  const Case cases[] = {
      {nullptr, "A220 I5 D1 T4", {7, 16000, 0x3F8, 4, 1}, 2, {2, 0x220, 5, 1}},   // silence -> SB Pro
      {nullptr, nullptr, {7, 16000, 0x2F8, 3, 3}, 2, {2, 0x3F8, 4, 1}},           // BLASTER empty
      {nullptr, "A240 I7 D3", {0, 16000, 0x220, 5, 1}, 3, {3, 0x220, 5, 1}},      // same family
      {nullptr, "A240 I7 D3", {2, 16000, 0x220, 5, 3}, 7, {7, 0x3F8, 4, 3}},      // to silence: DMA kept
      {"240,1,1,11,7", nullptr, {2, 16000, 0x220, 5, 3}, 5, {5, 0x240, 11, 1}},   // to GUS from ULTRASND
      {nullptr, nullptr, {2, 16000, 0x220, 5, 3}, 5, {5, 0x3F8, 4, 1}},           // GUS, no ULTRASND
      {"240,1,1,11,7", "A280 I2 D0", {5, 16000, 0x240, 11, 1}, 6, {6, 0x280, 2, 0}}, // GUS -> PAS
      {nullptr, "A220 I5 D1", {8, 16000, 0x3F8, 4, 1}, 4, {4, 0x220, 5, 1}},      // unconfigured
      {nullptr, nullptr, {7, 16000, 0x3E8, 5, 1}, 7, {7, 0x3E8, 5, 1}},           // silence again
  };
  for (const Case& c : cases) {
    Set("ULTRASND", c.ultrasnd);
    Set("BLASTER", c.blaster);
    SoundSettings s = c.before;
    ChooseDevice(s, c.code);
    ExpectSettings(s, c.expected, "from " + std::to_string(c.before.Device) + " to " + std::to_string(c.code));
    EXPECT_EQ(s.Rate, 16000) << "the rate is never changed";
  }
}

// Only device 7 with 2F8h or 3F8h gets a new IRQ. The starting IRQ 9 is neither 3 nor 4, so an
// unchanged value is easy to tell.
TEST(ChoosePort, SilentModeSetsTheSerialIrq) {
  struct Case {
    int8_t device;
    uint16_t port;
    uint16_t irq_after;
  };
  const Case cases[] = {
      {7, 0x2F8, 3}, {7, 0x3F8, 4}, {7, 0x3E8, 9}, {7, 0x2E8, 9}, {2, 0x240, 9}, {2, 0x2F8, 9},
  };
  for (const Case& c : cases) {
    SoundSettings s{c.device, 16000, 0x220, 9, 1};
    ChoosePort(s, c.port);
    EXPECT_EQ(s.Port, c.port);
    EXPECT_EQ(s.Irq, c.irq_after) << "device " << int(c.device) << " port " << c.port;
  }
}

TEST(SoundSettingsRecord, NineBytesLittleEndian) {
  const SoundSettings s{5, 44000, 0x240, 11, 1};
  const auto bytes = EncodeSettings(s);
  // One byte of device, then rate, port, IRQ and DMA as words with the low byte first: 44000 is
  // ABE0h and is stored as E0 AB.
  const std::array<uint8_t, 9> expected{0x05, 0xE0, 0xAB, 0x40, 0x02, 0x0B, 0x00, 0x01, 0x00};
  EXPECT_EQ(bytes, expected);
  const SoundSettings back = DecodeSettings(bytes);
  EXPECT_EQ(EncodeSettings(back), expected);
  // The device byte is signed, so FFh has to come back as -1 and not 255.
  const std::array<uint8_t, 9> negative{0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(DecodeSettings(negative).Device, -1);
}

TEST(DeviceTable, CodesOutsideTheTableReadAsNotConfigured) {
  // Both sides of the valid range 0 to 8 are tried, as a signed code can also be negative; each
  // must read as entry 8.
  for (int8_t code : {int8_t{-1}, int8_t{9}, int8_t{100}, int8_t{-128}}) {
    EXPECT_EQ(NormalizedDevice(code), 8);
    EXPECT_EQ(DeviceOf(code).PlayerDeviceName, "Silence");
    EXPECT_EQ(DeviceOf(code).DeviceFamily, 255);
  }
  for (int8_t code = 0; code <= 8; ++code) EXPECT_EQ(NormalizedDevice(code), code);
  EXPECT_FALSE(DeviceOf(5).UsesRateAndDma);
  EXPECT_FALSE(DeviceOf(7).UsesRateAndDma);
  EXPECT_TRUE(DeviceOf(8).UsesRateAndDma);
}

TEST(RateTable, TextsAndTheMiddleDot) {
  for (const ChoiceText& rate : RateTable) {
    const std::string digits = std::to_string(rate.Value);
    const std::string_view text = rate.Text;
    EXPECT_GE(text.size(), 26u) << digits;
    EXPECT_LE(text.size(), 28u) << digits;
    // Rates are right-aligned in the first five columns: 8000 has four digits and starts at column
    // 1, 44000 at column 0.
    EXPECT_EQ(text.substr(5 - digits.size(), digits.size()), digits);
    if (rate.Value != 8000 && rate.Value != 16000 && rate.Value != 44000) {
      // Five digits, ten blanks, the dot and ten blanks make 26 characters, the lower bound above.
      // The three rates left out carry a remark instead.
      EXPECT_EQ(text, digits + std::string(10, ' ') + "\xFA" + std::string(10, ' '));
    }
  }
  EXPECT_EQ(RateTable.back().Text, "44000   486 or higher.    ");
}

}  // namespace
