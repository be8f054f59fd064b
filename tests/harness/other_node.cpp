#include "tests/harness/other_node.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

OtherNode::OtherNode(FixtureBoard& board, int node, const std::function<void()>& body) {
  int ready[2];
  int finish[2];
  if (pipe(ready) != 0) return;
  if (pipe(finish) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // Nothing of the parent's stays open here (another OtherNode's pipe
    // among it), so each node's pipes end with their own process.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != ready[1] && fd != finish[0]) close(fd);
    {
      DoorSession call(board, CallOptions{.node = node});
      call.Run([&] {
        body();
        char byte = 'r';
        if (write(ready[1], &byte, 1) != 1) _exit(3);
        while (read(finish[0], &byte, 1) > 0) {
        }
      });
    }
    _exit(0);  // the fixture's directory belongs to the parent
  }
  close(ready[1]);
  close(finish[0]);
  finish_ = finish[1];
  char byte;
  if (pid_ < 0 || read(ready[0], &byte, 1) != 1) Kill();
  close(ready[0]);
}

OtherNode::~OtherNode() { Kill(); }

void OtherNode::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (finish_ >= 0) close(finish_);
  finish_ = -1;
}

bool OtherNode::Finish() {
  if (pid_ <= 0) return false;
  close(finish_);
  finish_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace harness
