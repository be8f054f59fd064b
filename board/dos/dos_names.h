// File names as DOS gave them to the door, on Linux.
//
// Paths may use "\" or "/" as the separator. Each part of a path that exists
// is found without regard to case, so "*.REP" finds demo1.rep and
// "DEMO1.REP" opens it; a file the door creates gets the name it gives.
// Wildcards match as DOS matched them, without regard to case; "**" is "*".
//
// A path that exists as given is taken at once. Otherwise each directory's
// names are looked up in an index of that directory, read once and trusted
// while the directory is the same one with the same modification time; the
// board's own creates, deletes and renames keep it up to date (Note...), and
// it is forgotten whenever an outside program has run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// The path to use on this system for a DOS-style path: separators turned
// to "/", every existing part matched without regard to case.
std::string ResolvePath(std::string_view dosPath);

// What stands at the path ResolvePath gave: whether anything does, and what
// lstat(2) said of it then.
struct FoundEntry {
  bool exists = false;
  struct stat info {};
};
std::string ResolvePath(std::string_view dosPath, FoundEntry& found);
// The same for a file about to be made or written, where a name that
// exists as given needs no look of its own (creating or appending opens it
// anyway): when its directory's index is known already, the one look that
// keeps the index true stands in for the look at the path, so a new file
// costs no look that finds nothing. Else as ResolvePath.
std::string ResolvePathToWrite(std::string_view dosPath, FoundEntry& found);

// text with the letters a to z in upper case, as DOS wrote its names and
// commands; every other byte stays.
std::string UpperCase(std::string_view text);

// True when name matches the DOS wildcard pattern (no directory part).
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The names in a directory (no "." or ".."), sorted; empty when it cannot
// be read. "" is the current directory.
std::vector<std::string> DirectoryNames(const std::string& directory);
// The names in a directory that match a DOS wildcard pattern, read afresh
// and sorted.
std::vector<std::string> MatchingNames(const std::string& directory, std::string_view pattern);
// The same, and the names read become the directory's index (as its own
// look would make it), so that the names the board looks up next in that
// directory need no listing of their own.
std::vector<std::string> MatchingNamesIndexed(const std::string& directory, std::string_view pattern);

// The board made, or removed, the file at a path ResolvePath gave.
void NoteCreated(const std::string& resolvedPath);
void NoteRemoved(const std::string& resolvedPath);
// The board renamed source to target, both as ResolvePath gave them.
void NoteRenamed(const std::string& source, const std::string& target);
// Something else may have changed any directory (an outside program ran).
void ForgetDirectoryIndexes();
// How often the indexes have been forgotten: what the board found of a
// directory's names holds only while this stays the same.
uint64_t DirectoryIndexesForgotten();

}  // namespace board
