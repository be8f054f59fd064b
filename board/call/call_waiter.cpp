/*
 * A call's waits pass through here: each first notes outside news and lets go of the message base,
 * then waits with Watch looking on. Fds hands that watch to WatchedPoll, while Sleep asks it
 * between slices and ends the call itself through EndCall.
 */
#include "board/call/call_waiter.h"

#include <algorithm>

#include "board/call/call.h"
#include "board/wait/end_signals.h"
#include "board/wait/outside_news.h"

namespace board {

std::optional<EndReason> CallWaiter::Watch() {
  if (call_.ending) return std::nullopt;
  if (EndSignalArrived() || call_.connection.LineDown()) return EndReason::kHangUp;
  if (call_.MinutesLeft() <= 0) return EndReason::kTimeUp;
  return std::nullopt;
}

// No wait holds what the call's posts kept (MessageBase::LetGo): another
// node may be waiting for it.
Woke CallWaiter::Fds(pollfd* fds, int count, int mostMs) {
  NoteOutsideNews();
  call_.messages.LetGo();
  return WatchedPoll(fds, count, mostMs, [this] { return Watch().has_value(); });
}

void CallWaiter::Sleep(uint32_t ms) {
  NoteOutsideNews();
  call_.messages.LetGo();
  call_.console.Flush();
  for (;;) {
    // Asked before the test for zero, so Sleep(0) still notices a lost line.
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
  // An ending call gets the line in the log only.
  if (call_.ending) return;
  call_.console.Print("\r\n" + line + "\r\n");
  call_.console.Flush();
}

}  // namespace board
