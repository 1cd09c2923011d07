// The real-time leg of a part run as a child: the output's sound drives ticks
// and position. The part brings the record to the sound clock the output's
// listener (Hear) sets whenever it moves on. The player's thread sleeps until
// the part asks something, pauses, switches its time base or ends (a part
// killed wakes it by SIGCHLD).
#include <algorithm>
#include <atomic>
#include <optional>

#include "player/audio.h"
#include "player/part_local.h"

namespace {

constexpr uint64_t REAL_IDLE_US = 1000000;  // the longest sleep (signals wake it before)
constexpr uint32_t PAUSED_POLL_MS = 100;    // how often a paused part is checked for exit

// The positions the music keeps, from a second before the sound heard: a
// switch out of real time looks up the position of the moment the part saw.
constexpr uint64_t KEPT_MARKS_S = 1;

// The positions of the sound from frame `from` up to `to`: the one at `from`
// (returned) and each change after it, into `changes` (at most `most`; `to`
// comes down to the first change left out): from the marks a lockstep leg
// left while its sound plays, then the music's own.
SongPosition PositionsFrom(const Leg& leg, SongPosition before, uint64_t from, uint64_t& to,
                           std::vector<PositionMark>& changes, size_t most, std::vector<FrameStart>& scratch) {
  SongPosition at = before;
  changes.clear();
  const auto take = [&](uint64_t frame, SongPosition p) {
    if (frame <= from) {
      at = p;
      return;
    }
    if (frame >= to) return;
    const SongPosition last = changes.empty() ? at : SongPosition{changes.back().order, changes.back().row};
    if (p == last) return;
    if (changes.size() == most) {
      to = frame;
      return;
    }
    changes.push_back({frame, p.order, p.row});
  };
  const uint64_t lead_end = leg.frame + leg.lead_frames;
  for (const PositionMark& m : leg.marks) {
    if (m.frame < lead_end) take(m.frame, {m.order, m.row});
  }
  const uint64_t music_from = std::max(from, lead_end);
  if (music_from < to) {
    take(music_from, MusicPositionsAfter(music_from, scratch));
    for (const FrameStart& f : scratch) take(f.frame, f.position);
  }
  return at;
}

// What the output's listener needs to tell the part where the sound stands.
struct Hearing {
  const PartSetup* s = nullptr;
  uint8_t* page = nullptr;
  const Leg* leg = nullptr;
  SongPosition before{};  // the record's position when the leg began
  SoundClock told{};      // the sound clock last told the part
  SyncReport report;
  std::vector<PositionMark> changes;
  std::vector<FrameStart> scratch;
};

// The output tells where its sound stands (on its thread, or on the player's
// while it does not run): the control byte goes to the music before it mixes
// on, and the part gets the sound clock with the positions up to the sound
// mixed, by which it brings the record to the sound whenever it reads it.
void Hear(void* context, const AudioClock& clock) {
  Hearing& h = *static_cast<Hearing*>(context);
  const PartSetup& s = *h.s;
  const Leg& leg = *h.leg;
  const uint32_t rate = s.format.rate_hz;
  MusicSetRepeat(Repeats(h.page));
  SoundClock told;
  told.stands = clock.stands ? 1 : 0;
  told.at_us = clock.at_us;
  told.frame = static_cast<int64_t>(leg.frame) + clock.frame;
  told.mixed = leg.frame + clock.mixed;
  told.floor = leg.frame;
  told.floor_us = leg.us;
  const int64_t now_us = MonotonicMicros();
  told.from = HeardFrame(told, rate, now_us, h.told.from);
  const SongPosition at = PositionsFrom(leg, h.before, told.from, told.mixed, h.changes, MARK_RING, h.scratch);
  told.order = at.order;
  told.row = at.row;
  if (s.verbose && told.stands == 0 && h.told.stands == 0) NoteSync(s, h.told, told, now_us, h.report);
  WriteSoundClock(SyncOf(h.page), told, h.changes);
  h.told = told;
  if (told.from > KEPT_MARKS_S * rate) MusicPositionAt(told.from - KEPT_MARKS_S * rate);
}

// The sound starts from the leg's first frame, with what a lockstep leg mixed
// ahead of it first; a start-over that lockstep held is decided now.
void StartSound(uint8_t* page, Leg& leg, Hearing& hearing) {
  PlayerSync& sync = SyncOf(page);
  if (MusicWrapHeld()) {
    MusicSetRepeat(Repeats(page));
    MusicResolveWrap();
  }
  MusicHoldWraps(false);
  // The part went over to real time before lockstep began: it starts here.
  if (Switched(sync)) AnswerSwitch(sync, PlayerMode::RealTime, WakePart);
  MusicSetRepeat(Repeats(page));
  AudioPlay(std::move(leg.lead_in), Hear, &hearing);
  leg.lead_in.clear();
}

// A part asking in virtual time, attached late, is answered at once; the
// request seen is returned.
uint32_t AnswerAtOnce(PlayerSync& sync) {
  const uint32_t seq = Shared(sync.request_seq).load(std::memory_order_acquire);
  if (seq != Shared(sync.answer_seq).load()) {
    Shared(sync.answer_seq).store(seq, std::memory_order_release);
    FutexWake(sync.answer_seq);
  }
  return seq;
}

// The leg's end, if the part has said its last moment, ended or switched.
std::optional<LegEnd> EndSeen(PlayerSync& sync, Child& child) {
  if (Shared(sync.leaving).load() != 0) return AwaitExit(child) ? LegEnd::Exited : LegEnd::Stopped;
  if (Reap(child)) return LegEnd::Exited;
  if (Switched(sync)) return LegEnd::Switched;
  return std::nullopt;
}

// One look of the player's thread, then its sleep until something changes.
std::optional<LegEnd> Look(const PartSetup& s, uint8_t* page, Child& child, uint32_t& entry_calls) {
  PlayerSync& sync = SyncOf(page);
  // Read before the looks below: a signal after them changes it, so the sleep does not begin.
  const uint32_t wake = Shared(sync.wake_seq).load();
  ReportEntryCalls(s, page, entry_calls);
  if (Shared(sync.paused).load(std::memory_order_acquire) != 0) {
    // The part's window is paused: the sound stands still until it goes on.
    AudioHold(true);
    FutexWait(sync.paused, 1, PAUSED_POLL_MS);
    return Reap(child) ? std::optional(LegEnd::Exited) : std::nullopt;
  }
  AudioHold(false);
  const uint32_t seq = AnswerAtOnce(sync);
  if (const std::optional<LegEnd> end = EndSeen(sync, child)) return end;
  Shared(sync.player_waiting).store(1);
  if (Shared(sync.request_seq).load() == seq && Shared(sync.leaving).load() == 0 && !Switched(sync) &&
      Shared(sync.paused).load() == 0 && StopSignal() == 0) {
    FutexWaitMicros(sync.wake_seq, wake, REAL_IDLE_US);
  }
  Shared(sync.player_waiting).store(0);
  return std::nullopt;
}

// Lockstep goes on from the part's clock at the switch and the frame its
// record had come to then, with the ticks due there and the positions of the
// sound mixed past it (handed to the device, not heard again).
void IntoLockstep(const PartSetup& s, PlayerSync& sync, Hearing& hearing, Leg& leg) {
  const uint64_t rendered = MusicRendered();
  const uint64_t frame = std::clamp<uint64_t>(Shared(sync.switch_frame).load(), leg.frame, rendered);
  uint64_t to = rendered;
  std::vector<PositionMark> changes;
  const SongPosition at = PositionsFrom(leg, hearing.before, frame, to, changes, SIZE_MAX, hearing.scratch);
  leg.marks.assign(1, PositionMark{frame, at.order, at.row});
  leg.marks.insert(leg.marks.end(), changes.begin(), changes.end());
  leg.us = Shared(sync.switch_us).load();
  leg.frame = frame;
  leg.ticks = TicksAt(frame, s.format.rate_hz);
  leg.lead_frames = rendered - frame;
}

}  // namespace

LegEnd RunRealTime(const PartSetup& s, uint8_t* page, Child& child, Leg& leg) {
  PlayerSync& sync = SyncOf(page);
  Hearing hearing;
  hearing.s = &s;
  hearing.page = page;
  hearing.leg = &leg;
  hearing.before = RecordPosition(page);
  hearing.told = StandingAtLeg(leg, hearing.before);
  WriteSoundClock(sync, hearing.told, {});
  uint32_t entry_calls = leg.entry_calls;
  StartSound(page, leg, hearing);
  WakeOnChildEnd(&sync.wake_seq);
  LegEnd end = LegEnd::Stopped;
  while (StopSignal() == 0) {
    if (const std::optional<LegEnd> seen = Look(s, page, child, entry_calls)) {
      end = *seen;
      break;
    }
  }
  WakeOnChildEnd(nullptr);
  const uint64_t heard = AudioHeardFrames();
  AudioPause();
  ReportEntryCalls(s, page, entry_calls);
  leg.entry_calls = entry_calls;
  if (end == LegEnd::Switched) {
    IntoLockstep(s, sync, hearing, leg);
  } else {
    leg.us += heard * 1000000u / s.format.rate_hz;
  }
  return end;
}
