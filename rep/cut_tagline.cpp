#include "rep/cut_tagline.h"

#include <cstring>

namespace {
// Lines are read in pieces of at most this many characters; each piece
// counts as a line of its own.
constexpr size_t kLinePiece = 2047;
}  // namespace

bool IsTearLine(const char* line) {
  return std::strncmp(line, "---", 3) == 0 && line[3] != '-';
}

std::string CutTagline(std::string_view text) {
  std::string cut;
  cut.reserve(text.size());
  std::string piece;
  size_t at = 0;
  while (at < text.size()) {
    // One piece as a text file's line reading gives it: "\r\n" as "\n".
    piece.clear();
    while (piece.size() < kLinePiece && at < text.size()) {
      char c = text[at++];
      if (c == '\r' && at < text.size() && text[at] == '\n') c = text[at++];
      piece += c;
      if (c == '\n') break;
    }
    if (IsTearLine(piece.c_str())) break;
    // Written back as a text file is written: each "\n" as "\r\n".
    for (char c : piece) {
      if (c == '\n') cut += '\r';
      cut += c;
    }
  }
  return cut;
}
