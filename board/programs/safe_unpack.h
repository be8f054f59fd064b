// Files that arrive from a caller: names made safe, archives unpacked so
// that nothing lands outside the target directory.
#pragma once

#include <string>
#include <string_view>

#include "board/programs/program_runner.h"

namespace board {

// The name itself when DOS could have held it (letters, digits, the bytes
// above 0x7F and . _ - ! # $ % & ' ( ) @ ^ ` { } ~; not starting with "." or
// "-"); otherwise the same name with every other byte turned to "_". Never
// empty, never "." or "..".
std::string SafeDosName(std::string_view name);

// Gives the file directory/name a safe name if it has none, choosing one that
// no file in the directory has (without regard to case). Returns the name the
// file has afterwards; the old name when the rename failed.
std::string RenameToSafeName(const std::string& directory, const std::string& name);

// The files of one archive that are moved into the target. A reply packet
// holds a handful; those past the bound are dropped, with one line in the
// board's log.
inline constexpr size_t kMostUnpackedFiles = 256;

// Runs an extractor (run.argv; its "@DIR" already replaced by tempDirectory)
// in a fresh private directory inside target, then moves only the regular
// files it made up into target by their base names made safe, replacing a
// file of that name (without regard to case), at most kMostUnpackedFiles of
// them. Links, devices and directories are dropped; the private directory
// is removed.
// MakeUnpackDirectory makes that directory ("" on failure).
std::string MakeUnpackDirectory(const std::string& target);
ProgramResult UnpackInto(ProgramRun run, const std::string& tempDirectory,
                         const std::string& target);

}  // namespace board
