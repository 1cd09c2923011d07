/*
 * Builds one-note XM modules in memory, renders them and measures the pitch of the result.
 * PlayNote fills a cell of TinyModule's empty patterns, encodes the module and keeps one side of
 * the rendered stereo; EstimatePitchHz then looks for the lag at which such a signal best matches
 * itself.
 */
#include "tests/music/music_helpers.h"

#include <cmath>

#include "tools/timeline/timeline.h"

namespace kav::music::test {

XmModule TinyModule(int orders, int channels, std::vector<XmInstrument> instruments) {
  XmModule m;
  m.name = "test";
  m.channels = channels;
  m.speed = 6;
  m.bpm = 125;
  for (int i = 0; i < orders; ++i) {
    m.orders.push_back(static_cast<uint8_t>(i));
    m.patterns.emplace_back(64, channels);
  }
  m.instruments = std::move(instruments);
  return m;
}

std::vector<int16_t> PlayNote(const XmInstrument& instrument, int note, double seconds, int rate) {
  XmModule m = TinyModule(1, 2, {instrument});
  // Instrument numbers in a cell count from 1, so 1 is the only instrument here.
  m.patterns[0].At(0, 0) = {static_cast<uint8_t>(note), 1, 0, 0, 0};
  const std::vector<int16_t> stereo = timeline::RenderStretch(EncodeXm(m), 0.0, seconds, rate);
  std::vector<int16_t> left;
  for (size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
  return left;
}

double EstimatePitchHz(const std::vector<int16_t>& pcm, int rate, double lo_hz, double hi_hz) {
  const size_t max_lag = static_cast<size_t>(rate / lo_hz) + 2;
  const size_t min_lag = static_cast<size_t>(rate / hi_hz);
  const size_t window = static_cast<size_t>(rate / 10);
  // Zero means no estimate. The furthest read is pcm[window + max_lag], hence the length check; a
  // lag of 0 would match perfectly, so min_lag - 1 must stay above it.
  if (pcm.size() < window + max_lag + 1 || min_lag < 2) return 0.0;
  std::vector<double> score(max_lag + 2, 0.0);
  for (size_t lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
    double sum = 0.0, a = 0.0, b = 0.0;
    for (size_t i = 0; i < window; ++i) {
      sum += static_cast<double>(pcm[i]) * pcm[i + lag];
      a += static_cast<double>(pcm[i]) * pcm[i];
      b += static_cast<double>(pcm[i + lag]) * pcm[i + lag];
    }
    score[lag] = a > 0 && b > 0 ? sum / std::sqrt(a * b) : 0.0;
  }
  size_t best = min_lag;
  for (size_t lag = min_lag; lag <= max_lag; ++lag) {
    // On a tie the shorter lag, the higher pitch, wins.
    if (score[lag] > score[best]) best = lag;
  }
  // Parabolic refinement around the best lag.
  const double l = score[best - 1], c = score[best], r = score[best + 1];
  const double denom = l - 2.0 * c + r;
  // Scores 0.90, 0.98, 0.94 give 0.5 * -0.04 / -0.12, a shift of 0.17 towards the better
  // neighbour.
  const double shift = denom != 0.0 ? 0.5 * (l - r) / denom : 0.0;
  return rate / (static_cast<double>(best) + shift);
}

}  // namespace kav::music::test
