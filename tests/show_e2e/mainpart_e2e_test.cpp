// The whole main part as the player runs it, in virtual time: every step of the
// sequence starts where the song says, the part exits with 0, and a second run
// gives the same frames, trace and sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/player/run_process.h"
#include "tools/timeline/timeline.h"

namespace {

namespace fs = std::filesystem;
namespace tl = kav::timeline;

struct TraceLine {
  double seconds = 0;
  int order = 0;
  int row = 0;
};
using Trace = std::map<std::string, TraceLine>;  // step name -> where it began

struct ShowRun {
  ProcessRun process;
  Trace trace;
  std::string trace_text;
  std::string wav;
  std::vector<std::string> frames;  // PNG bytes of the captured refreshes, in order
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Trace ParseTrace(const std::string& text) {
  Trace trace;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    uint64_t us = 0;
    TraceLine t;
    std::string step;
    fields >> us >> t.order >> t.row;
    std::getline(fields >> std::ws, step);
    t.seconds = static_cast<double>(us) / 1e6;
    trace[step] = t;
  }
  return trace;
}

// One run of the main part alone (the first launch line), silent, in virtual
// time, capturing a refresh every 10 s.
ShowRun RunMainPart(const std::string& program) {
  const std::string dir = MakeTempDir("kav_e2e");
  for (const auto& entry : fs::directory_iterator(KAV_SHOW_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("kav.") || name.starts_with("KAV.") || name == "tonvex") {
      fs::create_symlink(entry.path(), fs::path(dir) / name);
    }
  }
  std::ofstream(fs::path(dir) / "SNX.PRM", std::ios::binary) << "/d:Silence\r\n/f:44100\r\n  KAV.003 /sh:" << program
                                                             << "\r\n";
  fs::create_directory(fs::path(dir) / "png");
  ShowRun run;
  run.process = RunProcess({dir + "/tonvex", "--wav", dir + "/show.wav", "SNX.PRM"}, dir,
                           {"KAV_TRACE=" + dir + "/trace.txt", "KAV_DISPLAY=capture", "KAV_CAPTURE_PNG=" + dir + "/png",
                            "KAV_CAPTURE_FRAMES=700-17500/700"},
                           {"KAV_KEYS", "KAV_CAPTURE_VIDEO", "KAV_CAPTURE_RAW_FD", "KAV_MACHINE"});
  run.trace_text = ReadAll(fs::path(dir) / "trace.txt");
  run.trace = ParseTrace(run.trace_text);
  run.wav = ReadAll(fs::path(dir) / "show.wav");
  std::vector<fs::path> pngs;
  for (const auto& entry : fs::directory_iterator(fs::path(dir) / "png")) pngs.push_back(entry.path());
  std::sort(pngs.begin(), pngs.end());
  for (const fs::path& p : pngs) run.frames.push_back(ReadAll(p));
  RemoveTree(dir);
  return run;
}

const tl::Schedule& PredictedSchedule() {
  static const tl::Schedule schedule = [] {
    tl::SongClock clock;
    EXPECT_TRUE(tl::MeasureSong(tl::ReadFile(std::string(KAV_SHOW_DIR) + "/KAV.003"), clock));
    return tl::BuildSchedule(clock);
  }();
  return schedule;
}

double PredictedStart(const std::string& span_prefix) {
  for (const tl::EffectSpan& span : PredictedSchedule().spans) {
    if (span.name.starts_with(span_prefix)) return span.start_s;
  }
  ADD_FAILURE() << "no span " << span_prefix;
  return -1;
}
double PredictedEnd(const std::string& span_prefix) {
  for (const tl::EffectSpan& span : PredictedSchedule().spans) {
    if (span.name.starts_with(span_prefix)) return span.end_s;
  }
  ADD_FAILURE() << "no span " << span_prefix;
  return -1;
}

class MainPartRun : public ::testing::TestWithParam<const char*> {};

TEST_P(MainPartRun, EveryStepStartsWhereTheSongSaysAndASecondRunIsTheSame) {
  const ShowRun first = RunMainPart(GetParam());
  ASSERT_EQ(first.process.exit_code, 0) << first.process.err;
  const Trace& t = first.trace;
  ASSERT_TRUE(t.count("end")) << first.trace_text;

  // Steps that begin on a song position: the first reading at or past it.
  struct OnPosition {
    const char* step;
    int order, row;  // where the step begins, at most one row later
  };
  for (const OnPosition& p : {OnPosition{"ShadedObjectEffect", 5, 0}, OnPosition{"FadeOutPicture640", 10, 31},
                              OnPosition{"RippleEffect", 17, 0}, OnPosition{"DotsEffect", 21, 0},
                              OnPosition{"GlossyFadeEffect", 23, 0}, OnPosition{"end", 28, 0}}) {
    ASSERT_TRUE(t.count(p.step)) << p.step << "\n" << first.trace_text;
    const TraceLine& at = t.at(p.step);
    EXPECT_EQ(at.order, p.order) << p.step;
    EXPECT_GE(at.row, p.row) << p.step;
    EXPECT_LE(at.row, p.row + 1) << p.step;
  }

  // Steps that begin on the player's ticks or a fade: the timeline's prediction.
  struct OnTime {
    const char* step;
    double predicted;
  };
  for (const OnTime& p : {OnTime{"ShadedObjectEffect", PredictedStart("shaded object")},
                          OnTime{"ShowPicture640 kav.025", PredictedStart("first picture")},
                          OnTime{"MembraneEffect", PredictedStart("membrane")},
                          OnTime{"ShowPicture640 kav.026", PredictedStart("second picture")},
                          OnTime{"RippleEffect", PredictedStart("ripple surface")},
                          OnTime{"DotsEffect", PredictedStart("flying dots")},
                          OnTime{"GlossyFadeEffect", PredictedStart("glossy fade")},
                          OnTime{"GlossyObjectEffect", PredictedStart("  picture fade-in")},
                          OnTime{"end", PredictedEnd("glossy object")}}) {
    ASSERT_TRUE(t.count(p.step)) << p.step;
    EXPECT_NEAR(t.at(p.step).seconds, p.predicted, 0.25) << p.step;
  }
  // The glossy fade runs 1000 ticks; the shaded object 1800 and the membrane
  // 2300 (each from its own timer start, after its set-up).
  EXPECT_NEAR(t.at("GlossyObjectEffect").seconds - t.at("GlossyFadeEffect").seconds, 20.0, 0.1);
  EXPECT_NEAR(t.at("ShowPicture640 kav.025").seconds - t.at("ShadedObjectEffect").seconds, 36.0, 0.1);
  EXPECT_NEAR(t.at("ShowPicture640 kav.026").seconds - t.at("MembraneEffect").seconds, 46.0, 0.1);

  EXPECT_FALSE(first.wav.empty());
  // A refresh every 10 s of a show of about 230 s.
  EXPECT_GE(first.frames.size(), 20U);

  const ShowRun second = RunMainPart(GetParam());
  EXPECT_EQ(second.process.exit_code, 0);
  EXPECT_EQ(second.trace_text, first.trace_text);
  EXPECT_TRUE(second.wav == first.wav) << "the sound differs";
  ASSERT_EQ(second.frames.size(), first.frames.size());
  for (size_t i = 0; i < first.frames.size(); ++i) EXPECT_TRUE(second.frames[i] == first.frames[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, MainPartRun, ::testing::Values("KAV.051", "KAV.001"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param) == "KAV.051" ? "HardwareReals" : "SoftwareReals";
                         });

}  // namespace
