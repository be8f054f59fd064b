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

void CutTagline() {
  {
    DoorFile text(kMessageWorkFile, kFileReadText);
    if (!text.IsOpen()) return;
    DoorFile copy(kCutWorkFile, kFileCreateText);
    if (!copy.IsOpen()) return;
    char line[kLinePiece + 1];
    bool written = true;
    while (text.ReadLine(line, sizeof line)) {
      if (IsTearLine(line)) break;
      int length = static_cast<int>(std::strlen(line));
      if (copy.Write(line, length) != length) {
        written = false;
        break;
      }
    }
    if (!written) {
      copy.Close();
      HostFileDelete(kCutWorkFile);
      return;
    }
  }
  HostFileRename(kCutWorkFile, kMessageWorkFile);
}
