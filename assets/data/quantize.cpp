/*
 * Turns a rendered picture into palette indices in two stages. BuildPalette thins the picture to
 * samples, gets starting colours from MedianCut and moves them by k-means around any fixed
 * colours. The dithering then walks the pixels, takes the nearest permitted entry for each and
 * hands the remaining error to pixels not yet visited. DitherToPalette is the single-region case
 * of DitherInRegions. Both stages and NearestColour judge nearness by the same weighted Distance,
 * so colours are chosen by the measure they were learned with.
 */
#include "assets/data/quantize.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Channel weights of the colour distance: green counts most, blue least.
constexpr std::array<double, 3> WEIGHT = {3.0, 4.0, 2.0};
constexpr std::size_t MAX_SAMPLES = 80000;
constexpr int KMEANS_ROUNDS = 10;

double Channel(const Rgb& c, int k) { return k == 0 ? c.r : (k == 1 ? c.g : c.b); }

// Squared and weighted, with no root taken, because results are only compared with each other.
double Distance(const Rgb& a, const Rgb& b) {
  const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return WEIGHT[0] * dr * dr + WEIGHT[1] * dg * dg + WEIGHT[2] * db * db;
}

std::vector<Rgb> Samples(const Image& image) {
  // The division rounds down, so MAX_SAMPLES is a target and not a ceiling: 640x480 gives 307200 /
  // 80000 = 3, hence 102400 samples.
  const std::size_t stride = std::max<std::size_t>(1, image.pixels.size() / MAX_SAMPLES);
  std::vector<Rgb> out;
  for (std::size_t i = 0; i < image.pixels.size(); i += stride) {
    const Rgb& p = image.pixels[i];
    // Rendered light can lie outside 0..255; unclamped, it would pull the means towards colours
    // that cannot be shown.
    out.push_back({std::clamp(p.r, 0.0, 255.0), std::clamp(p.g, 0.0, 255.0), std::clamp(p.b, 0.0, 255.0)});
  }
  return out;
}

Rgb Mean(std::span<const Rgb> s) {
  Rgb sum;
  for (const Rgb& p : s) sum = sum + p;
  return s.empty() ? sum : sum * (1.0 / static_cast<double>(s.size()));
}

// Median cut: splits the box with the largest spread times weight until
// there are count boxes; returns their means.
std::vector<Rgb> MedianCut(std::vector<Rgb> samples, int count) {
  struct Box {
    std::size_t begin, end;
  };
  std::vector<Box> boxes = {{0, samples.size()}};
  // Scores a box and reports its longest axis. Ranges are scaled by the root of the weight to
  // match Distance, which weights squares: a red range of 30 counts 52, a blue one of 40 counts
  // 57, so blue is cut. The root of the sample count favours well-filled boxes.
  auto spread = [&](const Box& b, int& axis) {
    double best = -1.0;
    for (int k = 0; k < 3; ++k) {
      double lo = 1e9, hi = -1e9;
      for (std::size_t i = b.begin; i < b.end; ++i) {
        lo = std::min(lo, Channel(samples[i], k));
        hi = std::max(hi, Channel(samples[i], k));
      }
      const double s = (hi - lo) * std::sqrt(WEIGHT[static_cast<std::size_t>(k)]);
      if (s > best) {
        best = s;
        axis = k;
      }
    }
    return best * std::sqrt(static_cast<double>(b.end - b.begin));
  };
  while (static_cast<int>(boxes.size()) < count) {
    std::size_t pick = 0;
    int axis = 0;
    double best = -1.0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      int a = 0;
      const double s = boxes[i].end - boxes[i].begin > 1 ? spread(boxes[i], a) : -1.0;
      if (s > best) {
        best = s;
        pick = i;
        axis = a;
      }
    }
    // Boxes of one sample score -1 and boxes of equal colours 0, so nothing is left to split.
    if (best <= 0.0) break;
    Box b = boxes[pick];
    const auto first = samples.begin() + static_cast<std::ptrdiff_t>(b.begin);
    const auto last = samples.begin() + static_cast<std::ptrdiff_t>(b.end);
    const auto mid = first + (last - first) / 2;
    // Reorders only this box's samples, so the index ranges of the other boxes stay valid. With at
    // least two samples both halves are non-empty: 5 split into 2 and 3.
    std::nth_element(first, mid, last, [axis](const Rgb& x, const Rgb& y) {
      return Channel(x, axis) < Channel(y, axis);
    });
    const std::size_t m = b.begin + (b.end - b.begin) / 2;
    boxes[pick] = {b.begin, m};
    boxes.push_back({m, b.end});
  }
  // After an early stop the last mean is repeated up to count; without samples the entries are
  // black.
  std::vector<Rgb> means;
  for (const Box& b : boxes)
    means.push_back(Mean(std::span<const Rgb>(samples).subspan(b.begin, b.end - b.begin)));
  while (static_cast<int>(means.size()) < count) means.push_back(means.empty() ? Rgb{} : means.back());
  return means;
}

}  // namespace

double Luma(const Colour& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// On a tie the lowest index wins; an empty palette gives 0.
uint8_t NearestColour(Rgb c, std::span<const Colour> palette) {
  std::size_t best = 0;
  double best_d = 1e30;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const double d = Distance(c, ToRgb(palette[i]));
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

std::vector<Colour> BuildPalette(const Image& image, int count, std::span<const Colour> fixed) {
  const int learn = count - static_cast<int>(fixed.size());
  std::vector<Rgb> samples = Samples(image);
  // MedianCut reorders its own copy. It is asked for at least one colour, and the resize drops
  // that one when the fixed colours already fill count.
  std::vector<Rgb> centres = MedianCut(samples, std::max(learn, 1));
  centres.resize(static_cast<std::size_t>(std::max(learn, 0)));

  // k-means: the fixed colours attract samples but do not move.
  std::vector<Rgb> all;
  for (const Colour& c : fixed) all.push_back(ToRgb(c));
  all.insert(all.end(), centres.begin(), centres.end());
  for (int round = 0; round < KMEANS_ROUNDS; ++round) {
    std::vector<Rgb> sum(all.size());
    std::vector<std::size_t> n(all.size(), 0);
    for (const Rgb& s : samples) {
      std::size_t best = 0;
      double best_d = 1e30;
      for (std::size_t i = 0; i < all.size(); ++i) {
        const double d = Distance(s, all[i]);
        if (d < best_d) {
          best_d = d;
          best = i;
        }
      }
      sum[best] = sum[best] + s;
      ++n[best];
    }
    // Starts past the fixed colours, which stand first in the list. A centre that attracted no
    // sample keeps its place, which also avoids dividing by zero.
    for (std::size_t i = fixed.size(); i < all.size(); ++i)
      if (n[i] > 0) all[i] = sum[i] * (1.0 / static_cast<double>(n[i]));
  }

  std::vector<Colour> learned;
  for (std::size_t i = fixed.size(); i < all.size(); ++i) learned.push_back(ToColour(all[i]));
  std::stable_sort(learned.begin(), learned.end(), [](const Colour& a, const Colour& b) { return Luma(a) < Luma(b); });
  std::vector<Colour> out(fixed.begin(), fixed.end());
  out.insert(out.end(), learned.begin(), learned.end());
  return out;
}

std::vector<uint8_t> DitherToPalette(const Image& image, std::span<const Colour> palette, double strength) {
  std::vector<uint8_t> everywhere(image.pixels.size(), 0);
  std::vector<std::vector<uint8_t>> all(1);
  for (std::size_t i = 0; i < palette.size(); ++i) all[0].push_back(static_cast<uint8_t>(i));
  return DitherInRegions(image, palette, everywhere, all, strength);
}

std::vector<uint8_t> DitherInRegions(const Image& image, std::span<const Colour> palette,
                                     std::span<const uint8_t> region,
                                     const std::vector<std::vector<uint8_t>>& allowed, double strength) {
  const int w = image.width, h = image.height;
  std::vector<uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  // region_at reads without a bounds check, so a region map of another size ends here with all
  // indices 0.
  if (region.size() != out.size() || palette.empty()) return out;
  auto region_at = [&](int x, int y) { return region[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]; };
  // Error for pixel x is kept at x + 1; the spare cell at each end takes what runs off the sides.
  std::vector<Rgb> row(static_cast<std::size_t>(w) + 2), next(static_cast<std::size_t>(w) + 2);
  for (int y = 0; y < h; ++y) {
    std::fill(next.begin(), next.end(), Rgb{});
    const bool reverse = (y & 1) != 0;
    for (int i = 0; i < w; ++i) {
      const int x = reverse ? w - 1 - i : i;
      const std::size_t k = static_cast<std::size_t>(x) + 1;
      const uint8_t r = region_at(x, y);
      Rgb want = image.At(x, y) + row[k];
      // Limits the accumulated error to 32 beyond the displayable range, so it cannot build up
      // where no allowed colour comes close.
      want = {std::clamp(want.r, -32.0, 287.0), std::clamp(want.g, -32.0, 287.0), std::clamp(want.b, -32.0, 287.0)};
      uint8_t idx = 0;
      // A region without a usable entry falls back to index 0.
      if (r < allowed.size() && !allowed[r].empty()) {
        double best = 1e30;
        for (uint8_t c : allowed[r]) {
          if (c >= palette.size()) continue;
          const double dist = Distance(want, ToRgb(palette[c]));
          if (dist < best) best = dist, idx = c;
        }
      }
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = idx;
      // For example, 100 wanted, 84 chosen and strength 0.5 leave 8: 3.5 goes ahead, then 1.5, 2.5
      // and 0.5 to the row below.
      const Rgb err = (want - ToRgb(palette[idx])) * strength;
      const int step = reverse ? -1 : 1;
      // Error goes only to neighbours of the same region (and off the picture, where it is lost).
      auto share = [&](std::vector<Rgb>& line, int nx, int ny, double part) {
        // A refused share is dropped, not given to the other neighbours. Testing ny < h first
        // keeps region_at from reading below the last row.
        if (nx >= 0 && nx < w && ny < h && region_at(nx, ny) != r) return;
        const std::size_t at = static_cast<std::size_t>(nx + 1);
        line[at] = line[at] + err * part;
      };
      share(row, x + step, y, 7.0 / 16.0);
      share(next, x - step, y + 1, 3.0 / 16.0);
      share(next, x, y + 1, 5.0 / 16.0);
      share(next, x + step, y + 1, 1.0 / 16.0);
    }
    // The error gathered for the row below becomes current; the old buffer is cleared when the
    // next row starts.
    std::swap(row, next);
  }
  return out;
}
