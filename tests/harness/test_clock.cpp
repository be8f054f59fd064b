/*
 * Keeps a test's time as whole seconds plus a remainder below one second, so that short sleeps add
 * up with no real waiting.
 */
#include "tests/harness/test_clock.h"

namespace harness {

namespace {
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;  // whatever daylight saving the date has
  return std::mktime(&fields);
}
}  // namespace

TestClock::TestClock() : now_(LocalMoment(2026, 12, 20, 12, 0, 0)) {}

void TestClock::SleepMs(uint32_t milliseconds) {
  // The remainder carries over: two sleeps of 600 ms make 1200, one second on and 200 ms still
  // pending.
  uint64_t total = static_cast<uint64_t>(pendingMs_) + milliseconds;
  now_ += static_cast<std::time_t>(total / 1000);
  pendingMs_ = static_cast<uint32_t>(total % 1000);
}

void TestClock::Set(int year, int month, int day, int hour, int minute, int second) {
  now_ = LocalMoment(year, month, day, hour, minute, second);
  pendingMs_ = 0;
}

}  // namespace harness
