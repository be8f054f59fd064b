// DOS names and wildcards: the input is a wildcard pattern, a name and a
// path, parted by the piece mark. The pattern is matched against the name
// and searched for in a scratch directory whose names differ only in case
// (a file, a directory, a link, a name with a trailing dot); the path is
// resolved in that directory and opened as the door would open it.
//
// Beyond the sanitizers: matching ignores case; a name matches itself and
// "*.*" matches every name; a search finds only normal files its pattern
// matches; resolving a path changes only the case of its parts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "board/dos/dos_names.h"
#include "board/dos/file_runtime.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// The scratch directory, "dos/" in the fuzzer's own, made once.
const std::string& Root() {
  static const std::string root = [] {
    std::string dir = fuzz::ScratchDirectory() + "dos/";
    fs::create_directories(dir + "Upload/sub");
    for (const char* file : {"Upload/DEMO1.REP", "Upload/demo1.rep", "Upload/Notes.", "Upload/readme",
                             "Upload/a.b.c", "Upload/sub/Deep.TXT", "TOP.DAT"})
      fuzz::WriteFile(dir + file, file);
    fs::create_symlink("DEMO1.REP", dir + "Upload/Link.REP");
    return dir;
  }();
  return root;
}

// A part of a path as DOS compares it: case and a trailing dot do not count.
std::string DosKey(std::string part) {
  for (char& c : part)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (part.size() > 1 && part.back() == '.' && part != "..") part.pop_back();
  return part;
}

std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path + "/") {
    if (c != '/' && c != '\\') {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  return parts;
}

void MatchNames(const std::string& pattern, const std::string& name) {
  bool matches = board::MatchesWildcard(pattern, name);
  fuzz::Require(board::MatchesWildcard(fuzz::Flipped(pattern), name) == matches &&
                    board::MatchesWildcard(pattern, fuzz::Flipped(name)) == matches,
                "wildcards match without regard to case");
  fuzz::Require(board::MatchesWildcard(name, name), "a name matches itself");
  fuzz::Require(board::MatchesWildcard("*.*", name) && board::MatchesWildcard("*", name),
                "\"*.*\" and \"*\" match every name");
}

void Search(const std::string& pattern) {
  board::FileRuntime files;
  std::string wildcard = Root() + "Upload/" + pattern;
  std::string namePattern = wildcard.substr(wildcard.find_last_of("/\\") + 1);
  FindData found{};
  for (int status = files.FindFirst(wildcard.c_str(), &found); status == 0; status = files.FindNext(&found)) {
    fuzz::Require(board::MatchesWildcard(namePattern, found.name), "a search finds what its pattern matches");
    std::string directory = board::ResolvePath(wildcard.substr(0, wildcard.size() - namePattern.size()));
    // A pattern with ".." may search a directory that others change: a file
    // gone since the search proves nothing.
    struct stat info {};
    if (lstat((directory + found.name).c_str(), &info) == 0)
      fuzz::Require(S_ISREG(info.st_mode), "a search finds only normal files");
  }
  files.FindClose(&found);
}

void Resolve(const std::string& path) {
  std::string dosPath = Root() + path;
  std::string resolved = board::ResolvePath(dosPath);
  std::vector<std::string> asked = PathParts(dosPath), got = PathParts(resolved);
  fuzz::Require(asked.size() == got.size(), "resolving keeps every part of a path");
  for (size_t i = 0; i < asked.size(); ++i)
    fuzz::Require(DosKey(asked[i]) == DosKey(got[i]), "resolving changes only the case of a part");
  board::FileRuntime files;
  int handle = files.Open(dosPath.c_str(), kFileRead);
  if (handle >= 0) files.Close(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = fuzz::Pieces(data, size, 3);
  std::string pattern = fuzz::AsPassed(pieces[0]), name = fuzz::AsPassed(pieces[1]);
  std::string path = fuzz::AsPassed(pieces[2]);
  MatchNames(pattern, name);
  Search(pattern);
  Resolve(path);
  return 0;
}
