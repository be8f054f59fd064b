// The archivers the door's command texts name, mapped to the programs of
// this system that do the same: add these files to this archive (which may
// already exist), or extract this archive's files, without their
// directories, into this directory.
#pragma once

#include <string>
#include <vector>

namespace board {

enum class ArchiveFormat { kZip, kArj, kLzh };
enum class ArchiveAction { kAdd, kExtract };

struct ArchiverEntry {
  const char* dosProgram;  // as the door names it, without ".EXE"
  const char* dosVerb;     // the DOS program's command word, "" when it has none
  ArchiveFormat format;
  ArchiveAction action;
  // The argument vector: "@ARCHIVE" the archive, "@FILES" the files to add,
  // "@DIR" the directory to extract into.
  std::vector<const char*> arguments;
  // The program stores the paths it is given, so it is run once per
  // directory, in that directory, with plain names.
  bool runInFileDirectory;
  // The program leaves a backup of the archive it added to: name.bak.
  bool leavesBackup;
};

// The entry for the door's program and verb (matched without regard to
// case; a directory and ".EXE" or ".COM" on the program are ignored), or
// null when the board has no such program.
const ArchiverEntry* FindArchiver(const std::string& dosProgram, const std::string& dosVerb);

// True when the door's program names an archiver of the table, whatever verb.
bool IsArchiverProgram(const std::string& dosProgram);

// The programs of this system that add to and extract from archives of
// format, in the table's order.
std::vector<std::string> ArchiverPrograms(ArchiveFormat format);

// The argument vector of an entry for one run.
std::vector<std::string> ArchiverArguments(const ArchiverEntry& entry, const std::string& archive,
                                           const std::vector<std::string>& files,
                                           const std::string& directory);

}  // namespace board
