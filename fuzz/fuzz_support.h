// What the fuzzers share: the pieces of one input and the texts made of
// them, a scratch directory of the fuzzer's own, a check that stops the
// fuzzer when something the board promises does not hold, and the door's
// outside programs kept to what is safe to run on a made-up input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/config/board_config.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/scripted_connection.h"

namespace fuzz {

// Where one input holds several files or texts, this mark parts them (the
// dictionaries know it, so the fuzzer finds it soon).
inline constexpr std::string_view kPieceMark = "\x1fVQ\x1f";

// The input cut at kPieceMark into exactly count pieces: missing ones are
// empty, and the last one takes the rest, marks and all.
std::vector<std::string> Pieces(const uint8_t* data, size_t size, size_t count);

// A text as a service of the door's table receives it: up to its first zero.
std::string AsPassed(const std::string& text);

// Letters a to z and A to Z in the other case.
std::string Flipped(std::string text);

// A directory of this process's own, ending with "/", removed at its end.
const std::string& ScratchDirectory();

// Writes bytes as a new file at path (whatever stood there goes).
void WriteFile(const std::string& path, std::string_view bytes);
void RemoveFile(const std::string& path);

// Stops the fuzzer with a message when holds is false, so that libFuzzer
// keeps the input as a finding.
void Require(bool holds, const char* what);

// Enough Enters for every "Press [Enter]" one command may show; a call that
// runs out of them hangs up.
harness::Script Enters(int count);

// Menu functions 7 and 0x21 while a fuzzer drives the door. Archivers run
// as on the board. A transfer protocol or the sysop's shell never starts
// (its command may come from the input) and ends with protocolExitCode. An
// upload brings the given files into the directory asked for, as the
// caller's protocol would. Install from inside a DoorSession body: binding
// the call fills the service table afresh.
struct OutsidePrograms {
  int protocolExitCode = 0;
  std::vector<std::pair<std::string, std::string>> uploads;  // name, bytes
};
void StandInForOutsidePrograms(OutsidePrograms& programs);

// The fuzzer's fixture board, made by make(board) on first use and kept for
// every input after (each lambda gives a board of its own).
template <typename Make>
harness::FixtureBoard& BoardMadeOnce(Make make) {
  static harness::FixtureBoard board;
  static const bool made = (make(board), true);
  (void)made;
  return board;
}

// Areas of every kind a message may go to: 1 (the reply decides whether it
// is private), 2 (always private), 3 (always public), 4 a network area,
// 5 netmail, 6 one the caller (level 10) may not read, 8192 the last.
void AddAreasOfEveryKind(harness::FixtureBoard& board);

// Removes what posting leaves on the board, so that the next input finds
// it as before: the areas' bases, node 1's work and duplicate-check files
// and the activity log.
void ClearPostings(harness::FixtureBoard& board);

// Requires that every area's base opens and each of its messages reads
// whole with the board's own reader; returns how many messages they hold.
long CheckBasesSound(const board::BoardConfig& config);

}  // namespace fuzz
