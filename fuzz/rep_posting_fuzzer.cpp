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

harness::FixtureBoard& Board() {
  static harness::FixtureBoard board;
  static bool made = [] {
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL", .messageKind = 0});
    board.Area({.number = 2, .name = "Private", .qwkTag = "PRIV", .messageKind = 1});
    board.Area({.number = 3, .name = "Public", .qwkTag = "PUB", .messageKind = 2});
    board.Area({.number = 4, .name = "Echo", .qwkTag = "ECHO", .network = true});
    board.Area({.number = 5, .name = "Netmail", .qwkTag = "NET", .netmail = true});
    board.Area({.number = 6, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 100});
    board.Area({.number = 8192, .name = "Last", .qwkTag = "LAST"});
    board.Config();
    return true;
  }();
  (void)made;
  return board;
}

// What one input leaves behind goes before the next: the bases, the work
// and duplicate-check files and the activity log.
void ClearBoard(harness::FixtureBoard& board) {
  for (const board::AreaConfig& area : board.Config().areas)
    for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"}) fuzz::RemoveFile(area.basePath + extension);
  for (const char* file : {"node1/msgtmp.", "node1/msgtmp2.", "module/CR1.$$$", "module/VELQUIN.DAT"})
    fuzz::RemoveFile(board.Dir() + file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harness::FixtureBoard& board = Board();
  ClearBoard(board);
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
