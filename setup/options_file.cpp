/*
 * Turns the sound settings and two launch texts into option lines, each ended by CR LF, and
 * returns them as one string.
 */
#include "setup/options_file.h"

namespace {

constexpr std::string_view CRLF = "\r\n";

}  // namespace

std::string PlayerOptionsText(const SoundSettings& s, const LaunchList& launch) {
  const auto line = [](std::string_view text) { return std::string(text) + std::string(CRLF); };
  std::string text = line(OPTIONS_FIRST_LINE) + line("");
  text += line("/d:" + std::string(DeviceOf(s.Device).PlayerDeviceName));
  text += line("/port:" + std::to_string(s.Port));
  text += line("/irq:" + std::to_string(s.Irq));
  // Codes 5 and 7 skip both lines; code 8, or one out of range, still gets them.
  if (DeviceOf(s.Device).UsesRateAndDma) {
    text += line("/dma:" + std::to_string(s.Dma));
    text += line("/f:" + std::to_string(s.Rate));
  }
  text += line("") + line("/nobf") + line("/v:80") + line(launch.First) + line(launch.Second);
  return text;
}
