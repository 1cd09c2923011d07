// The depth sort: a recursive quicksort on FaceDepth with the middle element
// as pivot, carrying FaceOrder along. Bounds are unsigned 16-bit, the running
// indices signed 16-bit, so a j of -1 ends the recursion.
#include <utility>

#include "effects/toolkit.h"

void SwapFaces(int a, int b) {
  std::swap(Scene.FaceDepth[a], Scene.FaceDepth[b]);
  std::swap(Scene.FaceOrder[a], Scene.FaceOrder[b]);
}

void SortFaces(uint16_t first, uint16_t last) {
  if (first >= last || last >= MAX_FACES) return;  // one entry is sorted; no range past the table
  const auto& depth = Scene.FaceDepth;
  int16_t i = static_cast<int16_t>(first);
  int16_t j = static_cast<int16_t>(last);
  const int16_t pivot = depth[static_cast<uint16_t>(first + last) >> 1];
  do {
    while (depth[i] < pivot) ++i;
    while (pivot < depth[j]) --j;
    if (i <= j) {
      SwapFaces(i, j);
      ++i;
      --j;
    }
  } while (i <= j);
  if (static_cast<int32_t>(first) < j) SortFaces(first, static_cast<uint16_t>(j));
  if (i < static_cast<int32_t>(last)) SortFaces(static_cast<uint16_t>(i), last);
}
