#include "board/msgbase/echomail.h"

#include <cstring>
#include <string_view>

namespace board {
namespace {

constexpr const char* kTearLine = "--- Velquin";
constexpr const char* kOriginStart = " * Origin: ";
// An origin line is at most this long.
constexpr size_t kOriginLineLength = 79;

// The last line of a stored text that holds more than blanks.
std::string_view LastLine(std::string_view text) {
  size_t end = text.find_last_not_of(" \r");
  if (end == std::string_view::npos) return {};
  size_t start = text.rfind('\r', end);
  start = start == std::string_view::npos ? 0 : start + 1;
  return text.substr(start, end + 1 - start);
}

// Cuts the text after the line end of its last line that holds more than
// blanks (giving that line one when it has none); a text of nothing but
// blanks and line ends becomes empty.
void CutClosingEmptyLines(std::string& text) {
  size_t end = text.find_last_not_of(" \r");
  if (end == std::string::npos) {
    text.clear();
    return;
  }
  size_t lineEnd = text.find('\r', end);
  if (lineEnd == std::string::npos)
    text += '\r';
  else
    text.resize(lineEnd + 1);
}

}  // namespace

void EndAsEchomail(std::string& text, const std::string& boardName, const std::string& address) {
  std::string_view last = LastLine(text);
  if (last.substr(0, std::strlen(kOriginStart)) == kOriginStart) return;
  const bool tearLine = last.substr(0, 3) == "---" && last.substr(3, 1) != "-";
  CutClosingEmptyLines(text);
  if (!tearLine) text += std::string(kTearLine) + '\r';
  std::string tail = " (" + address + ")";
  size_t fixed = std::strlen(kOriginStart) + tail.size();
  size_t room = fixed < kOriginLineLength ? kOriginLineLength - fixed : 0;
  text += kOriginStart + boardName.substr(0, room) + tail + '\r';
}

}  // namespace board
