#include "tests/harness/other_node.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

OtherNode::OtherNode(FixtureBoard& board, int node, const std::function<void()>& body) {
  int ready[2];
  if (pipe(ready) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Nothing of the parent's stays open here (a test's line to a board
    // program among it), so what the parent closes is closed.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != ready[1]) close(fd);
    DoorSession call(board, CallOptions{.node = node});
    call.Run([&] {
      body();
      if (write(ready[1], "r", 1) != 1) _exit(3);
      for (;;) pause();
    });
    _exit(3);
  }
  close(ready[1]);
  char byte;
  if (pid_ < 0 || read(ready[0], &byte, 1) != 1) Kill();
  close(ready[0]);
}

OtherNode::~OtherNode() { Kill(); }

void OtherNode::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace harness
