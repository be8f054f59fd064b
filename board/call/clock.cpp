/*
 * Gives the board the system's time, a sleep that blocks the calling thread, and local calendar
 * fields.
 */
#include "board/call/clock.h"

#include <thread>

namespace board {

namespace {
class RealClock : public Clock {
 public:
  std::time_t Now() override { return std::time(nullptr); }
  void SleepMs(uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};
}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

LocalTime ToLocalTime(std::time_t moment) {
  std::tm fields{};
  localtime_r(&moment, &fields);
  // tm counts years from 1900 and months from 0: 125 and 0 become 2025 and 1.
  return LocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                   fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

}  // namespace board
