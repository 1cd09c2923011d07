// What each render option promises, as ffprobe and ffmpeg see the file; and
// the render's failures: no file that looks finished, no raw ffmpeg output,
// no temporaries left, a stop at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/player/render_fixture.h"
#include "tests/support/files.h"

namespace {

using namespace render_fixture;

// "key=value" lines of ffprobe for stream `stream` (or the format's tags).
std::string ProbeText(const std::string& dir, const std::string& file, const char* stream, const char* entries) {
  std::vector<std::string> args = {"/usr/bin/ffprobe", "-v", "error"};
  if (stream[0] != '\0') args.insert(args.end(), {"-select_streams", stream});
  args.insert(args.end(), {"-show_entries", entries, "-of", "default=nw=1", dir + "/" + file});
  return RunProcess({.argv = args, .dir = dir}).out;
}

// The checksums of a file's decoded pictures (as RGB) or sound.
std::string DecodedMd5(const std::string& dir, const std::string& file, const char* map, const char* format) {
  std::vector<std::string> args = {"/usr/bin/ffmpeg", "-v", "error", "-i", dir + "/" + file, "-map", map};
  if (std::string_view(map) == "0:v") args.insert(args.end(), {"-pix_fmt", "rgb24"});
  args.insert(args.end(), {"-f", format, "-"});
  return RunProcess({.argv = args, .dir = dir}).out;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  return names;
}

TEST_F(RenderTest, EachOptionIsWhatTheFileHolds) {
  ASSERT_TRUE(OnPath("ffprobe")) << "ffprobe is needed (tools/bootstrap.sh installs it)";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> video;  // lines ffprobe gives for the video stream
    std::vector<std::string> audio;
  };
  const std::string tv = "color_range=tv\ncolor_space=smpte170m\ncolor_transfer=iec61966-2-1\ncolor_primaries=bt709";
  const std::string pc = "color_range=pc\ncolor_space=gbr\ncolor_transfer=iec61966-2-1\ncolor_primaries=bt709";
  const std::vector<Case> cases = {
      {{"--render", "a.mp4"}, {"codec_name=h264", "width=960", "height=720", "pix_fmt=yuv420p", tv}, {"codec_name=aac", "sample_rate=22050"}},
      {{"--render", "b.mp4", "--size", "1080p"}, {"width=1920", "height=1080"}, {}},
      {{"--render", "c.mkv", "--size", "4k", "--stretch"}, {"width=3840", "height=2160"}, {}},
      {{"--render", "d.mp4", "--size", "320x240", "--chroma", "444", "--crf", "30", "--preset", "fast"},
       {"codec_name=h264", "pix_fmt=yuv444p", tv}, {}},
      {{"--render", "e.mp4", "--size", "320x240", "--codec", "h265"}, {"codec_name=hevc", "codec_tag_string=hvc1", "pix_fmt=yuv420p", tv}, {}},
      {{"--render", "f.mkv", "--size", "320x240", "--codec", "av1", "--preset", "12"}, {"codec_name=av1", "pix_fmt=yuv420p"}, {}},
      {{"--render", "g.mp4", "--size", "320x240", "--lossless"}, {"codec_name=h264", "pix_fmt=gbrp", pc}, {"codec_name=alac"}},
      {{"--render", "h.mkv", "--size", "320x240", "--lossless"}, {"codec_name=ffv1", "pix_fmt=bgr0", pc}, {"codec_name=flac"}},
      {{"--render", "i.mp4", "--size", "320x240", "--audio-rate", "48000"}, {}, {"sample_rate=48000"}},
  };
  const char* video_entries = "stream=codec_name,codec_tag_string,width,height,pix_fmt,color_range,color_space,color_transfer,color_primaries";
  for (const Case& c : cases) {
    const ProcessRun run = Render(c.args);
    ASSERT_EQ(run.exit_code, 0) << c.args[1] << "\n" << run.err;
    const std::string video = ProbeText(dir, c.args[1], "v:0", video_entries);
    const std::string audio = ProbeText(dir, c.args[1], "a:0", "stream=codec_name,sample_rate");
    for (const std::string& line : c.video) EXPECT_NE(video.find(line + "\n"), std::string::npos) << c.args[1] << ": " << line << "\n" << video;
    for (const std::string& line : c.audio) EXPECT_NE(audio.find(line + "\n"), std::string::npos) << c.args[1] << ": " << line << "\n" << audio;
    // The summary names the sound's rate; the file carries the show's title.
    const std::string rate = c.args.back() == "48000" ? "48000" : "22050";
    EXPECT_NE(run.err.find("sound " + rate + " Hz stereo"), std::string::npos) << run.err;
    EXPECT_NE(ProbeText(dir, c.args[1], "", "format_tags=title").find("TAG:title=KAV"), std::string::npos) << c.args[1];
  }
}

// The quality options as the encoder took them: x264 writes its settings
// into the stream.
TEST_F(RenderTest, QualityAndPresetAreTheEncodersSettings) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> settings;  // in x264's "options:" text
  };
  const std::vector<Case> cases = {
      {{}, {"crf=18.0", "me=dia", "subme=2"}},                       // veryfast, a cheaper motion search
      {{"--crf", "30"}, {"crf=30.0", "me=dia"}},
      {{"--preset", "slow"}, {"crf=18.0", "me=hex", "subme=8"}},  // the preset's own search
      {{"--chroma", "444", "--crf", "0"}, {"rc=cqp"}},  // CRF 0 is lossless: x264 goes to qp 0
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--render", "q.mp4", "--size", "320x240"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessRun run = Render(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string file = ReadFile(dir + "/q.mp4");
    const size_t at = file.find("x264 - core");
    ASSERT_NE(at, std::string::npos);
    const std::string settings = file.substr(at, file.find('\0', at) - at);
    for (const std::string& setting : c.settings) EXPECT_NE(settings.find(" " + setting + " "), std::string::npos) << setting << "\n" << settings;
  }
}

TEST_F(RenderTest, LosslessIsLosslessInBothContainers) {
  ASSERT_TRUE(OnPath("ffmpeg")) << "ffmpeg is needed (tools/bootstrap.sh installs it)";
  // At the pictures' own size the scaler copies, so both files hold the very
  // pixels and samples the parts gave: FFV1 and FLAC are the reference.
  for (const char* file : {"x.mkv", "x.mp4"}) {
    const ProcessRun run = Render({"--render", file, "--size", "320x200", "--lossless"});
    ASSERT_EQ(run.exit_code, 0) << file << "\n" << run.err;
  }
  const std::string pictures = DecodedMd5(dir, "x.mkv", "0:v", "framemd5");
  ASSERT_NE(pictures, "");
  auto hashes = [](const std::string& text) {  // the frames' checksums without the header and timestamps
    std::string out;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (!line.starts_with("#")) out += line.substr(line.rfind(',') + 1) + "\n";
      at = end + 1;
    }
    return out;
  };
  EXPECT_EQ(hashes(DecodedMd5(dir, "x.mp4", "0:v", "framemd5")), hashes(pictures));
  EXPECT_EQ(DecodedMd5(dir, "x.mp4", "0:a", "md5"), DecodedMd5(dir, "x.mkv", "0:a", "md5"));
}

TEST_F(RenderTest, AWiderFrameKeepsThePictureInAFourByThreeBox) {
  ASSERT_TRUE(OnPath("ffmpeg")) << "ffmpeg is needed (tools/bootstrap.sh installs it)";
  // 640x360 (16:9): the picture fills 480x360 in the middle, black bars of 80.
  ASSERT_EQ(Render({"--render", "w.mkv", "--size", "640x360", "--lossless"}).exit_code, 0);
  ASSERT_EQ(Render({"--render", "s.mkv", "--size", "640x360", "--lossless", "--stretch"}).exit_code, 0);
  auto brightest = [&](const std::string& file, int x, int width) {  // of a band of columns over the video
    const ProcessRun run = RunProcess({.argv = {"/usr/bin/ffmpeg", "-v", "error", "-i", file, "-vf",
                                                "crop=" + std::to_string(width) + ":360:" + std::to_string(x) + ":0,format=gray",
                                                "-f", "rawvideo", "-"},
                                       .dir = dir});
    int high = run.out.empty() ? -1 : 0;
    for (const char c : run.out) high = std::max(high, static_cast<int>(static_cast<uint8_t>(c)));
    return high;
  };
  EXPECT_EQ(brightest("w.mkv", 0, 80), 0) << "the left bar is black";
  EXPECT_EQ(brightest("w.mkv", 560, 80), 0) << "the right bar is black";
  EXPECT_GT(brightest("w.mkv", 80, 480), 0) << "the picture is in the middle";
  EXPECT_GT(brightest("s.mkv", 0, 80), 0) << "stretched, the picture fills the frame";
}

TEST_F(RenderTest, APosterIsOneRefreshAtTheVideosSize) {
  ASSERT_TRUE(OnPath("ffprobe")) << "ffprobe is needed (tools/bootstrap.sh installs it)";
  const ProcessRun run = Render({"--render", "p.mp4", "--size", "1080p", "--poster", "p.png"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("its poster is in p.png"), std::string::npos) << run.err;
  const std::string info = ProbeText(dir, "p.png", "v:0", "stream=codec_name,width,height");
  EXPECT_EQ(info, "codec_name=png\nwidth=1920\nheight=1080\n");
}

TEST_F(RenderTest, AShowThatDoesNotRunThroughMakesNoVideo) {
  struct Case {
    std::vector<std::string> env;
    int exit_code;
  };
  // The main or the end part kills itself.
  const std::vector<Case> cases = {{{"KAV_PLAYERTEST_KILL=PARTB"}, 12}, {{"KAV_PLAYERTEST_KILL=PARTA"}, 11}};
  for (const Case& c : cases) {
    const ProcessRun run = Render({"--render", "x.mp4"}, PART_MS, c.env);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find("no video was made"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("the show is in"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("tonvex: rendered"), std::string::npos) << run.err;
    for (const std::string& name : FilesIn(dir)) EXPECT_EQ(name.find("x.mp4"), std::string::npos) << name;
  }
}

TEST_F(RenderTest, AModuleCutShortIsReportedAndARenderRefusesIt) {
  std::vector<uint8_t> module = MakeTestModule(SONG);
  module.resize(module.size() - 100);
  WriteFile(dir + "/MODA", module);
  const ProcessRun refused = Render({"--render", "x.mp4"});
  EXPECT_EQ(refused.exit_code, 3) << refused.err;
  EXPECT_NE(refused.err.find("module MODA is cut short: the file ends at byte " + std::to_string(module.size())),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.out.find("found the player"), std::string::npos) << "a part ran";
  EXPECT_FALSE(Exists("x.mp4"));
  const ProcessRun asked = Render({"--render", "x.mp4", "--accept-short-modules"});
  EXPECT_EQ(asked.exit_code, 0) << asked.err;
  EXPECT_TRUE(Exists("x.mp4"));
  const ProcessRun played = Render({"--wav", "x.wav"});
  EXPECT_EQ(played.exit_code, 0) << played.err;
  EXPECT_NE(played.err.find("module MODA is cut short"), std::string::npos) << "playing says so too:\n" << played.err;
}

TEST_F(RenderTest, TheRunBeforeTheRenderLeavesTheUsersFilesAlone) {
  // The parts' marks file gets the render's own run, as a run to a WAV file
  // gives it, not the unseen run before it as well.
  ASSERT_EQ(Render({"--wav", "x.wav"}, PART_MS, {"KAV_TIMELINE_MARKS=" + dir + "/wav.csv"}).exit_code, 0);
  ASSERT_EQ(Render({"--render", "x.mp4"}, PART_MS, {"KAV_TIMELINE_MARKS=" + dir + "/render.csv"}).exit_code, 0);
  const std::string wav = ReadFile(dir + "/wav.csv");
  ASSERT_FALSE(wav.empty());
  EXPECT_EQ(ReadFile(dir + "/render.csv"), wav);
}

class RenderFailureTest : public RenderTest {
 protected:
  // An ffmpeg that does what `join` says when it is asked to join the
  // segments, and is the real one otherwise.
  void FakeJoin(const std::string& join) {
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::create_directories(dir + "/tmp");
    const std::string script = "#!/bin/sh\ncase \" $* \" in *\" concat \"*) for last; do :; done; " + join +
                               " ;; esac\nexec /usr/bin/ffmpeg \"$@\"\n";
    WriteFile(dir + "/bin/ffmpeg", script);
    std::filesystem::permissions(dir + "/bin/ffmpeg", std::filesystem::perms::owner_all);
  }
  ProcessRun RenderWithFake() {
    return Render({"--render", "x.mp4"}, PART_MS, {"PATH=" + dir + "/bin:/usr/bin:/bin", "TMPDIR=" + dir + "/tmp"});
  }
  void ExpectNothingLeft() {
    for (const std::string& name : FilesIn(dir)) EXPECT_EQ(name.find("x.mp4"), std::string::npos) << name;
    for (const std::string& name : FilesIn(dir + "/tmp")) EXPECT_FALSE(name.starts_with("kav-render-") && !name.starts_with("kav-render-log-")) << name;
  }
};

TEST_F(RenderFailureTest, AFailedWriteLeavesNoFileAndOneLineNamingTheLog) {
  ASSERT_TRUE(OnPath("ffmpeg")) << "ffmpeg is needed (tools/bootstrap.sh installs it)";
  // The join writes part of the file, then the disk is full.
  FakeJoin("head -c 100000 /dev/zero > \"$last\"; echo 'x.mp4: No space left on device' >&2; exit 1");
  const ProcessRun run = RenderWithFake();
  EXPECT_EQ(run.exit_code, 3) << run.err;
  const std::string expected = "tonvex: render: ffmpeg could not write x.mp4 (ffmpeg's messages are in " + dir + "/tmp/kav-render-log-";
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("No space left"), std::string::npos) << "raw ffmpeg output:\n" << run.err;
  std::string log;
  for (const std::string& name : FilesIn(dir + "/tmp")) {
    if (name.starts_with("kav-render-log-")) log = ReadFile(dir + "/tmp/" + name);
  }
  EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
  ExpectNothingLeft();
}

TEST_F(RenderFailureTest, AStopSignalDuringTheJoinStopsAtOnce) {
  ASSERT_TRUE(OnPath("ffmpeg")) << "ffmpeg is needed (tools/bootstrap.sh installs it)";
  // The join has begun writing when the player gets SIGINT; it would take a
  // minute more, and a player that waited for it would report its failure.
  FakeJoin("head -c 100000 /dev/zero > \"$last\"; kill -INT $PPID; exec sleep 60");
  const ProcessRun run = RenderWithFake();
  EXPECT_EQ(run.exit_code, 130) << run.err;
  EXPECT_EQ(run.err.find("tonvex: rendered"), std::string::npos) << run.err;
  ExpectNothingLeft();
}

TEST_F(RenderFailureTest, TheTemporariesOfRendersThatAreGoneAreRemoved) {
  FakeJoin(":");
  // A render killed with SIGKILL left its folder and its unheld lock; a
  // running one holds its lock; a folder with no lock is no render's.
  for (const char* name : {"kav-render-dead01", "kav-render-live01", "kav-render-other"}) {
    std::filesystem::create_directories(dir + "/tmp/" + name);
    WriteFile(dir + "/tmp/" + name + "/segment-00000.mp4", "\1\2\3");
  }
  WriteFile(dir + "/tmp/kav-render-dead01/lock", "");
  WriteFile(dir + "/tmp/kav-render-live01/lock", "");
  const int held = open((dir + "/tmp/kav-render-live01/lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const ProcessRun run = RenderWithFake();
  close(held);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> left = FilesIn(dir + "/tmp");
  EXPECT_EQ(std::count(left.begin(), left.end(), "kav-render-dead01"), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), "kav-render-live01"), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), "kav-render-other"), 1);
  EXPECT_EQ(left.size(), 2u) << "the render's own folder is gone too";
}

}  // namespace
