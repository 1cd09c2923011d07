// The part's side of the resident player: maps the player's page into
// conventional memory, answers the player's INT 2Fh request from it, turns far
// calls into the page into requests, and in virtual time keeps in lockstep
// with the player: the player mixes ahead of the part's clock and leaves the
// song's positions as marks; whenever the part reads or writes the record, it
// brings the record to its own moment (the ticks due by then, the position of
// the mark), waiting only when the player has not mixed that far. So the
// sound, the ticks and the position never run ahead of or behind the part,
// and the two meet rarely. In real time the player sets a clock of its sound
// in the page as the sound moves on, and the part brings the record to the
// sound by that clock whenever it reads or writes it. A part whose player
// dies ends.
#include "multiplex.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "memory.h"
#include "multiplex_process.h"
#include "pc.h"
#include "platform_local.h"
#include "timebase.h"

#include "link/page.h"

namespace {

constexpr uint32_t ANSWER_POLL_MS = 50;      // how often a waiting part looks whether its player lives
constexpr uint64_t ALIVE_CHECK_US = 100000;  // how often, on the part's clock, it looks anyway
constexpr int SPIN_LOOKS = 4000;             // looks before a wait sleeps: the player is usually about to answer
constexpr int SOUND_CLOCK_LOOKS = 100;       // real time: looks at a sound clock the player is setting, then the record stays
constexpr int PLAYER_GONE_EXIT = 130;        // as when the player's last signal ends the part

struct Multiplex {
  bool tried = false;       // AttachPlayer looked at the environment
  uint8_t* page = nullptr;  // the player's page at PLAYER_SEGMENT, when attached
  uint32_t player = 0;      // the player, when it is this part's parent; 0: nothing is waited for
  bool local = false;       // the player runs in this process (the in-process transport)
  bool virtual_time = false;
  PlayerMode mode = PlayerMode::Undecided;
  bool entry_due = false;   // an entry call the player hears of at the next advance
  uint64_t clock_us = 0;    // the clock as last handed to the player
  uint64_t alive_check_us = 0;
  // Lockstep: the record brought to the part's moment.
  uint32_t rate_hz = 0;
  uint64_t first_frame = 0;
  bool observed = false;
  uint64_t observed_us = 0;
  uint64_t ticks_added = 0;
  uint32_t mark_head = 0;
  uint8_t order = 0;
  uint8_t row = 0;
  // Real time: the frame of the sound the record has come to, and the moment
  // (MonotonicMicros) before which the record stays as it is; 0 when unknown.
  uint64_t heard = 0;
  int64_t quiet_until_us = 0;
};
Multiplex mux = {};
const LocalPlayer* local_player = nullptr;  // offered by a player linked into the part

uint8_t* PageAddress() { return ConventionalBase() + static_cast<uint32_t>(PLAYER_SEGMENT) * 16; }
PlayerSync& Sync() { return SyncOf(mux.page); }
// Whether a player serves this part (and waits for it to leave).
bool Served() { return mux.player != 0 || mux.local; }

// The player died (or cannot go on): the part does not run on without its music.
[[noreturn]] void PlayerGone(std::string_view why = "the music player has gone away") {
  SetTimeHook(nullptr);
  mux.player = 0;
  mux.local = false;
  mux.virtual_time = false;
  PlatformMessage(why);
  Halt(PLAYER_GONE_EXIT);
  std::abort();  // Halt does not return
}

void CheckPlayer() {
  if (mux.player != 0 && !StillParent(mux.player)) PlayerGone();
}

void CountHandshake() { Shared(Sync().handshakes).fetch_add(1, std::memory_order_relaxed); }

void WakePlayer() {
  PlayerSync& sync = Sync();
  Shared(sync.wake_seq).fetch_add(1);
  const bool waiting = Shared(sync.player_waiting).exchange(0) != 0;
  if (waiting) CountHandshake();
  if (mux.local) {
    local_player->serve();
  } else if (waiting) {
    WakeWord(sync.wake_seq);
  }
}

// In one process the player has done all it can when serve returns: a wait
// it did not end would never end.
template <typename Ready>
void AwaitLocalPlayer(uint32_t& word, Ready ready) {
  while (!ready()) {
    const uint32_t seen = Shared(word).load();
    local_player->serve();
    if (!ready() && Shared(word).load() == seen) {
      PlayerGone("the music player in this process cannot go on");
    }
  }
}

// Waits until `ready` holds; the player adds 1 to `word` (and wakes it) when it may.
template <typename Ready>
void AwaitPlayer(uint32_t& word, Ready ready) {
  PlayerSync& sync = Sync();
  if (ready()) return;
  if (mux.local) {
    AwaitLocalPlayer(word, ready);
    return;
  }
  // A player asleep (its marks all taken, say) is woken to go on.
  if (Shared(sync.player_waiting).load() != 0) WakePlayer();
  for (int i = 0; i < SPIN_LOOKS; ++i) {
    if (ready()) return;
    __builtin_ia32_pause();
  }
  CountHandshake();
  for (;;) {
    const uint32_t seen = Shared(word).load();
    if (ready()) return;
    Shared(sync.part_waiting).store(1);
    if (Shared(sync.player_waiting).load() != 0) WakePlayer();
    if (!ready()) AwaitWord(word, seen, ANSWER_POLL_MS);
    Shared(sync.part_waiting).store(0);
    if (ready()) return;
    CheckPlayer();
    EndOnNotedSignal();
  }
}

// How the player serves this part; asked once, when the part first needs it.
PlayerMode Mode() {
  if (mux.mode != PlayerMode::Undecided) return mux.mode;
  PlayerSync& sync = Sync();
  AwaitPlayer(sync.progress_seq, [&] { return Shared(sync.mode).load() != 0; });
  mux.rate_hz = Shared(sync.rate_hz).load();
  mux.first_frame = Shared(sync.first_frame).load();
  const bool lockstep = Shared(sync.mode).load() == static_cast<uint32_t>(PlayerMode::Lockstep) && mux.rate_hz != 0;
  mux.mode = lockstep ? PlayerMode::Lockstep : PlayerMode::RealTime;
  return mux.mode;
}

bool Lockstep() { return mux.page != nullptr && mux.virtual_time && Mode() == PlayerMode::Lockstep; }

uint64_t FrameNow(uint64_t now_us) {
  const uint64_t frame = FramesAt(now_us, mux.rate_hz);
  return frame > mux.first_frame ? frame - mux.first_frame : 0;
}

// The marks up to `frame` give the song position there.
void TakeMarks(uint64_t frame) {
  PlayerSync& sync = Sync();
  const uint32_t tail = Shared(sync.mark_tail).load(std::memory_order_acquire);
  while (mux.mark_head != tail && tail - mux.mark_head <= MARK_RING) {
    const PositionMark& mark = sync.marks[mux.mark_head % MARK_RING];
    if (mark.frame > frame) break;
    mux.order = mark.order;
    mux.row = mark.row;
    ++mux.mark_head;
  }
  Shared(sync.mark_head).store(mux.mark_head, std::memory_order_release);
}

void Ask(uint64_t now_us);

// The ticks due by `ticks` in all: added, not stored, so counting goes on
// from whatever the part wrote.
void AddTicksDue(uint64_t ticks) {
  if (ticks > mux.ticks_added) TickCountOf(mux.page).fetch_add(static_cast<int32_t>(ticks - mux.ticks_added));
  mux.ticks_added = std::max(mux.ticks_added, ticks);
}

// Row before order: a part that reads order, then row, never sees the pair ahead of the sound.
void ShowPosition(uint8_t order, uint8_t row) {
  RecordByte(mux.page, RECORD_SONG_ROW).store(row, std::memory_order_release);
  RecordByte(mux.page, RECORD_SONG_ORDER).store(order, std::memory_order_release);
}

// Lockstep: the record as the player would have left it at `now_us`.
void Observe(uint64_t now_us) {
  if (mux.observed && now_us == mux.observed_us) return;
  mux.observed = true;
  mux.observed_us = now_us;
  const uint64_t frame = FrameNow(now_us);
  AddTicksDue(TicksAt(frame, mux.rate_hz));
  PlayerSync& sync = Sync();
  const auto covered = [&] { return Shared(sync.covered).load(std::memory_order_acquire) >= frame; };
  for (;;) {
    AwaitPlayer(sync.progress_seq, [&] {
      TakeMarks(frame);
      return covered() || now_us >= Shared(sync.decide_us).load();
    });
    if (covered()) break;
    // After a long stretch without a look at the record (the window's jump to
    // the next scene) the player may catch up to the song's end only now: the
    // control byte of this moment decides it before the part goes on.
    Ask(now_us);
  }
  TakeMarks(frame);
  ShowPosition(mux.order, mux.row);
}

// Whether the player serves this part in real time (known once it has said so; nothing waits for it).
bool ServedInRealTime() {
  if (mux.page == nullptr || !Served()) return false;
  if (mux.mode == PlayerMode::Undecided &&
      Shared(Sync().mode).load(std::memory_order_acquire) == static_cast<uint32_t>(PlayerMode::RealTime)) {
    mux.mode = PlayerMode::RealTime;
  }
  return mux.mode == PlayerMode::RealTime;
}

// Real time: the record as the sound stands now, by the player's sound clock:
// the ticks due by the frame heard, its position, its show time.
void ObserveSound() {
  PlayerSync& sync = Sync();
  SoundClock clock;
  std::array<PositionMark, MARK_RING> changes{};
  bool read = ReadSoundClock(sync, clock, changes);
  for (int i = 0; !read && i < SOUND_CLOCK_LOOKS; ++i) {
    __builtin_ia32_pause();
    read = ReadSoundClock(sync, clock, changes);
  }
  const uint32_t rate = Shared(sync.rate_hz).load();
  mux.quiet_until_us = 0;
  if (!read || rate == 0) return;  // the record stays as it is until the next look
  mux.heard = HeardFrame(clock, rate, MonotonicMicros(), mux.heard);
  AddTicksDue(TicksAt(mux.heard, rate));
  const auto changed = std::span<const PositionMark>(changes).first(std::min<size_t>(clock.changes, changes.size()));
  mux.quiet_until_us = QuietUntil(clock, changed, rate, mux.heard);
  const PositionMark at = PositionOfFrame(clock, changed, mux.heard);
  ShowPosition(at.order, at.row);
  Shared(sync.heard_us).store(clock.floor_us + (mux.heard - clock.floor) * 1000000u / rate);
}

// A question the player answers before the part goes on: the control byte at
// the song's end, or an entry call to report.
void Ask(uint64_t now_us) {
  PlayerSync& sync = Sync();
  Shared(sync.request_us).store(now_us);
  const uint32_t seq = Shared(sync.request_seq).fetch_add(1, std::memory_order_acq_rel) + 1;
  CountHandshake();
  WakePlayer();
  AwaitPlayer(sync.answer_seq, [&] { return Shared(sync.answer_seq).load(std::memory_order_acquire) == seq; });
}

// After every advance of time: the player hears of the part's clock.
void LinkHook(uint64_t now_us) {
  if (mux.page == nullptr) return;
  if (now_us >= mux.alive_check_us) {
    mux.alive_check_us = now_us + ALIVE_CHECK_US;
    CheckPlayer();
  }
  if (!mux.virtual_time || now_us <= mux.clock_us) return;
  mux.clock_us = now_us;
  PlayerSync& sync = Sync();
  Shared(sync.clock_us).store(now_us);
  if (now_us >= Shared(sync.decide_us).load()) Ask(now_us);
  if (mux.entry_due) {
    // The player reports the call with the record of this moment.
    mux.entry_due = false;
    if (Lockstep()) Observe(now_us);
    Ask(now_us);
  } else if (now_us >= Shared(sync.wake_us).load(std::memory_order_relaxed) &&
             Shared(sync.player_waiting).load() != 0) {
    if (Lockstep()) TakeMarks(FrameNow(now_us));
    WakePlayer();
  }
}

// At exit: the player (in virtual time after mixing up to the part's last
// moment) waits for the part's end and goes on with the next at once.
void SayGoodbye() {
  if (mux.page == nullptr || !Served()) return;
  PlayerSync& sync = Sync();
  if (mux.virtual_time) Shared(sync.clock_us).store(std::max(mux.clock_us, NowMicros()));
  Shared(sync.leaving).store(1);
  WakePlayer();
}

// The page of the player in this process, filled in place; nullptr if it declines.
uint8_t* LocalPage(bool virtual_time) {
  return local_player->attach(PageAddress(), virtual_time) ? PageAddress() : nullptr;
}

}  // namespace

void OfferLocalPlayer(const LocalPlayer* player) { local_player = player; }

void KeepLocalPlayerUp() {
  if (mux.page != nullptr && mux.local && mux.virtual_time) local_player->serve();
}

void AttachPlayer() {
  if (mux.tried) return;
  mux.tried = true;
  const bool virtual_time = CurrentTimeBase() == TimeBase::Virtual;
  uint8_t* page = local_player != nullptr ? LocalPage(virtual_time) : MapHandedPage(PageAddress());
  if (page == nullptr) return;
  mux.page = page;
  mux.local = local_player != nullptr;
  mux.clock_us = NowMicros();
  mux.alive_check_us = mux.clock_us + ALIVE_CHECK_US;
  PlayerSync& sync = Sync();
  if (!mux.local) {
    // A page from anyone but the parent is read as it is: nothing waits for it.
    mux.player = ParentPlayer(Shared(sync.player_pid).load());
  }
  mux.virtual_time = Served() && virtual_time;
  Shared(sync.time_base).store(static_cast<uint32_t>(virtual_time ? PartTimeBase::VirtualTime : PartTimeBase::RealTime));
  Shared(sync.attach_us).store(mux.clock_us);
  Shared(sync.attach_seq).fetch_add(1, std::memory_order_release);
  if (!mux.local) WakeWord(sync.attach_seq);
  static bool goodbye_set = false;
  if (!goodbye_set) goodbye_set = std::atexit(SayGoodbye) == 0;
  if (Served()) SetTimeHook(LinkHook);
}

void DetachPlayer() {
  if (mux.local) {
    std::memset(mux.page, 0, PLAYER_PAGE_SIZE);
  } else if (mux.page != nullptr) {
    UnmapHandedPage(mux.page);
  }
  if (mux.page != nullptr) SetTimeHook(nullptr);
  mux = {};
}

void ObservePlayer() {
  if (Lockstep()) {
    Observe(NowMicros());
  } else if (ServedInRealTime()) {
    ObserveSound();
  }
}

uint64_t PlayerQuietMicros() {
  if (mux.quiet_until_us == 0 || !ServedInRealTime()) return 0;
  const int64_t now = MonotonicMicros();
  return mux.quiet_until_us > now ? static_cast<uint64_t>(mux.quiet_until_us - now) : 0;
}

void PlayerFollowTimeBase() {
  if (mux.page == nullptr || !Served()) return;
  if (mux.local) {
    PlayerGone("the music player in this process plays in virtual time only");
  }
  PlayerSync& sync = Sync();
  const bool to_virtual = CurrentTimeBase() == TimeBase::Virtual;
  const uint64_t now = NowMicros();
  // The record first comes to this moment, so the player's ticks and
  // positions go on from exactly here: leaving lockstep at this moment of the
  // part's clock, leaving real time at the frame of the sound the record shows.
  const bool leaving_lockstep = !to_virtual && Lockstep();
  if (leaving_lockstep) Observe(now);
  if (to_virtual && ServedInRealTime()) ObserveSound();
  Shared(sync.switch_frame).store(mux.heard);
  Shared(sync.switch_us).store(now);
  Shared(sync.clock_us).store(std::max(mux.clock_us, now));
  mux.clock_us = std::max(mux.clock_us, now);
  Shared(sync.time_base).store(static_cast<uint32_t>(to_virtual ? PartTimeBase::VirtualTime : PartTimeBase::RealTime));
  const uint32_t switches = Shared(sync.time_switches).fetch_add(1, std::memory_order_acq_rel) + 1;
  WakePlayer();
  WakeWord(sync.wake_seq);
  CountHandshake();
  AwaitPlayer(sync.progress_seq, [&] { return Shared(sync.switches_answered).load(std::memory_order_acquire) == switches; });
  mux.virtual_time = to_virtual;
  mux.observed = false;
  if (!to_virtual) {
    mux.mode = PlayerMode::RealTime;
    if (leaving_lockstep) mux.heard = FrameNow(now);
    return;
  }
  // Lockstep from here: the frame numbering, the ticks and the marks as the player set them.
  mux.mode = PlayerMode::Lockstep;
  mux.rate_hz = Shared(sync.rate_hz).load();
  mux.first_frame = Shared(sync.first_frame).load();
  mux.ticks_added = Shared(sync.ticks_base).load();
  mux.mark_head = Shared(sync.mark_head).load();
  mux.order = RecordByte(mux.page, RECORD_SONG_ORDER).load();
  mux.row = RecordByte(mux.page, RECORD_SONG_ROW).load();
}

void MultiplexInterrupt(Regs& r) {
  const bool signature = r.ax == SignatureWord(0) && r.bx == SignatureWord(2) && r.cx == SignatureWord(4);
  if (!signature) return;
  AttachPlayer();
  if (mux.page == nullptr) return;
  Shared(SyncOf(mux.page).detect_calls).fetch_add(1);
  r.ax = 0;
  r.bx = GetWord(mux.page + PAGE_ANSWER_WORDS);
  r.cx = GetWord(mux.page + PAGE_ANSWER_WORDS + 2);
  r.es = PLAYER_SEGMENT;
  r.di = PAGE_RECORD_POINTER + 4;
}

void FarCall(uint32_t far_address, uint16_t argument) {
  if (mux.page == nullptr) return;
  const FarPtr target = FarPtr::FromPacked(far_address);
  const uint32_t linear = static_cast<uint32_t>(target.segment) * 16 + target.offset;
  const uint32_t page_linear = static_cast<uint32_t>(PLAYER_SEGMENT) * 16;
  if (linear < page_linear || linear >= page_linear + PLAYER_PAGE_SIZE) return;
  PlayerSync& sync = Sync();
  Shared(argument == 0 ? sync.entry_calls : sync.entry_other).fetch_add(1);
  mux.entry_due = mux.entry_due || argument == 0;
  // In real time the player hears of the call at once, with the record of
  // this moment (in virtual time at the next advance).
  if (argument == 0 && Served() && !mux.virtual_time) {
    ObservePlayer();
    WakePlayer();
  }
}
