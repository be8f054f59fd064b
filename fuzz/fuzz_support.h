// What the fuzzers share: the pieces of one input, a scratch directory of
// the fuzzer's own, a check that stops the fuzzer when something the board
// promises does not hold, and the door's outside programs kept to what is
// safe to run on a made-up input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/config/board_config.h"
#include "tests/harness/scripted_connection.h"

namespace fuzz {

// Where one input holds several files or texts, this mark parts them (the
// dictionaries know it, so the fuzzer finds it soon).
inline constexpr std::string_view kPieceMark = "\x1fVQ\x1f";

// The input cut at kPieceMark into exactly count pieces: missing ones are
// empty, and the last one takes the rest, marks and all.
std::vector<std::string> Pieces(const uint8_t* data, size_t size, size_t count);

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

// Requires that every area's base opens and each of its messages reads
// whole with the board's own reader; returns how many messages they hold.
long CheckBasesSound(const board::BoardConfig& config);

}  // namespace fuzz
