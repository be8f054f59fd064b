// Another node's call in a process of its own, for tests of what nodes
// share: it runs door code on the fixture board and then stays in the
// call, holding whatever it took, until it is killed as kill -9 would end
// a node: no destructor and no call-end handler runs.
//
//   OtherNode node7(board, 7, [] { (new BusyFlag)->Take(); });
//   ... the flag is held by a live node ...
//   node7.Kill();
//   ... and now by a node that is gone ...
#pragma once

#include <sys/types.h>

#include <functional>

#include "tests/harness/door_session.h"

namespace harness {

class OtherNode {
 public:
  // Returns once body has run in the other process.
  OtherNode(FixtureBoard& board, int node, const std::function<void()>& body);
  ~OtherNode();  // kills the process if it still runs
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

  void Kill();

 private:
  pid_t pid_ = -1;
};

}  // namespace harness
