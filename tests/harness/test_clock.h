// A clock the test sets; waiting moves it on at once.
#pragma once

#include <ctime>

#include "board/call/clock.h"

namespace harness {

class TestClock : public board::Clock {
 public:
  // 2026-12-20 12:00:00 local time unless set.
  TestClock();
  std::time_t Now() override { return now_; }
  void SleepMs(uint32_t milliseconds) override;

  void Set(int year, int month, int day, int hour, int minute, int second);
  void Advance(int seconds) { now_ += seconds; }

 private:
  std::time_t now_;
  uint32_t pendingMs_ = 0;
};

}  // namespace harness
