// The viewer's options on the whole show in virtual time: the per-refresh
// timeline, the list of scenes, and a start inside the show that gives, from
// its first refresh on, the frames and the sound of a whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "link/start_target.h"
#include "player/timeline_csv.h"
#include "schedule/scenes.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/show_e2e/trace_lines.h"
#include "tests/support/show_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t WAV_HEADER = 44;
constexpr uint32_t RATE = 44100;
constexpr size_t FRAME_BYTES = 4;  // 16-bit stereo

uint64_t RefreshStart(uint64_t refresh) { return (refresh * 1000000 + 69) / 70; }
uint64_t FramesAt(uint64_t us) { return us / 1000000 * RATE + us % 1000000 * RATE / 1000000; }

// The step of the schedule a trace line names.
const ShowStep* StepNamed(const std::string& name) {
  for (const ShowStep& s : SHOW_STEPS) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// A show folder of its own: the programs and files linked in, the launch list
// given (the main part alone, or main and end part).
struct ViewerShow : ShowFolder {
  explicit ViewerShow(bool with_end_part) : ShowFolder("kav_viewer") {
    LinkAll();
    std::vector<std::string> launch = {"/d:DMA-SB-Stereo", "/f:44100", "  KAV.003 /sh:KAV.051"};
    if (with_end_part) launch.push_back("/ KAV.004 /sh:KAV.052");
    WriteLaunchList(launch);
  }
};

// One run's outputs: the sound, the timeline, the refresh hashes, the trace.
struct ShowOutput {
  ProcessRun process;
  std::string wav;
  std::string timeline;
  std::string hashes;
  std::string trace;
};

ShowOutput RunShow(const ShowFolder& show, const std::string& name, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {show.File("tonvex"), "--wav", show.File(name + ".wav"), "--timeline",
                                   show.File(name + ".csv")};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("SNX.PRM");
  ShowOutput run;
  run.process = RunProcess({.argv = argv, .dir = show.path, .env = {"KAV_DISPLAY=capture", "KAV_CAPTURE_HASHES=" + show.File(name + ".hashes"),
                            "KAV_TRACE=" + show.File(name + ".trace")}, .unset = {"KAV_KEYS", "KAV_CAPTURE_VIDEO", "KAV_CAPTURE_RAW_FD", "KAV_CAPTURE_PNG", "KAV_MACHINE",
                            "KAV_START", "KAV_TIMELINE", "KAV_OVERLAY"}});
  run.wav = ReadFile(show.File(name + ".wav"));
  run.timeline = ReadFile(show.File(name + ".csv"));
  run.hashes = ReadFile(show.File(name + ".hashes"));
  run.trace = ReadFile(show.File(name + ".trace"));
  return run;
}

std::vector<TimelineRow> Rows(const std::string& text) {
  std::vector<TimelineRow> rows;
  std::string error;
  EXPECT_TRUE(ParseTimeline(text, rows, error)) << error;
  return rows;
}

// The hash lines ("NNNNNN WxH HASH") of refresh `from` on.
std::vector<std::string> HashesFrom(const std::string& text, uint64_t from) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text)) {
    if (std::stoull(line.substr(0, line.find(' '))) >= from) out.push_back(line);
  }
  return out;
}

TEST(ViewerTimeline, OneRowPerRefreshWithTheSongPositionsOfTheTrace) {
  const ViewerShow show(false);
  const ShowOutput run = RunShow(show, "whole", {});
  ASSERT_EQ(run.process.exit_code, 0) << run.process.err;
  ASSERT_TRUE(run.timeline.starts_with(std::string(TIMELINE_HEADER) + "\n"));
  const std::vector<TimelineRow> rows = Rows(run.timeline);
  ASSERT_FALSE(rows.empty());
  // Every refresh of the run, in order, at its own time, each one picture.
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].refresh, i);
    ASSERT_EQ(rows[i].time_us, RefreshStart(i));
    ASSERT_EQ(rows[i].part, "main");
  }
  EXPECT_EQ(Lines(run.hashes).size(), rows.size());
  // Each step of the trace: the refresh in which it began shows a song
  // position no later than the trace's, the next refresh none earlier; a
  // scene is on from the first refresh presented after its step began.
  const std::vector<TraceLine> trace = ParseTrace(run.trace);
  ASSERT_EQ(trace.size(), Lines(run.trace).size()) << "every line a step:\n" << run.trace;
  ASSERT_GE(trace.size(), 10U) << run.trace;
  for (const auto& [us, order, row, step, line] : trace) {
    const uint64_t refresh = us * 70 / 1000000;
    ASSERT_LT(refresh, rows.size()) << line;
    EXPECT_LE(rows[refresh].order * 256 + rows[refresh].row, order * 256 + row) << line;
    if (refresh + 1 < rows.size()) {
      EXPECT_GE(rows[refresh + 1].order * 256 + rows[refresh + 1].row, order * 256 + row) << line;
    }
    const ShowStep* named = StepNamed(step);
    ASSERT_NE(named, nullptr) << line;
    if (!named->scene.empty()) {
      size_t first = 0;
      while (first < rows.size() && rows[first].scene != named->scene) ++first;
      EXPECT_TRUE(first == refresh + 1 || (first == refresh && us == RefreshStart(refresh))) << line << ": " << first;
    }
  }
}

// The table's lines split at blanks: scene, part, position, time, what.
std::vector<std::string> TableFields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields(4);
  in >> fields[0] >> fields[1] >> fields[2] >> fields[3];
  std::string what;
  std::getline(in >> std::ws, what);
  fields.push_back(what);
  return fields;
}

std::vector<std::string> CsvFields(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  return fields;
}

ProcessRun ListScenes(const ShowFolder& show, bool csv) {
  std::vector<std::string> argv = {show.File("tonvex"), "--scenes", "SNX.PRM"};
  if (csv) argv.insert(argv.begin() + 2, "--csv");
  return RunProcess({.argv = argv, .dir = show.path, .env = {}, .unset = {"KAV_KEYS", "KAV_START", "KAV_TIMELINE", "KAV_DISPLAY", "KAV_MACHINE"}});
}

TEST(ViewerScenes, EveryScenePartAndSongPositionInShowOrderAsTheTimelineHasThem) {
  const ViewerShow show(true);
  const ProcessRun scenes = ListScenes(show, false);
  ASSERT_EQ(scenes.exit_code, 0) << scenes.err;
  // Standard output holds the table and nothing the parts print.
  ASSERT_TRUE(scenes.out.starts_with("scene ")) << scenes.out;
  const std::vector<std::string> lines = Lines(scenes.out);
  ASSERT_EQ(lines.size(), SHOW_SCENES.size() + 1) << scenes.out;
  std::string last_time;
  for (size_t i = 0; i < SHOW_SCENES.size(); ++i) {
    const std::vector<std::string> f = TableFields(lines[i + 1]);
    EXPECT_EQ(f[0], SHOW_SCENES[i].name) << lines[i + 1];
    EXPECT_EQ(f[1], SHOW_SCENES[i].part) << lines[i + 1];
    // The end part's positions name their part's song.
    EXPECT_EQ(f[2].starts_with("end:"), SHOW_SCENES[i].part == END_PART) << lines[i + 1];
    // m:ss.mmm grows down the list (same width for a show under ten minutes).
    EXPECT_GT(f[3], last_time) << lines[i + 1];
    last_time = f[3];
  }
  // The same table as CSV, times in microseconds, the song position at the
  // scene's first refresh as numbers and the table's position last.
  const ProcessRun csv = ListScenes(show, true);
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  const std::vector<std::string> rows = Lines(csv.out);
  ASSERT_EQ(rows.size(), lines.size()) << csv.out;
  EXPECT_EQ(rows[0], "scene,part,order,row,time_us,what,position");
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> t = TableFields(lines[i]);
    const std::vector<std::string> c = CsvFields(rows[i]);
    ASSERT_EQ(c.size(), 7u) << rows[i];
    EXPECT_EQ(c[0], t[0]) << rows[i];
    EXPECT_EQ(c[1], t[1]) << rows[i];
    EXPECT_EQ(ShowTimeText(std::stoull(c[4])), t[3]) << rows[i];
    EXPECT_EQ(c[5], t[4]) << rows[i];
    EXPECT_EQ(c[6], t[2]) << rows[i];
    // Where the show waits for the song: the title until order 5, the second picture until order 17.
    const std::string waits_for = c[0] == "object" ? "5,0" : c[0] == "ripple" ? "17,0" : c[0] == "title" ? "0,0" : "";
    if (!waits_for.empty()) {
      EXPECT_EQ(c[2] + "," + c[3], waits_for) << rows[i];
    }
  }
}

// The output's timeline of an unseen run with no sound kept.
std::vector<TimelineRow> UnseenTimeline(const ShowFolder& show, const std::string& name, std::vector<std::string> options) {
  const std::string csv_file = show.File(name + ".csv");
  std::vector<std::string> argv = {show.File("tonvex"), "--wav", "/dev/null", "--timeline", csv_file, "SNX.PRM"};
  argv.insert(argv.begin() + 1, options.begin(), options.end());
  const ProcessRun run = RunProcess({.argv = argv, .dir = show.path, .env = {"KAV_DISPLAY=none"},
                                     .unset = {"KAV_KEYS", "KAV_START", "KAV_TIMELINE", "KAV_MACHINE", "KAV_CAPTURE_HASHES", "KAV_TRACE"}});
  EXPECT_EQ(run.exit_code, 0) << name << ": " << run.err;
  return Rows(ReadFile(csv_file));
}

// A position copied from the table into --start begins the output inside
// that scene, within a row of the song of its first refresh: the first
// refresh of the whole show at which that part's song is at the position or
// later is the scene's, for every scene, and a start there begins at that
// refresh (a scene of the main part the song reaches a refresh before it
// begins, and both of the end part's).
TEST(ViewerScenes, APositionOfTheTableGivenToStartBeginsInItsScene) {
  const ViewerShow show(true);
  const ProcessRun csv = ListScenes(show, true);
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  const std::vector<std::string> rows = Lines(csv.out);
  ASSERT_EQ(rows.size(), SHOW_SCENES.size() + 1) << csv.out;
  const std::vector<TimelineRow> whole = UnseenTimeline(show, "whole", {});
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> c = CsvFields(rows[i]);
    ASSERT_EQ(c.size(), 7u) << rows[i];
    SCOPED_TRACE(c[0] + " at " + c[6]);
    StartTarget target;
    ASSERT_TRUE(ParseStartTarget(c[6], target));
    size_t at = 0;
    while (at < whole.size() && !PositionReached(target, whole[at].part, static_cast<uint8_t>(whole[at].order),
                                                 static_cast<uint8_t>(whole[at].row))) {
      ++at;
    }
    ASSERT_LT(at, whole.size());
    EXPECT_EQ(whole[at].scene, c[0]);
    EXPECT_EQ(whole[at].part, c[1]);
    const uint64_t scene_us = std::stoull(c[4]);
    EXPECT_GE(whole[at].time_us, scene_us);
    EXPECT_LT(whole[at].time_us, scene_us + 200000) << "more than a row of the song after the scene's start";
    if (c[0] != "object" && c[1] != END_PART) continue;
    const std::vector<TimelineRow> started = UnseenTimeline(show, c[0], {"--start", c[6]});
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.front().refresh, whole[at].refresh);
    EXPECT_EQ(started.front().scene, c[0]);
  }
}

// A start by a scene's name and by the song position it waits for: the same
// refresh, so the same bytes; and from that refresh on the frames and the
// sound of a whole run, on the show's own time line.
TEST(ViewerStart, ByNameAndByPositionTheSameBytesAndTheTailOfAWholeRun) {
  const ViewerShow show(false);
  const ShowOutput whole = RunShow(show, "whole", {});
  ASSERT_EQ(whole.process.exit_code, 0) << whole.process.err;
  struct Case {
    const char* name;
    const char* position;
  };
  for (const Case c : {Case{"ripple", "17"}, Case{"ripple", "17:0"}}) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.position);
    const ShowOutput by_name = RunShow(show, "name", {"--start", c.name});
    const ShowOutput by_position = RunShow(show, "position", {"--start", c.position});
    ASSERT_EQ(by_name.process.exit_code, 0) << by_name.process.err;
    ASSERT_EQ(by_position.process.exit_code, 0) << by_position.process.err;
    EXPECT_TRUE(by_name.wav == by_position.wav);
    EXPECT_EQ(by_name.timeline, by_position.timeline);
    EXPECT_EQ(by_name.hashes, by_position.hashes);

    const std::vector<TimelineRow> rows = Rows(by_name.timeline);
    ASSERT_FALSE(rows.empty());
    const uint64_t first = rows.front().refresh;
    EXPECT_EQ(rows.front().scene, c.name);
    EXPECT_EQ(rows.front().order, 17);
    EXPECT_EQ(rows.front().row, 0);
    // The rows of the whole run from there on, the same frames, the same sound.
    const std::vector<TimelineRow> whole_rows = Rows(whole.timeline);
    ASSERT_EQ(rows.size(), whole_rows.size() - first);
    for (size_t i = 0; i < rows.size(); ++i) {
      const TimelineRow& w = whole_rows[first + i];
      const TimelineRow& r = rows[i];
      ASSERT_TRUE(r.refresh == w.refresh && r.time_us == w.time_us && r.scene == w.scene && r.order == w.order &&
                  r.row == w.row && r.tick == w.tick)
          << "refresh " << r.refresh;
    }
    EXPECT_EQ(Lines(by_name.hashes), HashesFrom(whole.hashes, first));
    const size_t tail = WAV_HEADER + FramesAt(RefreshStart(first)) * FRAME_BYTES;
    ASSERT_GT(whole.wav.size(), tail);
    ASSERT_GT(by_name.wav.size(), WAV_HEADER);
    EXPECT_EQ(by_name.wav.size() - WAV_HEADER, whole.wav.size() - tail);
    EXPECT_TRUE(by_name.wav.compare(WAV_HEADER, std::string::npos, whole.wav, tail, std::string::npos) == 0)
        << "the sound after the start is not the whole run's";
  }
}

TEST(ViewerStart, AStartTheShowDoesNotHaveIsRefusedBeforeAnythingRuns) {
  const ViewerShow show(false);
  struct Case {
    const char* where;
    const char* says;
  };
  for (const Case c : {Case{"rippel", "no such scene; the scenes are title object"}, Case{"256", "expected a scene"},
                       Case{"17:", "expected a scene"}, Case{"Ripple", "expected a scene"},
                       Case{"-1", "expected a scene"}, Case{"17:300", "expected a scene"},
                       Case{"end:0", "the options file has no launch line for the end part"}}) {
    const ProcessRun run = RunProcess({.argv = {show.File("tonvex"), "--start", c.where, "--wav", show.File("x.wav"), "SNX.PRM"}, .dir = show.path, .env = {}, .unset = {"KAV_START", "KAV_TIMELINE"}});
    EXPECT_EQ(run.exit_code, 1) << c.where;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.where << ": " << run.err;
    EXPECT_FALSE(fs::exists(show.File("x.wav"))) << c.where;
  }
  // A position the main part's song does not have: refused before anything
  // runs, saying what the song has, in every mode.
  for (const char* display : {"KAV_DISPLAY=none", "KAV_DISPLAY=capture"}) {
    const ProcessRun never =
        RunProcess({.argv = {show.File("tonvex"), "--start", "200", "--wav", show.File("x.wav"), "SNX.PRM"},
                    .dir = show.path, .env = {display}, .unset = {"KAV_START", "KAV_TIMELINE", "KAV_KEYS"}});
    EXPECT_EQ(never.exit_code, 1) << display;
    EXPECT_NE(never.err.find("--start 200: the main part's song has orders 0.."), std::string::npos) << never.err;
    EXPECT_FALSE(fs::exists(show.File("x.wav"))) << display;
  }
}

// The checksums of a file's pictures (as RGB) or sound samples, one line each.
std::vector<std::string> Decoded(const ShowFolder& show, const std::string& file, bool pictures) {
  std::vector<std::string> args = {"/usr/bin/ffmpeg", "-v", "error", "-i", show.File(file)};
  if (pictures) {
    args.insert(args.end(), {"-map", "0:v", "-pix_fmt", "rgb24", "-f", "framemd5", "-"});
  } else {
    args.insert(args.end(), {"-map", "0:a", "-f", "s16le", "-"});
  }
  const ProcessRun run = RunProcess({.argv = args, .dir = show.path});
  if (!pictures) {  // one line a sample frame
    std::vector<std::string> frames;
    for (size_t at = 0; at + FRAME_BYTES <= run.out.size(); at += FRAME_BYTES) frames.push_back(run.out.substr(at, FRAME_BYTES));
    return frames;
  }
  std::vector<std::string> hashes;
  for (const std::string& line : Lines(run.out)) {
    if (!line.starts_with("#")) hashes.push_back(line.substr(line.rfind(',') + 1));
  }
  return hashes;
}

std::string Chapters(const ShowFolder& show, const std::string& file) {
  return RunProcess({.argv = {"/usr/bin/ffprobe", "-v", "error", "-show_entries", "chapter_tags=title", "-of",
                              "csv=p=0", show.File(file)},
                     .dir = show.path})
      .out;
}

bool Slice(const std::vector<std::string>& whole, size_t at, const std::vector<std::string>& part) {
  return at + part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(RenderRange, AStretchOfTheShowIsFrameExactWithTheWholeRender) {
  ASSERT_TRUE(OnPath("ffmpeg")) << "ffmpeg is needed (tools/bootstrap.sh installs it)";
  const ViewerShow show(false);
  // At 60 frames a second the refreshes left out are the show's, wherever a
  // render starts; lossless, at the pictures' size, so frames compare exactly.
  const std::vector<std::string> exact = {"--size", "320x240", "--lossless", "--fps", "60"};
  struct Render {
    std::string file;
    std::vector<std::string> options;
  };
  const std::vector<Render> renders = {
      {"whole.mkv", {"--duration", "6"}},
      {"head.mkv", {"--end", "0:32"}},
      {"tail.mkv", {"--start", "0:32", "--duration", "1", "--poster", "tail.png", "--poster-at", "0:32"}},
      {"scenes.mp4", {"--start", "picture1", "--duration", "12", "--size", "320x240"}},
  };
  for (const Render& r : renders) {
    std::vector<std::string> argv = {show.File("tonvex"), "--render", show.File(r.file)};
    argv.insert(argv.end(), r.options.begin(), r.options.end());
    if (r.file.ends_with(".mkv")) argv.insert(argv.end(), exact.begin(), exact.end());
    argv.push_back("SNX.PRM");
    const ProcessRun run =
        RunProcess({.argv = argv, .dir = show.path, .unset = {"KAV_START", "KAV_TIMELINE", "KAV_KEYS", "KAV_DISPLAY"}});
    ASSERT_EQ(run.exit_code, 0) << r.file << "\n" << run.err;
    EXPECT_NE(run.err.find("tonvex: the video is in"), std::string::npos) << "a stretch is not the show:\n" << run.err;
  }
  const std::vector<std::string> whole = Decoded(show, "whole.mkv", true);
  const std::vector<std::string> head = Decoded(show, "head.mkv", true);
  const std::vector<std::string> tail = Decoded(show, "tail.mkv", true);
  ASSERT_EQ(whole.size(), 6u * 60) << "6 s of 60 frames";
  ASSERT_GT(head.size(), 60u);
  EXPECT_NEAR(static_cast<double>(tail.size()), 60, 1) << "1 s of 60 frames";
  EXPECT_TRUE(Slice(whole, 0, head)) << "the stretch to 0:32 is the whole render's beginning";
  EXPECT_TRUE(Slice(whole, head.size(), tail)) << "the stretch from 0:32 is the whole render's, frame for frame";
  // The sound: each stretch is the whole render's samples at the same place.
  const std::vector<std::string> whole_sound = Decoded(show, "whole.mkv", false);
  const std::vector<std::string> head_sound = Decoded(show, "head.mkv", false);
  const std::vector<std::string> tail_sound = Decoded(show, "tail.mkv", false);
  EXPECT_NEAR(static_cast<double>(head_sound.size()) / RATE, static_cast<double>(head.size()) / 60, 2.0 / 70)
      << "the sound ends with the pictures";
  EXPECT_TRUE(Slice(whole_sound, 0, head_sound));
  EXPECT_TRUE(Slice(whole_sound, head_sound.size(), tail_sound));
  // The poster is the picture of its refresh; one chapter per scene.
  const ProcessRun poster = RunProcess({.argv = {"/usr/bin/ffmpeg", "-v", "error", "-i", show.File("tail.png"),
                                                 "-pix_fmt", "rgb24", "-f", "framemd5", "-"},
                                        .dir = show.path});
  const std::vector<std::string> lines = Lines(poster.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(lines.back().rfind(',') + 1), tail.front());
  EXPECT_EQ(Chapters(show, "whole.mkv"), "title\n");
  EXPECT_EQ(Chapters(show, "scenes.mp4"), "picture1\nmembrane\n");
}


}  // namespace
