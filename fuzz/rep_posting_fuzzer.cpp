// A reply file through posting: the input is the .MSG file of a reply
// packet, and the door's PostReplies posts it on the real board services
// into areas of every kind (each message kind, netmail, an area the caller
// may not read, a network area, the last area). Byte 127 of block 0 (the
// packet's header, which posting skips) turns the tear-line cut on when odd.
//
// Beyond the sanitizers: the call ends by itself (no hang-up), every base
// stays sound, and the caller's count of posted messages is what the bases
// hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/door_file.h"
#include "rep/post_replies.h"
#include "tests/harness/door_session.h"

namespace {

harness::FixtureBoard& Board() { return fuzz::BoardMadeOnce(fuzz::AddAreasOfEveryKind); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harness::FixtureBoard& board = Board();
  fuzz::ClearPostings(board);
  std::string replies(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile(board.Dir() + "node1/REPLY.MSG", replies);
  bool cut = size >= 128 && (data[127] & 1) != 0;

  harness::DoorSession call(board, {.ansi = (size & 1) != 0});
  board::EndReason reason = call.Run(
      [&] {
        DoorFile file("REPLY.MSG", kFileRead);
        PostReplies(file, cut);
        fuzz::Require(!file.IsOpen(), "PostReplies closes the reply file");
      },
      fuzz::Enters(8));
  fuzz::Require(reason == board::EndReason::kReturned, "posting ends without waiting for the caller");
  long stored = fuzz::CheckBasesSound(board.Config());
  fuzz::Require(stored == call.User().messagesPosted, "every message counted as posted is in a base");
  return 0;
}
