#include "board/programs/program_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "board/wait/waiter.h"

namespace board {

namespace {

constexpr size_t kPiece = 65536;
// The caller's bytes the program has not taken yet; past this the line is
// not read until it takes some.
constexpr size_t kMostWaiting = 1 << 20;

// The program's output still in the pair once it has ended.
void PassOnTheRest(int programEnd, Connection& line) {
  char piece[kPiece];
  ssize_t got;
  while ((got = ::read(programEnd, piece, sizeof piece)) > 0)
    if (!line.Write(std::string_view(piece, static_cast<size_t>(got)))) return;
}

}  // namespace

ChildEnd RelayUntilEnd(pid_t child, int programEnd, Connection& line, int mostSeconds) {
  ::fcntl(programEnd, F_SETFL, ::fcntl(programEnd, F_GETFL) | O_NONBLOCK);
  const int processFd = OpenProcessFd(child);
  const auto start = std::chrono::steady_clock::now();
  std::string toProgram;
  bool programOpen = true;
  bool lineReady = true;  // the line may hold bytes already (typed ahead)
  char piece[kPiece];
  ChildEnd end = ChildEnd::kExited;
  for (;;) {
    if (lineReady && toProgram.size() < kMostWaiting) {
      int got = line.ReadForProgram(piece, sizeof piece);
      if (got > 0) toProgram.append(piece, static_cast<size_t>(got));
    }
    while (!toProgram.empty()) {
      ssize_t put = ::write(programEnd, toProgram.data(), toProgram.size());
      if (put <= 0) break;  // it takes no more now (or has closed its input)
      toProgram.erase(0, static_cast<size_t>(put));
    }
    if (ChildHasEnded(child)) {
      ::fcntl(programEnd, F_SETFL, ::fcntl(programEnd, F_GETFL) & ~O_NONBLOCK);
      PassOnTheRest(programEnd, line);
      break;
    }
    int left = MsLeftOf(mostSeconds, start);
    if (left == 0) {
      end = ChildEnd::kOverran;
      break;
    }
    short toward = static_cast<short>(POLLIN | (toProgram.empty() ? 0 : POLLOUT));
    pollfd watched[3] = {
        {processFd, POLLIN, 0},
        {programOpen ? programEnd : -1, toward, 0},
        {toProgram.size() < kMostWaiting ? line.RelayFd() : -1, POLLIN, 0},
    };
    // Without a process descriptor the end is looked for in short steps.
    int most = processFd >= 0 ? left : 20;
    if (CurrentWaiter().Fds(watched, 3, most) == Woke::kEnding) {
      end = ChildEnd::kCallEnding;
      break;
    }
    if (watched[1].revents & (POLLIN | POLLHUP)) {
      ssize_t got = ::read(programEnd, piece, sizeof piece);
      if (got > 0) line.Write(std::string_view(piece, static_cast<size_t>(got)));
      if (got == 0) programOpen = false;  // it closed its output; its end comes next
    }
    lineReady = (watched[2].revents & (POLLIN | POLLHUP)) != 0;
  }
  if (processFd >= 0) ::close(processFd);
  return end;
}

}  // namespace board
