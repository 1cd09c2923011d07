/*
 * Loads an options file and turns its text into a PlayerOptions. ReadOptionsFile fetches the bytes
 * under a size limit, and ParsePlayerOptions cuts them into lines for ParseLine, which tells
 * comments, launch lines and switches apart by how they begin. The helpers only put a reason into
 * `why`; the line number and the quoted line are added in one place. Parsing stops at the first
 * bad line, a repeated switch overwrites the earlier one, and launch lines add up.
 */
#include "player/prm.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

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

// The lengths are compared first, so "/d" does not match the start of "/dma" and strncasecmp stays
// inside both views, which need not end in a NUL.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The whole text must be a number: from_chars stops at the "H" of "44100Hz" and the end test
// refuses it, while a number too large for 32 bits sets `ec`. `value` may already be written when
// the range test fails, so callers pass a scratch variable.
bool ParseNumber(std::string_view text, uint32_t low, uint32_t high, uint32_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && value >= low && value <= high;
}

// "MODULE /sh:PROGRAM" once the leading "  " or "/ " is gone.
bool ParseLaunchLine(std::string_view body, LaunchLine& line, std::string& why) {
  constexpr std::string_view SHELL_SWITCH = "/sh:";
  const size_t module_end = body.find_first_of(" \t");
  if (module_end == std::string_view::npos) {
    why = "a launch line needs \"MODULE /sh:PROGRAM\"";
    return false;
  }
  const std::string_view rest = Trim(body.substr(module_end));
  // The size test refuses "/sh:" with nothing after it. This switch is matched in lower case only,
  // unlike those in ParseSwitch.
  if (!rest.starts_with(SHELL_SWITCH) || rest.size() == SHELL_SWITCH.size()) {
    why = "a launch line needs \"MODULE /sh:PROGRAM\"";
    return false;
  }
  const std::string_view program = rest.substr(SHELL_SWITCH.size());
  if (program.find_first_of(" \t") != std::string_view::npos) {
    why = "a launch line names one module and one program";
    return false;
  }
  line.module = std::string(body.substr(0, module_end));
  line.program = std::string(program);
  return true;
}

// Without a colon, substr(0, npos) makes the whole text the name. The branches also test for the
// colon, so "/nobf:1" and a bare "/f" both end as unknown switches.
bool ParseSwitch(std::string_view text, PlayerOptions& options, std::string& why) {
  const size_t colon = text.find(':');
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
    why = "unknown device " + QuotedSetting(value) + " (DMA-SB-Stereo, DMA-SB-Mono, GUS or Silence)";
    return false;
  }
  if (SameText(name, "/f") && colon != std::string_view::npos) {
    if (ParseNumber(value, 0, UINT16_MAX, number)) {
      // "/f:0" gives 4000 and "/f:65535" gives 48000, both with a notice. Clearing the notice
      // first lets a later rate in range take back the notice of an earlier line.
      options.rate_hz = std::clamp(number, MIN_RATE_HZ, MAX_RATE_HZ);
      options.rate_notice.clear();
      if (options.rate_hz != number) {
        options.rate_notice = "the mixing rate " + std::to_string(number) + " Hz is outside " +
                              std::to_string(MIN_RATE_HZ) + ".." + std::to_string(MAX_RATE_HZ) + " Hz; mixing at " +
                              std::to_string(options.rate_hz) + " Hz";
      }
      return true;
    }
    why = "the mixing rate must be a number of Hz, 0.." + std::to_string(UINT16_MAX);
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
    if (SameText(name, hardware) && colon != std::string_view::npos) {
      if (ParseNumber(value, 0, UINT16_MAX, number)) return true;
      why = QuotedSetting(std::string(name) + ":") + " needs a decimal number";
      return false;
    }
  }
  why = "unknown switch";
  return false;
}

bool ParseLine(std::string_view text, PlayerOptions& options, int line_number, std::string& why) {
  // Blank lines leave here, so text.front() below has a character to read. The ';' must be in the
  // first column; after a blank the line counts as a launch line.
  if (Trim(text).empty() || text.starts_with(';')) return true;
  const bool continued = text.starts_with("/ ");
  if (continued || IsBlank(text.front())) {
    if (options.launch_count == options.launch.size()) {
      why = "more than " + std::to_string(options.launch.size()) + " launch lines";
      return false;
    }
    LaunchLine& line = options.launch[options.launch_count];
    // "/ A.MOD /sh:B.EXE" loses its slash, then Trim takes the blanks, so ParseLaunchLine finds
    // the module name at index 0. The count grows only after the line has parsed, so a refused one
    // is not counted.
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

bool ReadOptionsFile(const std::string& path, std::string& text, std::string& error) {
  const std::string cannot = "cannot read " + path + ": ";
  // O_NONBLOCK lets the open of a FIFO without a writer return at once instead of waiting; the
  // fstat below then refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = cannot + std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = cannot + (S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file");
    close(fd);
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > MAX_OPTIONS_BYTES) {
    error = cannot + "it is " + std::to_string(static_cast<uint64_t>(st.st_size)) +
            " bytes; an options file has at most " + std::to_string(MAX_OPTIONS_BYTES);
    close(fd);
    return false;
  }
  // One byte more than the limit: a file that grew meanwhile is still caught.
  text.assign(MAX_OPTIONS_BYTES + 1, '\0');
  size_t got = 0;
  // read may return less than asked, so the loop goes on until end of file (0) or a full buffer;
  // EINTR only means try again.
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = cannot + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got > MAX_OPTIONS_BYTES) {
    error = cannot + "it is larger than " + std::to_string(MAX_OPTIONS_BYTES) + " bytes";
    return false;
  }
  text.resize(got);
  return true;
}

bool ParsePlayerOptions(std::string_view text, PlayerOptions& options, std::string& error) {
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    // CR LF counts as one break, or each such line would add 1 too many to the line number: in
    // "a\r\nb" `end` is 1 and `next` is 3.
    const size_t next = end == std::string_view::npos          ? text.size()
                        : text.substr(end).starts_with("\r\n") ? end + 2
                                                               : end + 1;
    text.remove_prefix(next);
    ++line_number;
    std::string why;
    if (line.find('\0') != std::string_view::npos) why = "holds a NUL byte";
    if (!why.empty() || !ParseLine(line, options, line_number, why)) {
      error = "line " + std::to_string(line_number) + ": " + why + ": " + QuotedSetting(line);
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

std::string EscapedSetting(std::string_view text) {
  constexpr std::string_view HEX = "0123456789abcdef";
  std::string escaped;
  for (const char c : text.substr(0, QUOTED_SETTING_BYTES)) {
    // The unsigned byte keeps the comparison and the indexes right where char is signed. 1Bh gives
    // the indexes 1 and 11, so "\x1b". The cut counts source bytes, so 60 of them can become 240
    // characters.
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      escaped += "\\x";
      escaped += HEX[byte >> 4];
      escaped += HEX[byte & 15];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string QuotedSetting(std::string_view text) {
  return "\"" + EscapedSetting(text) + "\"" + (text.size() > QUOTED_SETTING_BYTES ? "..." : "");
}
