#include "board/call/call_waiter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "board/call/call.h"
#include "board/wait/end_signals.h"

namespace board {

namespace {

using SteadyClock = std::chrono::steady_clock;

int MsSince(SteadyClock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

}  // namespace

std::optional<EndReason> CallWaiter::Watch() {
  if (call_.ending) return std::nullopt;
  if (EndSignalArrived() || call_.connection.LineDown()) return EndReason::kHangUp;
  if (call_.MinutesLeft() <= 0) return EndReason::kTimeUp;
  return std::nullopt;
}

Woke CallWaiter::Fds(pollfd* fds, int count, int mostMs) {
  auto start = SteadyClock::now();
  for (;;) {
    if (Watch()) return Woke::kEnding;
    int slice = kWatchSliceMs;
    if (mostMs >= 0) {
      int left = mostMs - MsSince(start);
      if (left <= 0) return Woke::kTimedOut;
      slice = std::min(slice, left);
    }
    int ready = ::poll(fds, static_cast<nfds_t>(count), slice);
    if (ready > 0) return Woke::kReady;
    if (ready < 0 && errno != EINTR) return Woke::kReady;  // let the caller meet the error
  }
}

void CallWaiter::Sleep(uint32_t ms) {
  call_.console.Flush();
  for (;;) {
    if (Watch()) EndNow();
    if (ms == 0) return;
    uint32_t slice = std::min<uint32_t>(ms, kWatchSliceMs);
    call_.clock.SleepMs(slice);
    ms -= slice;
  }
}

void CallWaiter::EndNow() {
  if (std::optional<EndReason> reason = Watch()) EndCall(*reason);
}

void CallWaiter::Tell(const std::string& line) {
  call_.Log(line);
  if (call_.ending) return;
  call_.console.Print("\r\n" + line + "\r\n");
  call_.console.Flush();
}

}  // namespace board
