/*
 * Sends bytes to a descriptor until none are left, and probes one for closure without blocking; no
 * state is kept between calls.
 */
#include "board/terminal/line_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "board/wait/end_signals.h"

namespace board {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      // A write may take only part: of 10 bytes with 4 written, the remaining 6 go round again.
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    // A signal that ends the call ends a write the caller does not take.
    if (written < 0 && errno == EINTR && !EndSignalArrived()) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full non-blocking descriptor sleeps here without a time limit.
      pollfd output{fd, POLLOUT, 0};
      if (::poll(&output, 1, -1) >= 0 || (errno == EINTR && !EndSignalArrived())) continue;
    }
    return false;
  }
  return true;
}

bool LineClosed(int fd) {
  pollfd input{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&input, 1, 0) <= 0) return false;
  bool closed = (input.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0;
  return closed && (input.revents & POLLIN) == 0;
}

}  // namespace board
