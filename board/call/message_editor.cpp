// The board's own small line editor (menu function 0x1B): the caller writes
// a message into an area, "<area> /T=<name>" saying where and to whom. It
// asks for a subject, then takes lines until an empty line or "/S", and
// posts the message through a work file in the node's directory.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/call/call.h"
#include "board/call/menu_functions.h"
#include "board/dos/whole_file.h"

namespace board {
namespace {

constexpr int kMaxLines = 200;
constexpr int kLineLength = 76;
constexpr int kSubjectLength = 65;

// The area number and the receiver from the menu data; false when the data
// names no area.
bool ParseData(const std::string& data, int& area, std::string& to) {
  char* end = nullptr;
  long number = std::strtol(data.c_str(), &end, 10);
  if (end == data.c_str() || number < 1 || number > kMaxAreas) return false;
  area = static_cast<int>(number);
  size_t marker = data.find("/T=");
  if (marker == std::string::npos) marker = data.find("/t=");
  to = marker == std::string::npos ? "All" : data.substr(marker + 3);
  while (!to.empty() && to.back() == ' ') to.pop_back();
  if (to.empty()) to = "All";
  return true;
}

bool EndsText(const char* line) {
  return line[0] == 0 || ((line[0] == '/') && (line[1] == 'S' || line[1] == 's') && line[2] == 0);
}

}  // namespace

int WriteMessage(Call& call, const std::string& data) {
  int area = 0;
  std::string to;
  AreaRecord record{};
  if (!ParseData(data, area, to) || !call.messages.ReadArea(static_cast<uint16_t>(area), record)) {
    call.console.Print("\n\x07There is no such message area.\n");
    return 0;
  }
  // Writing takes the same right as reading.
  const uint32_t flags = record.accessFlags;
  if (call.user.accessLevel < record.accessLevel || (call.user.accessFlags & flags) != flags) {
    call.console.Print("\n\x07You may not write in this area.\n");
    return 0;
  }

  call.console.Print("\n\x03To: ");
  call.console.Print(to);
  call.console.Print("\n\x03Subject: ");
  char subject[kSubjectLength + 1] = {};
  call.console.Input(subject, kSubjectLength, 0);
  if (subject[0] == 0) {
    call.console.Print("\x07Message aborted.\n");
    return 0;
  }

  call.console.Print("\x03" "Enter your message; an empty line or /S ends it.\n");
  std::string text;
  for (int number = 1; number <= kMaxLines; ++number) {
    char prompt[8];
    std::snprintf(prompt, sizeof prompt, "%3d: ", number);
    call.console.Print(prompt);
    char line[kLineLength + 1] = {};
    call.console.Input(line, kLineLength, 0);
    if (EndsText(line)) break;
    text += line;
    text += "\r\n";
  }
  if (text.empty()) {
    call.console.Print("\x07Message aborted.\n");
    return 0;
  }

  std::string work = NodeDirectory(call.config, call.node) + "msgedit.tmp";
  long posted = -1;
  std::string error;
  if (WriteWholeFile(work, text, error)) {
    bool isPrivate = record.messageKind == 1;
    posted = call.messages.PostMessage(call.user.name, to, subject, static_cast<uint16_t>(area),
                                       isPrivate, work);
    if (posted < 0) error = call.messages.LastError();
  }
  std::remove(work.c_str());
  if (posted < 0) {
    call.Log("message to area " + std::to_string(area) + " not posted: " + error);
    call.console.Print("\x07The message could not be posted.\n");
    return 0;
  }
  char done[48];
  std::snprintf(done, sizeof done, "\x03Message %ld posted.\n", posted);
  call.console.Print(done);
  return 1;
}

}  // namespace board
