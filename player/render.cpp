#include "player/render.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

struct Render {
  std::string output;
  std::string dir;
  pid_t encoder = -1;
  int video_fd = -1;
  WavFile wav{};
};

Render render;

std::string VideoPath() { return render.dir + "/video.mkv"; }
std::string AudioPath() { return render.dir + "/audio.wav"; }

// Runs ffmpeg with `args`, standard input from `input_fd` (or /dev/null).
pid_t StartFfmpeg(std::vector<std::string> args, int input_fd) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"});
  if (input_fd >= 0) args.erase(args.begin() + 2);  // the encoder reads its frames from stdin
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = input_fd >= 0 ? input_fd : open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    execvp("ffmpeg", argv.data());
    _exit(127);
  }
  return pid;
}

bool Finished(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RemoveTemporaries() {
  if (render.dir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(render.dir, ignored);
  render.dir.clear();
}

}  // namespace

bool RenderBegin(const std::string& output, const MusicFormat& format, std::string& error) {
  render = {};
  render.output = output;
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "kav-render-XXXXXX").string();
  if (ec || mkdtemp(pattern.data()) == nullptr) {
    error = "cannot create a temporary directory";
    return false;
  }
  render.dir = pattern;
  if (!WavCreate(render.wav, AudioPath(), format.rate_hz, format.channels)) {
    error = "cannot write " + AudioPath();
    RemoveTemporaries();
    return false;
  }
  std::array<int, 2> pipe_fds{};
  if (pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
    error = std::string("cannot create the video pipe: ") + std::strerror(errno);
    WavClose(render.wav);
    RemoveTemporaries();
    return false;
  }
  render.encoder = StartFfmpeg({"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", RENDER_SIZE, "-framerate",
                                std::to_string(RENDER_FPS), "-i", "pipe:0", "-c:v", "libx264", "-preset", "veryfast",
                                "-crf", "18", "-pix_fmt", "yuv420p", VideoPath()},
                               pipe_fds[0]);
  close(pipe_fds[0]);
  render.video_fd = pipe_fds[1];
  if (render.encoder < 0) {
    error = "cannot start ffmpeg";
    RenderAbort();
    return false;
  }
  return true;
}

int RenderVideoFd() { return render.video_fd; }
WavFile* RenderWav() { return &render.wav; }

bool RenderFinish(std::string& error) {
  close(render.video_fd);
  render.video_fd = -1;
  const bool audio_ok = WavClose(render.wav);
  const bool video_ok = Finished(render.encoder);
  render.encoder = -1;
  bool ok = false;
  if (!audio_ok) {
    error = "cannot write the sound track " + AudioPath();
  } else if (!video_ok) {
    error = "ffmpeg could not encode the parts' pictures (did any part capture a frame?)";
  } else if (!Finished(StartFfmpeg({"-i", VideoPath(), "-i", AudioPath(), "-map", "0:v", "-map", "1:a", "-c:v", "copy",
                                    "-c:a", "aac", "-b:a", "192k", render.output},
                                   -1))) {
    error = "ffmpeg could not write " + render.output;
  } else {
    ok = true;
  }
  RemoveTemporaries();
  return ok;
}

void RenderAbort() {
  if (render.video_fd >= 0) close(render.video_fd);
  render.video_fd = -1;
  if (render.wav.file != nullptr) WavClose(render.wav);
  if (render.encoder > 0) {
    kill(render.encoder, SIGTERM);
    waitpid(render.encoder, nullptr, 0);
  }
  render.encoder = -1;
  RemoveTemporaries();
}
