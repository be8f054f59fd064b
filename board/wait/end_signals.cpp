#include "board/wait/end_signals.h"

#include <signal.h>

namespace board {

namespace {
volatile sig_atomic_t endSignal = 0;
void OnEndSignal(int) { endSignal = 1; }
}  // namespace

void WatchEndSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait returns at once
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool EndSignalArrived() { return endSignal != 0; }

}  // namespace board
