// An outside program's process, from its start to its end: it leads a
// process group of its own, it is waited for through the waiter in force
// (so a hang-up, the caller's time or an end signal stop the wait), and
// when it is done, or must be stopped, its whole group goes with it, so
// nothing it started is left running.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace board {

// How long a program that is asked to end (SIGTERM) may take before it is
// killed (SIGKILL): one that ran past its bound while the call goes on, and
// one of a call that is ending (the caller hung up, his time ran out, an
// end signal came), whose caller waits for nothing more.
inline constexpr int kEndGraceMs = 3000;
inline constexpr int kEndingCallGraceMs = 500;

enum class ChildEnd {
  kExited,      // it ended by itself
  kOverran,     // it ran past its bound and was ended
  kCallEnding,  // the call ends (hang-up, time up, an end signal); it was ended
};

// True once child has ended (it is not reaped here).
bool ChildHasEnded(pid_t child);

// A descriptor that becomes readable when child ends; -1 where the kernel
// has none (the caller then looks in short steps).
int OpenProcessFd(pid_t child);

// Milliseconds left of mostSeconds since start; -1 for no bound (0), and
// at most 0 once it has passed.
int MsLeftOf(int mostSeconds, std::chrono::steady_clock::time_point start);

// Waits for child, the leader of its own group, to end: at most mostSeconds
// (0: no bound of its own). Returns with the child not yet reaped.
ChildEnd WaitForChild(pid_t child, int mostSeconds);

// Ends the child's group (at once when the child exited by itself, else
// SIGTERM and, after the grace of its kind of end, SIGKILL), then reaps the
// child; returns its wait status.
int Reap(pid_t child, ChildEnd end);

// Makes group the foreground of the terminal tty (the board's own
// terminal, while a program uses it).
void GiveTerminal(int tty, pid_t group);

}  // namespace board
