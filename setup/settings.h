// Sound settings of the setup: the settings record kept in SNX.CFG, the device,
// rate and serial-port tables, and the rules that give a newly chosen device
// its port, IRQ and DMA channel from the ULTRASND and BLASTER variables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The settings record. SNX.CFG holds it byte for byte as 9 bytes, fields in
// this order, little-endian, no gaps (EncodeSettings / DecodeSettings); in
// memory the fields keep their natural alignment.
struct SoundSettings {
  int8_t Device = 8;     // device code 0..8 (8 = not yet configured)
  uint16_t Rate = 16000; // mixing rate in Hz
  uint16_t Port = 0;     // card I/O base, or the serial port in silent mode
  uint16_t Irq = 0;
  uint16_t Dma = 0;
};

inline constexpr int8_t DEVICE_GUS = 5;
inline constexpr int8_t DEVICE_SILENT = 7;
inline constexpr int8_t DEVICE_UNCONFIGURED = 8;
inline constexpr uint16_t COM1_PORT = 0x3F8;
inline constexpr uint16_t COM2_PORT = 0x2F8;
inline constexpr uint16_t COM3_PORT = 0x3E8;
inline constexpr uint16_t COM4_PORT = 0x2E8;

struct DeviceInfo {
  std::string_view MenuText;         // device menu and settings summary
  std::string_view PlayerDeviceName; // written after "/d:" in SNX.PRM
  uint8_t DeviceFamily;              // 0 Sound Blaster kind, 1 GUS, 2 silence, 255 none
  bool UsesRateAndDma;               // rate and DMA menus, summary, /dma: and /f: lines
};
inline constexpr std::array<DeviceInfo, 9> DeviceTable{{
    {"Stereo SoundBlaster 16 ASP", "DMA-SB-Stereo", 0, true},
    {"Mono SoundBlaster 16 ASP", "DMA-SB-Mono", 0, true},
    {"Stereo SoundBlaster Pro", "DMA-SB-Stereo", 0, true},
    {"Mono SoundBlaster Pro", "DMA-SB-Mono", 0, true},
    {"Plain SoundBlaster", "DMA-SB-Mono", 0, true},
    {"Gravis Ultrasound (Cool!)", "GUS", 1, false},
    {"PAS (SB emulation, sorry)", "DMA-SB-Mono", 0, true},
    {"No Sound", "Silence", 2, false},
    {"", "Silence", 255, true},  // not yet configured: no menu entry
}};

// A code outside 0..8 becomes 8 (not configured); others are kept.
constexpr int8_t NormalizedDevice(int8_t code) {
  return (code < 0 || code > DEVICE_UNCONFIGURED) ? DEVICE_UNCONFIGURED : code;
}
// The table entry of a device code; any code outside 0..8 reads as 8, so a
// stray value from a settings file never indexes past the table.
constexpr const DeviceInfo& DeviceOf(int8_t code) { return DeviceTable[static_cast<size_t>(NormalizedDevice(code))]; }

struct ChoiceText {
  uint16_t Value;
  std::string_view Text;
};
// Sampling rates in menu order. The dotted texts carry the middle dot FAh of
// code page 437 between two runs of 10 spaces.
inline constexpr std::array<ChoiceText, 12> RateTable{{
    {8000, " 8000   386SX or Trident VGA"},
    {10000, "10000          \xFA          "},
    {12000, "12000          \xFA          "},
    {14000, "14000          \xFA          "},
    {16000, "16000   Our 386/25+ET-4000"},
    {18000, "18000          \xFA          "},
    {20000, "20000          \xFA          "},
    {22000, "22000          \xFA          "},
    {26000, "26000          \xFA          "},
    {32000, "32000          \xFA          "},
    {38000, "38000          \xFA          "},
    {44000, "44000   486 or higher.    "},
}};
// Serial ports offered in silent mode, in menu order.
inline constexpr std::array<ChoiceText, 4> SerialPortTable{{
    {COM1_PORT, "3F8h (Serial Port COM1)"},
    {COM2_PORT, "2F8h (Serial Port COM2)"},
    {COM3_PORT, "3E8h (Serial Port COM3)"},
    {COM4_PORT, "2E8h (Serial Port COM4)"},
}};

// Port, IRQ and rate a first run gives the chosen device (not for silent mode).
void ApplyFirstRunDefaults(SoundSettings& s);

// Reads ULTRASND (for devices 5 and 8) or BLASTER (for the others) into the
// record, or falls back to the serial port COM1. Start-up and ChooseDevice.
void DetectFromEnvironment(SoundSettings& s);
// The ULTRASND value "port,dma,-,irq,...": port digits read in base 16.
void ReadUltrasnd(SoundSettings& s, std::string_view value);
// The BLASTER value "A220 I5 D1 ...": case-sensitive letters, single spaces.
void ReadBlaster(SoundSettings& s, std::string_view value);
// Applies a device code 0..7 chosen in the device menu.
void ChooseDevice(SoundSettings& s, int8_t code);
// Applies a port chosen in the port menu (silent mode also sets the IRQ).
void ChoosePort(SoundSettings& s, uint16_t port);

// SNX.CFG's bytes of a record and back (little-endian, 9 bytes).
inline constexpr size_t SETTINGS_RECORD_SIZE =
    sizeof(SoundSettings::Device) + sizeof(SoundSettings::Rate) + sizeof(SoundSettings::Port) +
    sizeof(SoundSettings::Irq) + sizeof(SoundSettings::Dma);
static_assert(SETTINGS_RECORD_SIZE == 9, "SNX.CFG holds one 9-byte record");
std::array<uint8_t, SETTINGS_RECORD_SIZE> EncodeSettings(const SoundSettings& s);
SoundSettings DecodeSettings(std::span<const uint8_t, SETTINGS_RECORD_SIZE> bytes);
