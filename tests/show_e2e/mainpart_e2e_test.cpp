// The whole show as the player runs it, in virtual time: every step of the main
// part's sequence starts where the song says, both parts exit with 0, a second
// run gives the same frames, trace and sound, and the frames and sound of each
// scene match the golden digests in show_scenes.golden (KAV_UPDATE_GOLDEN=1,
// or tools/update_golden.sh, rewrites them after an intended change and says
// which scenes changed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/show_e2e/scene_digest.h"
#include "tests/show_e2e/trace_lines.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/show_folder.h"
#include "tools/timeline/timeline.h"

namespace {

namespace fs = std::filesystem;
namespace tl = kav::timeline;

using Trace = std::map<std::string, TraceLine>;  // step name -> where it began

double Seconds(const TraceLine& line) { return static_cast<double>(line.us) / 1e6; }

struct ShowRun {
  ProcessRun process;
  Trace trace;
  ShowRecord record;                // refresh hashes of both parts, trace, sound
  std::vector<std::string> frames;  // PNG bytes of the captured refreshes, in order
};

Trace StepsByName(const std::string& text) {
  Trace trace;
  for (const TraceLine& line : ParseTrace(text)) trace[line.step] = line;
  return trace;
}

// One run of the whole show, in virtual time, capturing a refresh every 10 s
// and the hash of every refresh. Each part is started through a stand-in part
// of the same name that gives it a hash file of its own.
ShowRun RunShow(const std::string& main_program, const std::string& end_program) {
  const ShowFolder show("kav_e2e");
  const std::string& dir = show.path;
  show.LinkAll();
  for (const auto& [name, which] : {std::pair{main_program, "main"}, std::pair{end_program, "end"}}) {
    fs::remove(show.File(name));
    fs::copy_file(KAV_HASH_PART, show.File(name));
    std::ofstream(show.File(name + ".wrap")) << dir << "/" << which << ".hashes\n" << (BuiltShow() / name).string() << "\n";
  }
  show.WriteLaunchList(
      {"/d:DMA-SB-Stereo", "/f:44100", "/v:80", "  KAV.003 /sh:" + main_program, "/ KAV.004 /sh:" + end_program});
  fs::create_directory(fs::path(dir) / "png");
  ShowRun run;
  run.process = RunProcess({.argv = {dir + "/tonvex", "--wav", dir + "/show.wav", "SNX.PRM"}, .dir = dir, .env = {"KAV_TRACE=" + dir + "/trace.txt", "KAV_DISPLAY=capture", "KAV_CAPTURE_PNG=" + dir + "/png",
                            "KAV_CAPTURE_FRAMES=700-17500/700"}, .unset = {"KAV_KEYS", "KAV_CAPTURE_VIDEO", "KAV_CAPTURE_RAW_FD", "KAV_MACHINE", "KAV_CAPTURE_HASHES"}});
  run.record.trace = ReadFile(fs::path(dir) / "trace.txt");
  run.record.main_hashes = ReadFile(fs::path(dir) / "main.hashes");
  run.record.end_hashes = ReadFile(fs::path(dir) / "end.hashes");
  run.record.wav = ReadFile(fs::path(dir) / "show.wav");
  run.trace = StepsByName(run.record.trace);
  std::vector<fs::path> pngs;
  for (const auto& entry : fs::directory_iterator(fs::path(dir) / "png")) pngs.push_back(entry.path());
  std::sort(pngs.begin(), pngs.end());
  for (const fs::path& p : pngs) run.frames.push_back(ReadFile(p));
  return run;
}

// The golden digests of one build: compared, or rewritten with the changed
// scenes printed when KAV_UPDATE_GOLDEN=1.
void CheckGoldenScenes(const std::string& build, const ShowRecord& record) {
  const std::string path = std::string(KAV_SOURCE_DIR) + "/tests/show_e2e/show_scenes.golden";
  const SceneDigests now = DigestScenes(build, record);
  const SceneDigests golden = ReadGolden(path);
  const char* update = std::getenv("KAV_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    for (const std::string& change : ChangedScenes(build, golden, now)) std::cout << "golden: " << change << '\n';
    WriteGolden(path, build, now);
    return;
  }
  for (const std::string& change : ChangedScenes(build, golden, now)) {
    ADD_FAILURE() << change << " (" << path << "; after an intended change: tools/update_golden.sh)";
  }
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

struct Build {
  const char* name;  // in the golden file
  const char* main_program;
  const char* end_program;
};

void PrintTo(const Build& b, std::ostream* os) { *os << b.main_program << " and " << b.end_program; }

class ShowE2e : public ::testing::TestWithParam<Build> {};

TEST_P(ShowE2e, FollowsTheSongRepeatsExactlyAndMatchesTheGoldenScenes) {
  const Build& build = GetParam();
  const ShowRun first = RunShow(build.main_program, build.end_program);
  ASSERT_EQ(first.process.exit_code, 0) << first.process.err;
  const Trace& t = first.trace;
  ASSERT_TRUE(t.count("end")) << first.record.trace;

  // Steps that begin on a song position: the first reading at or past it.
  struct OnPosition {
    const char* step;
    int order, row;  // where the step begins, at most one row later
  };
  for (const OnPosition& p : {OnPosition{"ShadedObjectEffect", 5, 0}, OnPosition{"FadeOutPicture640", 10, 31},
                              OnPosition{"RippleEffect", 17, 0}, OnPosition{"DotsEffect", 21, 0},
                              OnPosition{"GlossyFadeEffect", 23, 0}, OnPosition{"end", 28, 0}}) {
    ASSERT_TRUE(t.count(p.step)) << p.step << "\n" << first.record.trace;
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
    EXPECT_NEAR(Seconds(t.at(p.step)), p.predicted, 0.25) << p.step;
  }
  // The glossy fade runs 1000 ticks; the shaded object 1800 and the membrane
  // 2300 (each from its own timer start, after its set-up).
  EXPECT_NEAR(Seconds(t.at("GlossyObjectEffect")) - Seconds(t.at("GlossyFadeEffect")), 20.0, 0.1);
  EXPECT_NEAR(Seconds(t.at("ShowPicture640 kav.025")) - Seconds(t.at("ShadedObjectEffect")), 36.0, 0.1);
  EXPECT_NEAR(Seconds(t.at("ShowPicture640 kav.026")) - Seconds(t.at("MembraneEffect")), 46.0, 0.1);

  EXPECT_FALSE(first.record.wav.empty());
  // A refresh every 10 s of a show of about 260 s, and every refresh of each part hashed.
  EXPECT_GE(first.frames.size(), 25U);
  EXPECT_GT(first.record.main_hashes.size(), 16000U * 30);
  EXPECT_GT(first.record.end_hashes.size(), 1000U * 30);
  const SceneDigests scenes = DigestScenes(build.name, first.record);
  EXPECT_TRUE(scenes.count(std::string(build.name) + " frames end: final picture")) << "the credits never stopped";
  CheckGoldenScenes(build.name, first.record);

  const ShowRun second = RunShow(build.main_program, build.end_program);
  EXPECT_EQ(second.process.exit_code, 0);
  EXPECT_EQ(second.record.trace, first.record.trace);
  EXPECT_TRUE(second.record.wav == first.record.wav) << "the sound differs";
  EXPECT_TRUE(second.record.main_hashes == first.record.main_hashes) << "the main part's frames differ";
  EXPECT_TRUE(second.record.end_hashes == first.record.end_hashes) << "the end part's frames differ";
  ASSERT_EQ(second.frames.size(), first.frames.size());
  for (size_t i = 0; i < first.frames.size(); ++i) EXPECT_TRUE(second.frames[i] == first.frames[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, ShowE2e,
                         ::testing::Values(Build{"hw", "KAV.051", "KAV.052"}, Build{"sw", "KAV.001", "KAV.002"}),
                         [](const ::testing::TestParamInfo<Build>& param) {
                           return std::string(param.param.name) == "hw" ? "HardwareReals" : "SoftwareReals";
                         });

}  // namespace
