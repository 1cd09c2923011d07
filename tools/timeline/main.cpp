// kav_timeline [show folder [mixing rate]]: prints the show's schedule against KAV.003 and
// checks every fit, at the rate given, else at the mixing rate of the folder's SNX.PRM, else
// at the player's default of 44100 Hz.
// kav_timeline --render <module> <start s> <seconds> <out.wav>: 16-bit stereo 44.1 kHz sound
// of a stretch as a WAV file, with its levels, for listening and for sox.
// kav_timeline --levels <module> <start s> <seconds> <channels>: peak and loudness of the
// stretch, whole and of each channel alone.
// kav_timeline --plot <out.png> [show folder] [--timeline <csv> --marks <csv>]: a picture of the
// show's structure (tools/timeline/plot.h). Without --timeline the show is run once in virtual
// time (tonvex --timeline, no picture) to get its timeline and marks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/png_file.h"
#include "schedule/schedule.h"
#include "player/prm.h"
#include "tools/timeline/plot.h"
#include "tools/timeline/timeline.h"

#include <filesystem>

namespace {

using namespace kav::timeline;

constexpr int kRenderRate = 44100;

void PutLe(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFFu), f);
}

// 16-bit stereo PCM as a WAV file.
bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm, int rate) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const auto data_bytes = static_cast<uint32_t>(pcm.size() * sizeof(int16_t));
  std::fputs("RIFF", f);
  PutLe(f, 36 + data_bytes, 4);
  std::fputs("WAVEfmt ", f);
  PutLe(f, 16, 4);  // format chunk size
  PutLe(f, 1, 2);   // PCM
  PutLe(f, 2, 2);   // channels
  PutLe(f, static_cast<uint32_t>(rate), 4);
  PutLe(f, static_cast<uint32_t>(rate) * 4, 4);  // bytes per second
  PutLe(f, 4, 2);                                // bytes per frame
  PutLe(f, 16, 2);                               // bits per sample
  std::fputs("data", f);
  PutLe(f, data_bytes, 4);
  for (int16_t v : pcm) PutLe(f, static_cast<uint16_t>(v), 2);
  return std::fclose(f) == 0;
}

int Render(const std::string& module, double start_s, double seconds, const std::string& out_path) {
  const std::vector<int16_t> pcm = RenderStretch(ReadFile(module), start_s, seconds, kRenderRate);
  if (pcm.empty()) {
    std::fprintf(stderr, "kav_timeline: cannot play %s\n", module.c_str());
    return 1;
  }
  if (!WriteWav(out_path, pcm, kRenderRate)) {
    std::fprintf(stderr, "kav_timeline: cannot write %s\n", out_path.c_str());
    return 1;
  }
  const Levels l = MeasureLevels(pcm);
  std::printf("peak %.3f, rms %.1f dB, %d clipped samples\n", l.peak, l.rms_db, l.clipped);
  return 0;
}

int ChannelLevels(const std::string& module, double start_s, double seconds, int channels) {
  const std::vector<uint8_t> bytes = ReadFile(module);
  for (int ch = -1; ch < channels; ++ch) {
    const Levels l = MeasureLevels(RenderStretch(bytes, start_s, seconds, 22050, ch));
    std::printf("%-8s peak %.3f, rms %6.1f dB\n", ch < 0 ? "all" : std::to_string(ch).c_str(), l.peak,
                l.rms_db);
  }
  return 0;
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

constexpr const char* USAGE =
    "usage: kav_timeline [SHOW_FOLDER [RATE_HZ]]   the show's schedule against KAV.003, every fit checked\n"
    "       kav_timeline --plot OUT.png [SHOW_FOLDER] [--timeline CSV --marks CSV]\n"
    "       kav_timeline --render MODULE START_S SECONDS OUT.wav\n"
    "       kav_timeline --levels MODULE START_S SECONDS CHANNELS\n"
    "  the rate is RATE_HZ, else the mixing rate of SHOW_FOLDER/SNX.PRM, else 44100 Hz\n";

// The mixing rate the show folder plays at: its options file's, else the
// player's default; 0 with `error` set for an options file that does not parse.
uint32_t FolderRate(const std::string& dir, std::string& error) {
  const std::vector<uint8_t> bytes = ReadFile(dir + "/SNX.PRM");
  if (bytes.empty()) return kPlayerRate;
  PlayerOptions options;
  if (!ParsePlayerOptions(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options, error)) {
    error = dir + "/SNX.PRM " + error;
    return 0;
  }
  return MixRate(options);
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the show of `dir` once in virtual time, with no picture and silent
// sound at `rate_hz`, for its timeline and marks (into `work`).
bool RunShow(const std::string& dir, const std::string& work, uint32_t rate_hz) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("kav.") || name.starts_with("KAV.") || name == "tonvex") {
      fs::create_symlink(fs::absolute(entry.path()), fs::path(work) / name, ec);
    }
  }
  std::FILE* prm = std::fopen((work + "/SNX.PRM").c_str(), "wb");
  if (prm == nullptr) return false;
  std::fprintf(prm, "/d:Silence\r\n/f:%u\r\n  KAV.003 /sh:KAV.051\r\n/ KAV.004 /sh:KAV.052\r\n", rate_hz);
  std::fclose(prm);
  const std::string command = "cd " + Quoted(work) +
                              " && KAV_DISPLAY=none KAV_TIMELINE_MARKS=marks.csv ./tonvex --timeline timeline.csv"
                              " --wav show.wav SNX.PRM >/dev/null 2>run.log";
  const int status = std::system(command.c_str());
  fs::remove(fs::path(work) / "show.wav", ec);
  return status == 0;
}

int Plot(int argc, char** argv) {
  std::string out = argv[2];
  std::string dir = ".";
  std::string timeline_path;
  std::string marks_path;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--timeline" && i + 1 < argc) {
      timeline_path = argv[++i];
    } else if (arg == "--marks" && i + 1 < argc) {
      marks_path = argv[++i];
    } else {
      dir = arg;
    }
  }
  std::string work;
  if (timeline_path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kav-plot-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "kav_timeline: cannot create a temporary directory\n");
      return 1;
    }
    work = pattern;
    std::string error;
    const uint32_t rate = FolderRate(dir, error);
    if (!error.empty()) {
      std::fprintf(stderr, "kav_timeline: %s\n", error.c_str());
      return 1;
    }
    if (!RunShow(dir, work, rate)) {
      std::fprintf(stderr, "kav_timeline: the show in %s did not run to its end (%s/run.log)\n", dir.c_str(),
                   work.c_str());
      return 1;
    }
    timeline_path = work + "/timeline.csv";
    marks_path = work + "/marks.csv";
  }
  PlotInput input;
  std::string error;
  if (!ParseTimeline(ReadText(timeline_path), input.rows, error)) {
    std::fprintf(stderr, "kav_timeline: %s: %s\n", timeline_path.c_str(), error.c_str());
    return 1;
  }
  if (!marks_path.empty() && !ParseMarks(ReadText(marks_path), input.marks, error)) {
    std::fprintf(stderr, "kav_timeline: %s: %s\n", marks_path.c_str(), error.c_str());
    return 1;
  }
  const auto main_levels = MeasureOrderLevels(std::string(MAIN_PART), ReadFile(dir + "/KAV.003"));
  const auto end_levels = MeasureOrderLevels(std::string(END_PART), ReadFile(dir + "/KAV.004"));
  input.levels.insert(input.levels.end(), main_levels.begin(), main_levels.end());
  input.levels.insert(input.levels.end(), end_levels.begin(), end_levels.end());
  if (!work.empty()) std::filesystem::remove_all(work);
  const Picture picture = DrawShow(input);
  if (!WritePng(out.c_str(), picture.rgb, picture.width, picture.height)) {
    std::fprintf(stderr, "kav_timeline: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc >= 3 && first == "--plot") return Plot(argc, argv);
  if (argc == 6 && std::string(argv[1]) == "--render") {
    return Render(argv[2], std::atof(argv[3]), std::atof(argv[4]), argv[5]);
  }
  if (argc == 6 && std::string(argv[1]) == "--levels") {
    return ChannelLevels(argv[2], std::atof(argv[3]), std::atof(argv[4]), std::atoi(argv[5]));
  }
  if (first.starts_with("-") || argc > 3) {
    std::fprintf(stderr, "kav_timeline: %s: not a show folder or a mode with its arguments\n%s", first.c_str(), USAGE);
    return 2;
  }
  const std::string dir = argc > 1 ? argv[1] : ".";
  const std::string path = dir + "/KAV.003";
  SongClock clock;
  std::string error;
  const uint32_t folder_rate = FolderRate(dir, error);
  if (!error.empty()) {
    std::fprintf(stderr, "kav_timeline: %s\n", error.c_str());
    return 1;
  }
  // A folder's rate is in range (its options file parsed); a given one is checked.
  const int rate = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(folder_rate);
  if (rate < static_cast<int>(MIN_RATE_HZ) || rate > static_cast<int>(MAX_RATE_HZ)) {
    std::fprintf(stderr, "kav_timeline: the mixing rate must be 4000..48000 Hz, not \"%s\"\n", argv[2]);
    return 2;
  }
  if (!MeasureSong(ReadFile(path), clock, rate)) {
    std::fprintf(stderr, "kav_timeline: cannot load %s\n", path.c_str());
    return 1;
  }
  const Schedule schedule = BuildSchedule(clock);
  const std::string title = "Show schedule for " + path + " mixed at " + std::to_string(rate) + " Hz";
  std::fputs(FormatSchedule(title, clock, schedule).c_str(), stdout);
  return schedule.AllOk() ? 0 : 1;
}
