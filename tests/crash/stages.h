// The stages a trial kills the board in. Each runs a real call (or
// `msgbase post`) on node 1 up to the stage, then kills it a given time
// after the stage began; given no time, it runs the stage to its end and
// measures how long it takes, so that trials can kill at a random moment
// of it.
#pragma once

#include <string>
#include <vector>

#include "tests/crash/board_state.h"
#include "tests/crash/crash_board.h"

namespace crash {

struct StageRun {
  bool hit = false;          // the kill came while the stage was under way
  double windowMs = 0;       // how long the stage took (when measured)
  std::string problem;       // the stage was never reached
  MayChange may;             // what the killed work may have changed
  std::string replyPacket;   // a reply packet for the next caller to upload again
  std::vector<std::string> replySubjects;
};

struct Stage {
  const char* name;
  // tag names what the trial posts; killAfterUs < 0: measure the stage.
  StageRun (*run)(const CrashBoard& board, const std::string& tag, long killAfterUs);
  bool packetPointers;  // the trial caller's pointers are scattered first
  bool postsAgain;      // a `msgbase post` follows the kill (the base's lock)
};

const std::vector<Stage>& Stages();

}  // namespace crash
