/*
 * Holds the board's waits: on descriptors, for a time, or until something succeeds. RetryUntil
 * pauses and reports through CurrentWaiter, which gives the waiter last put in force or else the
 * plain one. WatchedPoll is the polling loop for a wait that must also notice a reason to end.
 */
#include "board/wait/waiter.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "board/wait/outside_news.h"

namespace board {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Outside a call: the sysop's tools wait as they are told; SIGTERM and
// SIGHUP end them as they end any program.
class PlainWaiter : public Waiter {
 public:
  Woke Fds(pollfd* fds, int count, int mostMs) override {
    NoteOutsideNews();
    auto start = SteadyClock::now();
    for (;;) {
      // Worked out anew each turn, so signals cannot stretch the wait: 500 ms interrupted after
      // 200 polls for 300 more.
      int left = mostMs < 0 ? -1 : mostMs - MsSince(start);
      if (mostMs >= 0 && left <= 0) return Woke::kTimedOut;
      int ready = ::poll(fds, static_cast<nfds_t>(count), left);
      if (ready > 0) return Woke::kReady;
      if (ready == 0) return Woke::kTimedOut;
      if (errno != EINTR) return Woke::kReady;  // let the caller meet the error
    }
  }
  void Sleep(uint32_t ms) override {
    NoteOutsideNews();
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // On a signal nanosleep writes the time remaining into left, so the next turn sleeps only the
    // rest.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  void EndNow() override {}
  void Tell(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
};

PlainWaiter plainWaiter;
Waiter* current = nullptr;

}  // namespace

int MsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

Woke WatchedPoll(pollfd* fds, int count, int mostMs, const std::function<bool()>& watch) {
  auto start = SteadyClock::now();
  for (;;) {
    if (watch()) return Woke::kEnding;
    int slice = kWatchSliceMs;
    if (mostMs >= 0) {
      int left = mostMs - MsSince(start);
      if (left <= 0) return Woke::kTimedOut;
      // A bound of 450 ms gives slices of about 200, 200 and 50, with watch asked before each.
      slice = std::min(slice, left);
    }
    int ready = ::poll(fds, static_cast<nfds_t>(count), slice);
    if (ready > 0) return Woke::kReady;
    if (ready < 0 && errno != EINTR) return Woke::kReady;  // let the caller meet the error
  }
}

Waiter& CurrentWaiter() { return current ? *current : plainWaiter; }

void SetCurrentWaiter(Waiter* waiter) { current = waiter; }

bool RetryUntil(const std::function<bool()>& tryOnce, uint32_t stepMs, uint32_t mostMs,
                const std::string& waitingFor) {
  uint32_t waited = 0;
  bool told = false;
  for (;;) {
    if (tryOnce()) return true;
    // Stands after the try, so even a bound of 0 gets one.
    if (waited >= mostMs) return false;
    if (!told && waited >= kTellAfterMs) {
      CurrentWaiter().Tell(waitingFor);
      told = true;
    }
    CurrentWaiter().Sleep(stepMs);
    // Adds up the pauses alone; stepMs must be above 0 for the bound to be reached.
    waited += stepMs;
  }
}

}  // namespace board
