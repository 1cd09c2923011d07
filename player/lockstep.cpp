#include "player/lockstep.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr size_t MIX_BLOCK_FRAMES = 4096;
constexpr uint64_t LEAD_US = 2000000;  // how far the player mixes ahead of the part

PlayerSync& SyncIn(Lockstep& l) { return SyncOf(l.page); }

uint64_t ClockFrame(const Lockstep& l, uint64_t us) {
  return FramesAt(std::max(us, l.setup.start_us), l.setup.format.rate_hz) - l.first_frame;
}

void AddMark(Lockstep& l, uint64_t frame, SongPosition position) {
  PlayerSync& sync = SyncIn(l);
  const uint32_t tail = Shared(sync.mark_tail).load(std::memory_order_relaxed);
  sync.marks[tail % MARK_RING] = {frame, position.order, position.row};
  Shared(sync.mark_tail).store(tail + 1, std::memory_order_release);
  l.marked = position;
}

bool RingFull(Lockstep& l) {
  PlayerSync& sync = SyncIn(l);
  return Shared(sync.mark_tail).load(std::memory_order_relaxed) - Shared(sync.mark_head).load(std::memory_order_acquire) >=
         MARK_RING;
}

// A mark of the sound mixed in real time: into the ring behind those waiting.
void Carry(Lockstep& l, const PositionMark& mark) {
  l.carried.push_back(mark);
  l.marked = {mark.order, mark.row};
}

// Moves waiting marks into the ring as far as it has room; true if any moved.
bool MoveCarried(Lockstep& l) {
  size_t moved = 0;
  while (moved < l.carried.size() && !RingFull(l)) {
    const PositionMark& mark = l.carried[moved++];
    AddMark(l, mark.frame, {mark.order, mark.row});
  }
  l.carried.erase(l.carried.begin(), l.carried.begin() + static_cast<std::ptrdiff_t>(moved));
  return moved != 0;
}

// What the part may now rely on: every position change up to `covered`.
void PublishProgress(Lockstep& l) {
  PlayerSync& sync = SyncIn(l);
  const uint64_t rendered = MusicRendered();
  const uint64_t frame_end = MusicFrameEnd();
  uint64_t covered = frame_end == UINT64_MAX ? UINT64_MAX : rendered;
  if (MusicWrapHeld()) {
    covered = rendered - 1;  // the frame at `rendered` waits for the control byte
    Shared(sync.decide_us).store(MomentOfFrame(l.first_frame + rendered, l.setup.format.rate_hz));
  } else {
    Shared(sync.decide_us).store(NEVER_US);
  }
  if (!l.carried.empty()) covered = std::min(covered, l.carried.front().frame - 1);
  Shared(sync.covered).store(covered, std::memory_order_release);
  Shared(sync.progress_seq).fetch_add(1, std::memory_order_release);
  if (Shared(sync.part_waiting).load() != 0) l.setup.hooks.wake(sync.progress_seq);
}

// A mark for the libxmp frame begun where the mixing stands, if its position is new.
void MarkPosition(Lockstep& l) {
  const uint64_t rendered = MusicRendered();
  const SongPosition position = MusicPositionAt(rendered);
  if (!(position == l.marked)) AddMark(l, rendered, position);
}

// Mixes one libxmp frame (or a block of silence after the song) and marks a
// new position; false when there is nothing to mix before the part moves on.
bool MixStep(Lockstep& l, uint64_t until) {
  const uint64_t rendered = MusicRendered();
  if (MusicWrapHeld() || rendered >= until || RingFull(l) || !l.carried.empty()) return false;
  const uint64_t frame_end = MusicFrameEnd();
  const uint64_t frames = std::min<uint64_t>(frame_end == UINT64_MAX ? MIX_BLOCK_FRAMES : frame_end - rendered, until - rendered);
  const size_t at = l.ahead.size();
  l.ahead.resize(at + frames * l.channels);
  const std::span<int16_t> out(l.ahead.data() + at, frames * l.channels);
  MusicRender(out);  // no frames at first: begins the song's first frame
  if (l.setup.silence) std::fill(out.begin(), out.end(), int16_t{0});
  MarkPosition(l);
  return true;
}

// The frames of the sound from frame `written` that belong to the output: a
// part with a start inside the show says where its output began; nothing
// before that is written. (It says so at the refresh it begins with, before its
// clock moves past it, so no frame after the start is handed on unseen.)
std::span<const int16_t> OutputPart(const Lockstep& l, std::span<const int16_t> sound) {
  if (!l.setup.held_output) return sound;
  PlayerSync& sync = SyncOf(l.page);
  if (Shared(sync.output_started).load(std::memory_order_acquire) == 0) return {};
  const uint64_t begin = FramesAt(Shared(sync.output_us).load(), l.setup.format.rate_hz) - l.first_frame;
  if (begin <= l.written) return sound;
  const uint64_t skip = std::min<uint64_t>(begin - l.written, sound.size() / l.channels);
  return sound.subspan(static_cast<size_t>(skip) * l.channels);
}

// Hands the output the sound up to the part's clock.
void WriteUpTo(Lockstep& l, uint64_t frame) {
  const uint64_t rendered = MusicRendered();
  const uint64_t upto = std::min(frame, rendered);
  if (upto <= l.written) return;
  const size_t samples = static_cast<size_t>(upto - l.written) * l.channels;
  const std::span<const int16_t> sound(l.ahead.data() + l.ahead_at, samples);
  if (l.setup.hooks.sound != nullptr) l.setup.hooks.sound(l.setup.hooks.context, OutputPart(l, sound));
  l.ahead_at += samples;
  if (l.ahead_at * 2 >= l.ahead.size()) {
    l.ahead.erase(l.ahead.begin(), l.ahead.begin() + static_cast<std::ptrdiff_t>(l.ahead_at));
    l.ahead_at = 0;
  }
  l.written = upto;
}

// The control byte decides a held start-over once the part's clock is there.
void Decide(Lockstep& l) {
  if (!MusicWrapHeld() || ClockFrame(l, l.clock_us) < MusicRendered()) return;
  MusicSetRepeat(Repeats(l.page));
  MusicResolveWrap();
  MarkPosition(l);
  PublishProgress(l);
}

void Answer(Lockstep& l, uint32_t seq) {
  PlayerSync& sync = SyncIn(l);
  l.clock_us = std::max(l.clock_us, Shared(sync.request_us).load());
  Decide(l);
  const uint32_t calls = Shared(sync.entry_calls).load();
  // The part brought the record to its clock before it asked.
  if (calls != l.entry_calls && l.setup.hooks.entry_call != nullptr) l.setup.hooks.entry_call(l.setup.hooks.context, calls);
  l.entry_calls = calls;
  Shared(sync.answer_seq).store(seq, std::memory_order_release);
  l.setup.hooks.wake(sync.answer_seq);
}

// Going into lockstep after a real-time leg: the frame numbering goes on from
// the frame the part's record had come to, the ticks from those added, the
// marks from the position there, through the sound mixed in real time.
void ResumeLockstep(Lockstep& l, const Leg& leg) {
  PlayerSync& sync = SyncIn(l);
  Shared(sync.first_frame).store(l.first_frame);
  Shared(sync.ticks_base).store(leg.ticks);
  Shared(sync.mark_head).store(Shared(sync.mark_tail).load());
  l.marked = {UINT8_MAX, UINT8_MAX};  // the position at the switch is marked anew
  for (const PositionMark& mark : leg.marks) Carry(l, mark);
  const uint64_t rendered = MusicRendered();
  const SongPosition position = MusicPositionAt(rendered);
  if (!(position == l.marked)) Carry(l, {rendered, position.order, position.row});
  MoveCarried(l);
  Shared(sync.mode).store(static_cast<uint32_t>(PlayerMode::Lockstep));
}

}  // namespace

SoundClock StandingAtLeg(const Leg& leg, SongPosition at) {
  return {.stands = 1, .frame = static_cast<int64_t>(leg.frame), .mixed = leg.frame, .from = leg.frame,
          .floor = leg.frame, .floor_us = leg.us, .order = at.order, .row = at.row};
}

void AnswerSwitch(PlayerSync& sync, PlayerMode mode, void (*wake)(uint32_t& word)) {
  Shared(sync.mode).store(static_cast<uint32_t>(mode));
  Shared(sync.switches_answered).store(Shared(sync.time_switches).load(), std::memory_order_release);
  Shared(sync.progress_seq).fetch_add(1, std::memory_order_release);
  wake(sync.progress_seq);
}

void LockstepBegin(Lockstep& l, const LockstepSetup& setup, uint8_t* page, const Leg& leg) {
  l = Lockstep{};
  l.setup = setup;
  l.page = page;
  l.channels = static_cast<size_t>(setup.format.channels);
  // Frame `leg.frame` at the part's moment `leg.us`; should the music have run
  // ahead of that moment (the device's buffer after a real-time leg), the
  // record waits at the switch until the part's clock catches up.
  const uint64_t at_leg = FramesAt(leg.us, setup.format.rate_hz);
  l.first_frame = at_leg > leg.frame ? at_leg - leg.frame : 0;
  l.clock_us = leg.us;
  l.written = leg.frame;
  // The sound mixed past that frame in real time went to the device: silence here.
  l.ahead.assign(static_cast<size_t>(MusicRendered() - std::min(MusicRendered(), leg.frame)) * l.channels, 0);
  l.entry_calls = leg.entry_calls;
  PlayerSync& sync = SyncOf(page);
  MusicHoldWraps(true);
  if (Switched(sync)) {
    ResumeLockstep(l, leg);
    Shared(sync.switches_answered).store(Shared(sync.time_switches).load(), std::memory_order_release);
    PublishProgress(l);
  }
  l.answered = Shared(sync.answer_seq).load();
}

LockstepTurn LockstepServe(Lockstep& l) {
  PlayerSync& sync = SyncIn(l);
  l.request = Shared(sync.request_seq).load(std::memory_order_acquire);
  if (l.request != l.answered) {
    Answer(l, l.request);
    l.answered = l.request;
  }
  l.clock_us = std::max(l.clock_us, Shared(sync.clock_us).load());
  if (Shared(sync.leaving).load() != 0) return LockstepTurn::Leaving;
  if (Switched(sync)) return LockstepTurn::Switched;
  WriteUpTo(l, ClockFrame(l, l.clock_us));
  if (MoveCarried(l)) PublishProgress(l);
  const uint64_t lead = FramesAt(LEAD_US, l.setup.format.rate_hz);
  if (MixStep(l, ClockFrame(l, l.clock_us) + lead)) {
    PublishProgress(l);
    return LockstepTurn::Mixed;
  }
  // Nothing to mix: the player may sleep until the part's clock has used up
  // half the lead, or until the part asks (a held start-over, a full ring of marks).
  const uint64_t rendered = MusicRendered();
  const bool lead_reached = !MusicWrapHeld() && !RingFull(l) && l.carried.empty();
  l.wake_us = lead_reached ? MomentOfFrame(l.first_frame + rendered - lead / 2, l.setup.format.rate_hz) : NEVER_US;
  Shared(sync.wake_us).store(l.wake_us);
  return LockstepTurn::Idle;
}

bool LockstepQuiet(Lockstep& l) {
  PlayerSync& sync = SyncIn(l);
  return Shared(sync.request_seq).load() == l.request && Shared(sync.leaving).load() == 0 &&
         Shared(sync.clock_us).load() < l.wake_us && !Switched(sync);
}

void LockstepFinish(Lockstep& l) {
  l.clock_us = std::max(l.clock_us, Shared(SyncIn(l).clock_us).load());
  const uint64_t last = ClockFrame(l, l.clock_us);
  PlayerSync& sync = SyncIn(l);
  do {
    Decide(l);
    // No one takes the marks any more.
    Shared(sync.mark_head).store(Shared(sync.mark_tail).load());
    MoveCarried(l);
  } while (MixStep(l, last) || !l.carried.empty());
  WriteUpTo(l, last);
}

void LockstepLeave(Lockstep& l, Leg& leg) {
  PlayerSync& sync = SyncIn(l);
  // Real time goes on from the switch: the sound mixed ahead of it plays
  // first, with the positions the part has not taken yet.
  leg.us = Shared(sync.switch_us).load();
  leg.frame = ClockFrame(l, leg.us);
  WriteUpTo(l, leg.frame);
  leg.ticks = TicksAt(leg.frame, l.setup.format.rate_hz);
  leg.entry_calls = l.entry_calls;
  leg.lead_in.assign(l.ahead.begin() + static_cast<std::ptrdiff_t>(l.ahead_at), l.ahead.end());
  leg.lead_frames = leg.lead_in.size() / l.channels;
  leg.marks.clear();
  for (uint32_t i = Shared(sync.mark_head).load(); i != Shared(sync.mark_tail).load(); ++i) {
    leg.marks.push_back(sync.marks[i % MARK_RING]);
  }
  leg.marks.insert(leg.marks.end(), l.carried.begin(), l.carried.end());
  // The part reads the sound clock as soon as it hears the answer.
  WriteSoundClock(sync, StandingAtLeg(leg, RecordPosition(l.page)), {});
  AnswerSwitch(sync, PlayerMode::RealTime, l.setup.hooks.wake);
}
