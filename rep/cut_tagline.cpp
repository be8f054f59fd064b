#include "rep/cut_tagline.h"

#include <cstring>

#include "host/door_file.h"

namespace {
// Lines are read in pieces of at most this many characters; each piece
// counts as a line of its own.
constexpr int kLinePiece = 2047;
}  // namespace

bool IsTearLine(const char* line) {
  return std::strncmp(line, "---", 3) == 0 && line[3] != '-';
}

bool CutTagline() {
  {
    DoorFile text(kMessageWorkFile, kFileReadText);
    if (!text.IsOpen()) return true;  // no text, nothing to cut
    DoorFile copy(kCutWorkFile, kFileCreateText);
    bool written = copy.IsOpen();
    char line[kLinePiece + 1];
    while (written && text.ReadLine(line, sizeof line)) {
      if (IsTearLine(line)) break;
      int length = static_cast<int>(std::strlen(line));
      written = copy.Write(line, length) == length;
    }
    // What the runtime held back is written at the close, which may fail too.
    bool closed = copy.Close();
    if (!written || !closed) {
      HostFileDelete(kCutWorkFile);
      return false;
    }
  }
  if (HostFileRename(kCutWorkFile, kMessageWorkFile) == 0) return true;
  HostFileDelete(kCutWorkFile);
  return false;
}
