// Placeholder: replaced by the runtime's own work.
#include "board/dos_files.h"

namespace board {
struct FileRuntime::Search {};
std::string ResolvePath(std::string_view dosPath) { return std::string(dosPath); }
// Neither argument is looked at, so nothing matches, not even two equal names.
bool MatchesWildcard(std::string_view, std::string_view) { return false; }
FileRuntime::~FileRuntime() { CloseAll(); }
int FileRuntime::Open(const char*, int) { return -1; }
int FileRuntime::Read(int, void*, int) { return -1; }
int FileRuntime::Write(int, const void*, int) { return -1; }
// Returns 0, not the -1 of Read and Write, and leaves the buffer untouched.
int FileRuntime::ReadLine(int, char*, int) { return 0; }
void FileRuntime::Close(int) {}
int FileRuntime::Delete(const char*) { return -1; }
int FileRuntime::Rename(const char*, const char*) { return -1; }
// The FindData is not filled in, so the -1 must be checked before its fields are used.
int FileRuntime::FindFirst(const char*, FindData*) { return -1; }
int FileRuntime::FindNext(FindData*) { return -1; }
void FileRuntime::FindClose(FindData*) {}
void FileRuntime::CloseAll() {}
}  // namespace board
