// What the player says of a part: the entry calls (--verbose), how far the
// position it reads strays from the sound (--verbose) and how often it met the
// player in lockstep (the speed bench).
#include <chrono>
#include <cstdio>

#include "platform/timebase.h"
#include "player/part_local.h"

// Prints the player's lines about a part to stderr. The entry-call lines read the record straight
// from the shared page, so they show it as it stands at the moment of printing. NoteSync instead
// gathers figures in the caller's SyncReport over many calls and prints only when another minute
// of sound has been heard.
void Report(const PartSetup& s, const std::string& what) {
  std::fprintf(stderr, "tonvex: launch line %d (%s with %s): %s\n", s.line->line_number,
               EscapedSetting(s.line->program).c_str(), EscapedSetting(s.line->module).c_str(), what.c_str());
}

void ReportEntryCall(const PartSetup& s, uint8_t* page) {
  std::fprintf(stderr, "tonvex: %s called the entry with 0 at order %u row %u, tick %d\n", s.line->program.c_str(),
               RecordByte(page, RECORD_SONG_ORDER).load(), RecordByte(page, RECORD_SONG_ROW).load(),
               TickCountOf(page).load());
}

// The part brings the record to its moment before each call.
void ReportEntryCalls(const PartSetup& s, uint8_t* page, uint32_t& reported) {
  // Several calls since the last look give a single line; the count moves on even without
  // --verbose.
  const uint32_t calls = Shared(SyncOf(page).entry_calls).load();
  if (calls != reported && s.verbose) ReportEntryCall(s, page);
  reported = calls;
}

void ReportLockstep(const PartSetup& s, const PartResult& r) {
  // Multiplies before dividing, so part seconds count: 1,500,000 us divided first would leave just
  // 1 s.
  const uint64_t refreshes = (r.end_us - s.start_us) * REFRESH_HZ / 1000000;
  std::fprintf(stderr, "tonvex: lockstep: %s: %u round trips over %llu refreshes\n", s.line->program.c_str(), r.handshakes,
               static_cast<unsigned long long>(refreshes));
}

void NoteSync(const PartSetup& s, const SoundClock& told, const SoundClock& now_told, int64_t now_us, SyncReport& r) {
  const uint32_t rate = s.format.rate_hz;
  // Both clocks are read for the same now_us, so the difference is their disagreement and not time
  // passing.
  const uint64_t read = HeardFrame(told, rate, now_us, 0);
  const uint64_t heard = HeardFrame(now_told, rate, now_us, 0);
  if (read < heard) {
    r.worst_behind = std::max(r.worst_behind, heard - read);
    r.behind_sum += heard - read;
  } else {
    r.worst_ahead = std::max(r.worst_ahead, read - heard);
  }
  ++r.clocks;
  // At 48000 Hz the first line waits for 1 * 60 * 48000 = 2,880,000 frames past the floor, the
  // second for twice that.
  if (heard - now_told.floor < r.next_minute * 60 * rate) return;
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
  const double ms_per_frame = 1000.0 / rate;
  // Clocks that ran ahead or level add nothing to the sum but count in the divisor.
  const double mean_behind = static_cast<double>(r.behind_sum) / static_cast<double>(r.clocks);
  std::fprintf(stderr,
               "tonvex: %s after %.3f s of sound: wall clock %.3f s, position given %.2f ms behind on average, "
               "at most %.2f ms behind, at most %.2f ms ahead\n",
               s.line->program.c_str(), static_cast<double>(heard - now_told.floor) / rate, wall_s,
               mean_behind * ms_per_frame, static_cast<double>(r.worst_behind) * ms_per_frame,
               static_cast<double>(r.worst_ahead) * ms_per_frame);
  // The strays start afresh each minute, while r.start stays, so sound and wall time are both
  // totals.
  r.worst_behind = r.worst_ahead = r.behind_sum = r.clocks = 0;
  ++r.next_minute;
}
