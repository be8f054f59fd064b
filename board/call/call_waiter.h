// The waiter of a call: every wait inside it watches the caller's line,
// his time and the end signals, and ends the call on any of them, within
// kWatchSliceMs (board/wait/waiter.h). While the call is already ending (its call-end handler
// runs, or it unwinds) waits only wait: the watch has done its work, and
// what runs then must be able to take a lock for a moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/wait/waiter.h"

namespace board {

class Call;
enum class EndReason : int;

class CallWaiter : public Waiter {
 public:
  explicit CallWaiter(Call& call) : call_(call) {}

  Woke Fds(pollfd* fds, int count, int mostMs) override;
  void Sleep(uint32_t ms) override;
  void EndNow() override;
  // Shown to the caller on a line of its own, and written to the log.
  void Tell(const std::string& line) override;

  // Why the call must end now, if it must: the line is gone (or SIGHUP or
  // SIGTERM came), or the caller's time is up.
  std::optional<EndReason> Watch();

 private:
  Call& call_;
};

}  // namespace board
