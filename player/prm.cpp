/*
 * Turns the text of an options file into PlayerOptions, one line at a time. Each line is first
 * sorted by its opening characters into blank, comment, launch line or switch, and then handed to
 * the parser for that kind. The first line that fails stops the whole parse, and its reason
 * travels up through `why` to be wrapped with the line number and the text. The small functions at
 * the end derive the mixing format from the finished options and check file names.
 */
#include "player/prm.h"

#include <charconv>
#include <cstring>
#include <strings.h>

namespace {

struct DeviceName {
  std::string_view name;
  OutputDevice device;
};
constexpr std::array<DeviceName, 4> DEVICE_NAMES = {{
    {"DMA-SB-Stereo", OutputDevice::Stereo},
    {"DMA-SB-Mono", OutputDevice::Mono},
    {"GUS", OutputDevice::Gus},
    {"Silence", OutputDevice::Silence},
}};

// The sizes must agree first, because the comparison runs for a.size() characters and a view has
// no terminator to stop it.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The whole text must be one decimal number: "44100x" fails because parsing ends before the x, and
// a value too large for 32 bits fails through `ec`. A number outside low..high has already been
// stored in `value` when false comes back, so callers pass a scratch variable.
bool ParseNumber(std::string_view text, uint32_t low, uint32_t high, uint32_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && value >= low && value <= high;
}

// "MODULE /sh:PROGRAM" once the leading "  " or "/ " is gone.
bool ParseLaunchLine(std::string_view body, LaunchLine& line, std::string& why) {
  constexpr std::string_view SHELL_SWITCH = "/sh:";
  // `body` must arrive trimmed; a leading blank would put module_end at 0 and give an empty module
  // name.
  const size_t module_end = body.find_first_of(" \t");
  if (module_end == std::string_view::npos) {
    why = "a launch line needs \"MODULE /sh:PROGRAM\"";
    return false;
  }
  const std::string_view rest = Trim(body.substr(module_end));
  if (!rest.starts_with(SHELL_SWITCH) || rest.size() == SHELL_SWITCH.size()) {
    why = "a launch line needs \"MODULE /sh:PROGRAM\"";
    return false;
  }
  const std::string_view program = rest.substr(SHELL_SWITCH.size());
  if (program.find_first_of(" \t") != std::string_view::npos) {
    why = "a launch line names one module and one program";
    return false;
  }
  // The slot is written after the last check, so a rejected line leaves it as it was.
  line.module = std::string(body.substr(0, module_end));
  line.program = std::string(program);
  return true;
}

bool ParseSwitch(std::string_view text, PlayerOptions& options, std::string& why) {
  const size_t colon = text.find(':');
  // The first colon splits the switch: "/f:22050" gives "/f" and "22050". Without a colon the name
  // is the whole text, and a switch that needs a value falls through to "unknown switch".
  const std::string_view name = text.substr(0, colon);
  const std::string_view value = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  uint32_t number = 0;
  if (SameText(name, "/nobf") && colon == std::string_view::npos) return true;
  if (SameText(name, "/d") && colon != std::string_view::npos) {
    for (const DeviceName& d : DEVICE_NAMES) {
      if (SameText(value, d.name)) {
        options.device = d.device;
        return true;
      }
    }
    why = "unknown device \"" + std::string(value) + "\" (DMA-SB-Stereo, DMA-SB-Mono, GUS or Silence)";
    return false;
  }
  if (SameText(name, "/f") && colon != std::string_view::npos) {
    if (ParseNumber(value, MIN_RATE_HZ, MAX_RATE_HZ, number)) {
      options.rate_hz = number;
      return true;
    }
    why = "the mixing rate must be " + std::to_string(MIN_RATE_HZ) + ".." + std::to_string(MAX_RATE_HZ) + " Hz";
    return false;
  }
  if (SameText(name, "/v") && colon != std::string_view::npos) {
    if (ParseNumber(value, 0, MAX_VOLUME_PERCENT, number)) {
      options.volume_percent = number;
      return true;
    }
    why = "the volume must be 0..100 percent";
    return false;
  }
  // Hardware settings of a sound card: accepted, no effect on this machine.
  for (std::string_view hardware : {"/port", "/irq", "/dma"}) {
    // The value is still checked although it is dropped: "/irq:5" passes, while "/port:0x220"
    // fails because the number ends at the x.
    if (SameText(name, hardware) && colon != std::string_view::npos) {
      if (ParseNumber(value, 0, UINT16_MAX, number)) return true;
      why = "\"" + std::string(name) + ":\" needs a decimal number";
      return false;
    }
  }
  why = "unknown switch";
  return false;
}

bool ParseLine(std::string_view text, PlayerOptions& options, int line_number, std::string& why) {
  // The blank test comes first because front() below needs a non-empty line. A ';' counts as a
  // comment in the first column; after a blank, the line is read as a launch line.
  if (Trim(text).empty() || text.starts_with(';')) return true;
  // "/ " has to be recognised before the plain '/' test further down, which would take the line
  // for a switch.
  const bool continued = text.starts_with("/ ");
  if (continued || IsBlank(text.front())) {
    // With the array full, the index below would be one past its end, so the check precedes it.
    if (options.launch_count == options.launch.size()) {
      why = "more than " + std::to_string(options.launch.size()) + " launch lines";
      return false;
    }
    LaunchLine& line = options.launch[options.launch_count];
    if (!ParseLaunchLine(Trim(text.substr(continued ? 1 : 0)), line, why)) return false;
    line.line_number = line_number;
    ++options.launch_count;
    return true;
  }
  if (text.starts_with('/')) return ParseSwitch(Trim(text), options, why);
  why = "not a switch, a launch line or a comment";
  return false;
}

}  // namespace

// Settings are laid over whatever `options` already holds, so the caller passes a fresh object to
// get the defaults. A repeated switch replaces the earlier value.
bool ParsePlayerOptions(std::string_view text, PlayerOptions& options, std::string& error) {
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Text without a final newline still yields its last line, and a final newline adds no empty
    // line after it.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++line_number;
    std::string why;
    if (line.find('\0') != std::string_view::npos) why = "holds a NUL byte";
    if (!why.empty() || !ParseLine(line, options, line_number, why)) {
      error = "line " + std::to_string(line_number) + ": " + why + ": \"" + std::string(line.substr(0, 80)) + "\"";
      return false;
    }
  }
  if (options.launch_count == 0) {
    error = "no launch line (\"  MODULE /sh:PROGRAM\")";
    return false;
  }
  return true;
}

uint32_t MixRate(const PlayerOptions& options) {
  return options.device == OutputDevice::Gus ? GUS_RATE_HZ : options.rate_hz;
}

int MixChannels(const PlayerOptions& options) { return options.device == OutputDevice::Mono ? 1 : 2; }

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}
