// VELQUIN.BSY in the host's system directory: while it exists, one node is
// processing replies and every other node stays out.
//
// The flag is taken by one exclusive create, so the test for it and its
// creation are a single step: two nodes starting in the same instant can
// never both hold it. The board owns the flag for the call that made it, so
// a flag left by a call that has ended (a node killed while it posted) is
// taken over by the next create at once, while one of a live node is
// respected; a refusal is written to the board's log. While it is held,
// RemoveBusyFlag is the call-end handler, so a dropped call does not leave
// the flag behind.
#pragma once

#include <cstddef>

enum class BusyFlagTake {
  kTaken,         // this node holds the flag now
  kHeldElsewhere, // another node holds it; nothing was changed
  kCannotCreate,  // no flag exists, but none could be made here
};

// "%sVELQUIN.BSY" of the host's system directory.
void BusyFlagPath(char* path, size_t size);

// Deletes the flag file, whoever made it.
void DeleteBusyFlag();

// The flag held for one run of the reply command. Release (or the end of
// scope) deletes it and puts back the call-end handler that was there before.
class BusyFlag {
 public:
  BusyFlag() = default;
  ~BusyFlag() { Release(); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  // Creates the flag with its 256-byte block naming the caller and the node,
  // then installs RemoveBusyFlag as the call-end handler.
  BusyFlagTake Take();
  // Deletes the flag, removes the handler and restores the saved one; does
  // nothing when the flag is not held.
  void Release();
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};
