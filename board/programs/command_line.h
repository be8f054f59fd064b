// The data text of menu function 7, taken apart.
//
// The text starts with option codes ("*N", "*Q", "*C", "*X"), then the
// command. What the codes mean on this board:
//   *C  the command is a line for the DOS command shell; its leading "/c"
//       (the shell's "run this, then exit") is dropped and the next word
//       names the program.
//   *Q  quiet: the program's output stays off the caller's screen. The board
//       keeps every outside program off the screen (archivers write to the
//       board's log; a transfer protocol owns the line), so this is noted
//       only.
//   *N  no pause after the program; the board never pauses, so noted only.
//   *X  swap the host out of memory first; nothing to do here, noted only.
// After the codes the command is split into words on blanks; DOS has no
// quoting, so a quote is an ordinary character. A doubled "*" stands for
// one "*" (a single "*" starts an option code in the text the door builds).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace board {

struct OptionCodes {
  bool commandShell = false;  // *C
  bool quiet = false;         // *Q
  bool noPause = false;       // *N
  bool swapOut = false;       // *X
};

struct CommandLine {
  OptionCodes options;
  std::vector<std::string> words;  // the program first; empty: no command
};

CommandLine ParseDataText(std::string_view dataText);

// True when word holds a DOS wildcard ("*" or "?").
bool HasWildcard(std::string_view word);

// The directory part of a DOS path, up to and including its last separator
// ("\" or "/"); empty when it has none.
std::string DirectoryPart(std::string_view dosPath);
// The part after the last separator.
std::string NamePart(std::string_view dosPath);

// The normal files that a DOS path names, as absolute paths on this
// system: a wildcard in its last part is matched against the directory
// without regard to case (sorted by name); a plain name is found without
// regard to case and given when it is a normal file. Nothing that matches
// gives an empty list.
std::vector<std::string> ExpandFileArgument(std::string_view dosPath);

// A DOS path resolved and made absolute, so that no argument handed to a
// program can start with "-" and read as an option.
std::string AbsolutePath(std::string_view dosPath);

}  // namespace board
