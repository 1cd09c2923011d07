// The rotator: a 256x256 texture turned, scaled and row-waved over the whole
// screen. Rotation and wave are folded into per-row start values in 8.8 fixed
// point, so a pixel costs two 16-bit additions and a lookup.
#include <algorithm>

#include "effects/shaded_object.h"
#include "platform/dos.h"
#include "schedule/schedule.h"
#include "show/datafile.h"
#include "platform/ports.h"
#include "show/player_link.h"

RotatorState Rotator = {};

namespace {

constexpr uint32_t PICTURE_HEADER_BYTES = 32;
constexpr uint32_t TEXTURE_PICTURE_WIDTH = 320;
constexpr uint32_t TEXTURE_WIDTH = 256;
constexpr uint32_t TEXTURE_ROW_REST = TEXTURE_PICTURE_WIDTH - TEXTURE_WIDTH;  // 64 bytes not stored
constexpr uint32_t TEXTURE_COLOUR_BYTES = 96;  // colours 0..31 are the texture's
constexpr uint32_t TEXTURE_DAC_BYTES = 288;    // entries 0..95 are programmed
constexpr int SINE_QUARTER = 90;

// Timeline of the rotator, ticks (compared strictly).
constexpr int32_t TURN_START = 0;
constexpr int32_t SWAY_START = 200;
constexpr int32_t TURN_AGAIN = 300;
constexpr int32_t WAVE_MOVES = 400;
constexpr int32_t WAVE_CALMS = 700;
constexpr int32_t DRIFT_START = 850;
constexpr int32_t CLOCK_STEP_TICKS = 2;  // fade and drift act when TimeAcc passes this
constexpr int STOP_ANGLE = 20;           // the drifting texture stops turning below this

// Brings an angle into 0..360: one step of 360 as the timeline needs, and the
// rest of the way for a large clock step so the sine lookups stay in the table.
Real WrapDegrees(Real angle) {
  if (angle > 360) angle = angle - 360;
  if (angle < 0) angle = angle + 360;
  if (angle > 360 || angle < 0) {
    angle = angle - Real(360) * RealTrunc(angle / 360);
    if (angle < 0) angle = angle + 360;
  }
  return angle;
}

void FadeTexturePalette() {
  PortOut8(DAC_WRITE_INDEX, 0);
  for (uint32_t i = 0; i < TEXTURE_DAC_BYTES / 3; ++i) {
    uint8_t& c = Rotator.TexturePalette[i];
    c = static_cast<uint8_t>(c * 97 / 100);
    PortOut8(DAC_DATA, c);
  }
}

void DriftSineTable() {
  for (int16_t& s : Rotator.SineTable) s = Wrap16(s + 2 * Rotator.TableDrift);
}

// One screen row: the texture position steps by (cu, su) before each pixel.
// The eight pixels' texel offsets are computed side by side in 16-bit lanes,
// which wrap as the 16-bit registers do; the lookups stay one by one.
void DrawRotatorRow(const uint8_t* texture, uint16_t u, uint16_t v, uint16_t cu, uint16_t su, uint8_t* out) {
  using Lanes = uint16_t __attribute__((vector_size(16)));
  using SignedLanes = int16_t __attribute__((vector_size(16)));
  constexpr int LANES = 8;
  constexpr Lanes steps = {1, 2, 3, 4, 5, 6, 7, 8};
  Lanes lane_u = u + steps * cu;
  Lanes lane_v = v + steps * su;
  const auto next_u = static_cast<uint16_t>(LANES * cu);
  const auto next_v = static_cast<uint16_t>(LANES * su);
  for (int x = 0; x < SCREEN_WIDTH; x += LANES) {
    // The column byte is signed: a negative one borrows from the row.
    const Lanes column = reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(lane_u) >> 8);
    const Lanes texel = (lane_v & 0xFF00) + column + TexCentre;
#pragma GCC unroll 8
    for (int k = 0; k < LANES; ++k) out[x + k] = texture[texel[k]];
    lane_u += next_u;
    lane_v += next_v;
  }
}

}  // namespace

void LoadTexture(std::string_view name) {
  DosFile file;
  OpenDataFile(file, name);
  std::array<uint8_t, PICTURE_HEADER_BYTES> header = {};
  BlockRead(file, header.data(), PICTURE_HEADER_BYTES);
  BlockRead(file, Rotator.TexturePalette.data(), static_cast<uint32_t>(Rotator.TexturePalette.size()));
  std::fill_n(Rotator.Texture, TEXTURE_BYTES, uint8_t{0});
  // Rows are read until the unstored rest of one comes up short; rows past
  // the texture's 256 are read and dropped, up to the rows a picture file can
  // hold.
  std::array<uint8_t, TEXTURE_WIDTH> row_bytes = {};
  std::array<uint8_t, TEXTURE_ROW_REST> rest = {};
  uint32_t row = 0;
  uint32_t rest_arrived = 0;
  do {
    const uint32_t arrived = BlockRead(file, row_bytes.data(), TEXTURE_WIDTH);
    if (row < TEXTURE_ROWS) std::copy_n(row_bytes.begin(), arrived, Rotator.Texture + row * TEXTURE_WIDTH);
    rest_arrived = BlockRead(file, rest.data(), TEXTURE_ROW_REST);
    ++row;
  } while (rest_arrived >= TEXTURE_ROW_REST && row < PICTURE_MAX_ROWS);
  for (uint8_t& c : Rotator.TexturePalette) c = static_cast<uint8_t>(c >> 2);
  std::fill(Rotator.TexturePalette.begin() + TEXTURE_COLOUR_BYTES, Rotator.TexturePalette.end(), uint8_t{0});
  PortOut8(DAC_WRITE_INDEX, 0);
  for (uint32_t i = 0; i < TEXTURE_DAC_BYTES; ++i) PortOut8(DAC_DATA, Rotator.TexturePalette[i]);
  FileClose(file);
}

void InitRotator() {
  Rotator.Texture = GetMem(TEXTURE_BYTES);
  for (int i = 0; i < SINE_ENTRIES; ++i) {
    Rotator.SineTable[i] = Wrap16(RealTrunc(RealSin(Real(i) * REAL_PI / 180) * 256));
  }
  LoadTexture("kav.020");
  Rotator.RotAngle = 0;
  Rotator.WavePhase = 0;
  Rotator.RotSpeed = Rotator.WaveStep = Rotator.WaveSpeed = Rotator.TableDrift = Rotator.FadeOut = 0;
}

void FreeRotator() {
  FreeMem(Rotator.Texture, TEXTURE_BYTES);
  Rotator.Texture = nullptr;
}

void ApplyRotatorRules() {
  RotatorState& r = Rotator;
  const int32_t now = Frame.TimeNow;
  if (now > TURN_START) {
    r.RotSpeed = 2;
    r.WaveStep = 0;
  }
  GetSongPosition(r.SongOrder, r.SongRow);
  if (SongWithin(r.SongOrder, r.SongRow, OBJECT_WAVE_CALMS)) {
    r.WaveSpeed = 0;
    r.WaveStep = 0;
  }
  if (now > SWAY_START) r.WaveStep = 4;
  if (now > TURN_AGAIN) r.RotSpeed = 2;
  if (now > WAVE_MOVES) r.WaveSpeed = 5;
  if (now > WAVE_CALMS) {
    r.WaveStep = 1;
    r.WaveSpeed = 2;
  }
  if (now > DRIFT_START) {
    r.RotSpeed = 2;
    r.TableDrift = 1;
    if (r.RotAngle < STOP_ANGLE) r.RotSpeed = 0;
  }
  if (SongReached(r.SongOrder, r.SongRow, OBJECT_FADES)) r.FadeOut = 1;
  if (Frame.TimeAcc > CLOCK_STEP_TICKS) {
    Frame.TimeAcc = 0;
    if (r.FadeOut == 1) FadeTexturePalette();
    if (r.TableDrift != 0) DriftSineTable();
  }
}

void DrawRotator(std::span<uint8_t, FRAME_BYTES> dest) {
  ApplyRotatorRules();
  RotatorState& r = Rotator;
  const auto& sine = r.SineTable;
  r.RotAngle = WrapDegrees(r.RotAngle + Mul32(r.RotSpeed, Frame.TimeStep));
  const int a = RealTrunc(r.RotAngle);
  const int16_t cu = sine[a + SINE_QUARTER];
  const int16_t su = sine[a];
  // Texture position of the top-left corner, 8.8 relative to the centre.
  int16_t row_u = Wrap16(100 * su - 160 * cu);
  int16_t row_v = Wrap16(-100 * cu - 160 * su);
  r.WavePhase = WrapDegrees(r.WavePhase + Mul32(Mul32(r.WaveSpeed, Frame.TimeStep), 2));
  int p = RealTrunc(r.WavePhase);
  // Held in a local: a store through `out` may alias the pointer member, which
  // the pixel loop would otherwise load again for every pixel.
  const uint8_t* const texture = r.Texture;
  // The texture is read along slanted lines; fetched ahead in one sweep it
  // comes from memory at full speed rather than a line at a time.
  for (uint32_t i = 0; i < TEXTURE_BYTES; i += 64) __builtin_prefetch(texture + i);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    p += r.WaveStep;
    if (p >= 360) p -= 360;
    const int16_t t = Wrap16(sine[(3 * p) >> 1] >> 1);
    row_v = Wrap16(row_v + cu + t);
    row_u = Wrap16(row_u - su + (Wrap16(t - sine[p]) >> 1));
    DrawRotatorRow(texture, static_cast<uint16_t>(row_u), static_cast<uint16_t>(row_v), static_cast<uint16_t>(cu),
                   static_cast<uint16_t>(su), dest.data() + y * SCREEN_WIDTH);
  }
}
