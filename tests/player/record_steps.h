// What a part reads of its player, as the tests of both transports check it:
// the song position, then the timer, read at one moment of the part's clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <source_location>
#include <span>

#include "platform/timebase.h"
#include "show/player_link.h"

struct PlayerRecord {
  int32_t ticks = 0;
  uint8_t order = 0;
  uint8_t row = 0;
  friend bool operator==(const PlayerRecord&, const PlayerRecord&) = default;
};

inline void PrintTo(const PlayerRecord& r, std::ostream* os) {
  *os << "ticks " << r.ticks << " at " << int{r.order} << ":" << int{r.row};
}

// The song position (an order and row no song has until the player writes
// them), then the timer.
inline PlayerRecord ReadRecord() {
  uint8_t order = 99;
  uint8_t row = 99;
  GetSongPosition(order, row);
  return {GetPlayerTimer(), order, row};
}

// A part's reads as a table: each step waits `delay_ms` of the part's clock,
// then reads the record.
struct RecordStep {
  uint32_t delay_ms;
  PlayerRecord record;
};

// Each step in turn: the part waits, reads, and finds the step's record;
// `also`, when given, checks more at the same moment. A failure names the
// test's line as well as the step's moment.
inline void ExpectRecordSteps(std::span<const RecordStep> steps, const std::function<void()>& also = {},
                              const std::source_location caller = std::source_location::current()) {
  const testing::ScopedTrace trace(caller.file_name(), static_cast<int>(caller.line()), "the steps");
  for (const RecordStep& step : steps) {
    Delay(step.delay_ms);
    EXPECT_EQ(ReadRecord(), step.record) << "at " << NowMicros() << " us";
    if (also) also();
  }
}
