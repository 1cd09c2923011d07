// kav_timeline [show folder]: prints the show's schedule against KAV.003 and checks every fit.
// kav_timeline --render <module> <start s> <seconds> <out.raw>: 16-bit stereo 44.1 kHz sound
// of a stretch, with its levels, for listening and for sox.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/timeline/timeline.h"

namespace {

using namespace kav::timeline;

int Render(const std::string& module, double start_s, double seconds, const std::string& out_path) {
    const std::vector<int16_t> pcm = RenderStretch(ReadFile(module), start_s, seconds);
    if (pcm.empty()) {
        std::fprintf(stderr, "kav_timeline: cannot play %s\n", module.c_str());
        return 1;
    }
    std::FILE* f = std::fopen(out_path.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(pcm.data(), sizeof(int16_t), pcm.size(), f);
    std::fclose(f);
    const Levels l = MeasureLevels(pcm);
    std::printf("peak %.3f, rms %.1f dB, %d clipped samples\n", l.peak, l.rms_db, l.clipped);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--render") {
        return Render(argv[2], std::atof(argv[3]), std::atof(argv[4]), argv[5]);
    }
    const std::string dir = argc > 1 ? argv[1] : ".";
    const std::string path = dir + "/KAV.003";
    SongClock clock;
    if (!MeasureSong(ReadFile(path), clock)) {
        std::fprintf(stderr, "kav_timeline: cannot load %s\n", path.c_str());
        return 1;
    }
    const Schedule schedule = BuildSchedule(clock);
    std::fputs(FormatSchedule("Show schedule for " + path, clock, schedule).c_str(), stdout);
    return schedule.AllOk() ? 0 : 1;
}
