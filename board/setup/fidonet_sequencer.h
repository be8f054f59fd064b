// The sequencer directories the machine's other FidoNet programs take their
// MSGID serials from: $SEQDIR when it is set, and every SeqDir of their
// configuration, fidoconfig ($FIDOCONFIG, else /etc/fido/config or
// /usr/local/etc/fido/config, with the files it includes). A board that
// writes MSGIDs for the same address and takes its serials elsewhere can
// give a message the MSGID of another program's, which a tosser that
// drops duplicates then drops; `check` warns of it.
#pragma once

#include <string>
#include <vector>

#include "board/config/board_config.h"

namespace board {

struct NamedSequencer {
  std::string where;      // the file and line, or "$SEQDIR"
  std::string directory;  // as named there
};

// The sequencer directories named on this machine, in the order found.
std::vector<NamedSequencer> OtherProgramsSequencers();

// One warning line for each sequencer directory named on the machine that
// the board's MSGIDs do not come from; none for a board without network
// areas, which writes no MSGID.
std::vector<std::string> SequencerWarnings(const BoardConfig& config);

}  // namespace board
