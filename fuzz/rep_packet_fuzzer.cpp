// A reply packet through "Upload Mail": the input is the REP archive a
// remote caller uploads. The door takes the busy flag, tells the archive's
// kind by its first bytes, has the board unpack it with the real unzip, arj
// or lhasa, and posts the reply file it holds, with the tear-line cut on.
// Only the upload itself is played (see OutsidePrograms).
//
// Beyond the sanitizers: the command ends by itself and lets go of the busy
// flag; the upload directory holds nothing but plain files afterwards (no
// link, no directory, nothing left of the unpacking); every base stays
// sound and holds what the caller is counted as having posted.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "rep/process_replies.h"
#include "tests/harness/door_session.h"

namespace {

namespace fs = std::filesystem;

harness::FixtureBoard& Board() {
  return fuzz::BoardMadeOnce([](harness::FixtureBoard& board) {
    fuzz::AddAreasOfEveryKind(board);
    board.Ini("UploadPath", board.Dir() + "upload/").Ini("Cut", "YES");
  });
}

// The upload directory as each packet finds it: made afresh.
void ClearUploads(harness::FixtureBoard& board) {
  std::error_code ignored;
  fs::remove_all(board.Dir() + "upload", ignored);
  fs::create_directories(board.Dir() + "upload");
}

bool OnlyPlainFiles(const std::string& directory) {
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
    if (!fs::is_regular_file(it->symlink_status(error))) return false;
  return !error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harness::FixtureBoard& board = Board();
  fuzz::ClearPostings(board);
  ClearUploads(board);
  fuzz::OutsidePrograms programs;
  programs.uploads.push_back({"DEMO.REP", std::string(reinterpret_cast<const char*>(data), size)});

  harness::DoorSession call(board, {.speed = 38400});
  board::EndReason reason = call.Run(
      [&] {
        fuzz::StandInForOutsidePrograms(programs);
        ProcessReplies();
      },
      fuzz::Enters(8));
  fuzz::Require(reason == board::EndReason::kReturned, "the upload ends without waiting for the caller");
  fuzz::Require(!board.Exists("system/VELQUIN.BSY"), "the busy flag is let go");
  fuzz::Require(OnlyPlainFiles(board.Dir() + "upload"), "the upload directory holds only plain files");
  long stored = fuzz::CheckBasesSound(board.Config());
  fuzz::Require(stored == call.User().messagesPosted, "every message counted as posted is in a base");
  return 0;
}
