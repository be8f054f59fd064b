// The serials of the MSGIDs the board writes into network areas ("2:280/464
// 6b289a78"): never the same twice for the board's address, whichever node,
// area or program takes one, so that no tosser downstream takes two
// messages for one.
//
// On a board whose board.cfg names a sequencer directory (`seqdir`) every
// serial comes from there, shared with the other FidoNet programs of the
// machine that write for the same address (their SeqDir). Otherwise the
// board keeps its own: msgserial.dat in the board directory, the last
// serial given, changed under its lock by every node. A node may keep that
// lock for its next serials (LockAfter::kKeep): it then writes a serial a
// little ahead of the one it gives, so that serials go on from there after
// a kill, and gives the next ones from memory; letting go, it writes the
// last serial it gave, as a node that took one at a time would have.
#pragma once

#include <cstdint>
#include <string>

#include "board/jam/jam_file.h"
#include "board/jam/jam_lock.h"

namespace board {

// The serial file of a board without a sequencer directory.
inline constexpr const char* kSerialFile = "msgserial.dat";

// Takes one serial from a sequencer directory, as every program that shares
// it does. The directory holds one file named by the next serial, in 8
// lower-case hex digits, plus ".seq". A taker finds the highest such name n
// (and removes any lower ones), takes s = the larger of n and the current
// Unix time, and renames the file to s + 1: the rename succeeding makes s
// its own; one that finds the file gone (another took it first) or its new
// name there looks again. An empty directory gets its file, made
// exclusively, and is taken from at once. Lost races are retried through
// the waiter, a bounded number of times; a directory that cannot be read
// or written, or whose serials have run out, is an error naming it.
[[nodiscard]] jam::Status TakeSequencerSerial(const std::string& directory, uint32_t& serial);

class MsgIdSerials {
 public:
  // seqDirectory empty: serials from msgserial.dat in boardDirectory.
  MsgIdSerials(std::string boardDirectory, std::string seqDirectory);
  ~MsgIdSerials();  // lets go of a kept lock
  MsgIdSerials(const MsgIdSerials&) = delete;
  MsgIdSerials& operator=(const MsgIdSerials&) = delete;

  // The next serial; an error (nothing taken) when none can be had. The
  // sequencer directory's serials are never kept: others take from it
  // without the board's lock.
  [[nodiscard]] jam::Status Next(uint32_t& serial, jam::LockAfter after = jam::LockAfter::kLetGo);
  // Writes the last serial given and lets go of a kept lock; nothing while
  // a serial is being taken (its own wait asks for this).
  void LetGo();

 private:
  [[nodiscard]] jam::Status NextFromSerialFile(uint32_t& serial, bool keep);

  std::string boardDirectory_;
  std::string seqDirectory_;
  // msgserial.dat, open once a serial was taken from it; opened again by
  // its name when another program replaced or deleted it.
  jam::File serialFile_;
  jam::Lock lock_;
  bool taking_ = false;
  // While the lock is kept: the last serial given, and what the file holds
  // (that serial, or one ahead of it).
  uint32_t given_ = 0, written_ = 0;
};

}  // namespace board
