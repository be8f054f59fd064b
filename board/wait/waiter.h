// How the board waits. Every wait that can last (a lock another process
// holds, a pause, an outside program) goes through the waiter in force.
// Inside a call that is the call's own: it watches the caller's line, his
// time and the end signals (SIGHUP, SIGTERM), and ends the call when any of
// them says so, so no caller and no node waits on another process for
// ever. Outside a call (the sysop's tools) the plain waiter only waits.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace board {

// What ended a wait on a descriptor.
enum class Woke {
  kReady,     // the descriptor has the events asked for
  kTimedOut,  // the wait's own bound passed first
  kEnding,    // the call is to end (hang-up, time up, an end signal)
};

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Waits up to mostMs of real time (-1: no bound) until one of count
  // descriptors has the events asked for (their revents then say which);
  // a descriptor of -1 is passed over. On kEnding the caller tidies up
  // what it started (ends its child program) and then calls EndNow().
  virtual Woke Fds(pollfd* fds, int count, int mostMs) = 0;
  // The same for one descriptor.
  Woke Fd(int fd, short events, int mostMs) {
    pollfd one{fd, events, 0};
    return Fds(&one, 1, mostMs);
  }
  // Pauses for ms; inside a call the call ends instead (EndNow) as soon as
  // the watch sees a reason.
  virtual void Sleep(uint32_t ms) = 0;
  // Ends the call if the watch sees a reason to (and then does not
  // return); returns when there is none. The plain waiter has nothing to
  // end.
  virtual void EndNow() = 0;
  // Tells whoever waits, in one line, what a long wait waits for.
  virtual void Tell(const std::string& line) = 0;
};

// Milliseconds of real time since start.
int MsSince(std::chrono::steady_clock::time_point start);

// How often a watched wait looks at what it watches.
inline constexpr int kWatchSliceMs = 200;

// A wait on descriptors that asks watch between slices of kWatchSliceMs
// (and first): kEnding as soon as it says true. The rest as Waiter::Fds.
Woke WatchedPoll(pollfd* fds, int count, int mostMs, const std::function<bool()>& watch);

// The waiter in force: the bound call's, else the plain one.
Waiter& CurrentWaiter();
// Puts waiter in force (null: the plain one again).
void SetCurrentWaiter(Waiter* waiter);

// A wait that lasts this long tells what it waits for.
inline constexpr uint32_t kTellAfterMs = 3000;

// Tries again every stepMs through the current waiter until tryOnce gives
// true (returns true) or mostMs have passed (returns false). After
// kTellAfterMs of trying, waitingFor is told once.
bool RetryUntil(const std::function<bool()>& tryOnce, uint32_t stepMs, uint32_t mostMs,
                const std::string& waitingFor);

}  // namespace board
