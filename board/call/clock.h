// The call's clock: the board's time of day, and waiting.
#pragma once

#include <cstdint>
#include <ctime>

#include "host/services.h"

namespace board {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::time_t Now() = 0;
  virtual void SleepMs(uint32_t milliseconds) = 0;
};

// The system's clock.
Clock& SystemClock();

// Local calendar fields of a moment.
LocalTime ToLocalTime(std::time_t moment);

}  // namespace board
