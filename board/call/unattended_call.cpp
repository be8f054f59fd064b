#include "board/call/unattended_call.h"

#include <cstring>

#include "board/wait/end_signals.h"

namespace board {

namespace {

// Past this much text the rest is not kept (a door never says this much
// about one command; the bound keeps a runaway listing from filling memory).
constexpr size_t kMostShownBytes = 8u << 20;

// The line the text ends in, the part after its last line break.
std::string_view LastLine(std::string_view text) {
  size_t end = text.find_last_not_of("\r\n ");
  if (end == std::string_view::npos) return {};
  text = text.substr(0, end + 1);
  size_t start = text.find_last_of("\r\n");
  return start == std::string_view::npos ? text : text.substr(start + 1);
}

// The title bar that starts a screen: lines drawn with CP437's box
// characters, never one the command says something in.
bool IsBoxLine(std::string_view line) {
  return !line.empty() && static_cast<uint8_t>(line.front()) >= 0xB0 &&
         static_cast<uint8_t>(line.front()) <= 0xDF;
}

void TrimEnd(std::string& line) {
  size_t end = line.find_last_not_of(' ');
  line.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

UnattendedCall::UnattendedCall(char commandKey, std::string protocolKeys, char protocolKey)
    : commandKey_(commandKey), protocolKeys_(std::move(protocolKeys)), protocolKey_(protocolKey) {}

int UnattendedCall::ReadByte(int) { return Dropped() ? kHungUp : kNoByte; }

bool UnattendedCall::Write(std::string_view bytes) {
  if (phase_ == Phase::kInCommand && shown_.size() < kMostShownBytes) shown_.append(bytes);
  if (phase_ == Phase::kBeforeCommand) {
    // Kept only to tell what the door asked, should it go off the script.
    shown_.append(bytes);
    if (shown_.size() > 4096) shown_.erase(0, shown_.size() - 4096);
  }
  return true;
}

bool UnattendedCall::Dropped() const { return EndSignalArrived(); }

void UnattendedCall::MarkStart() { shown_.clear(); }

// The door's pauses say "Press [Enter] to continue." or "[Enter]", often
// at the end of the line that tells what happened: the line stays, its
// prompt goes.
void UnattendedCall::DropPromptLine() {
  if (phase_ != Phase::kInCommand) return;
  size_t lineStart = shown_.find_last_of('\n');
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  for (const char* prompt : {"Press ", "[Enter]"}) {
    size_t at = shown_.rfind(prompt);
    if (at != std::string::npos && at >= lineStart) {
      shown_.erase(at);
      return;
    }
  }
}

int UnattendedCall::LeaveOffScript(const std::string& what) {
  std::string asked(LastLine(shown_));
  TrimEnd(asked);
  offScript_ = "the door asked for " + what + (asked.empty() ? "" : " at \"" + asked + "\"") +
               ", which a command without a caller cannot answer";
  return kHungUp;
}

int UnattendedCall::AnswerHotkey(const char* keys) {
  std::string_view set = keys ? keys : "";
  bool mainMenu = set.find(commandKey_) != std::string_view::npos && set.find('-') != std::string_view::npos;
  switch (phase_) {
    case Phase::kBeforeCommand:
      if (!mainMenu) break;
      phase_ = Phase::kInCommand;
      shown_.clear();
      return commandKey_;
    case Phase::kInCommand:
      if (set == protocolKeys_) return protocolKey_;
      if (!mainMenu) break;
      phase_ = Phase::kAfterCommand;
      // The main menu's own screen is no line of the command.
      if (size_t screen = shown_.find_last_of('\f'); screen != std::string::npos) shown_.erase(screen);
      return '-';
    case Phase::kAfterCommand:
      break;
  }
  return LeaveOffScript("one of the keys \"" + std::string(set) + "\"");
}

int UnattendedCall::Answer(const Prompt& prompt) {
  if (++answers_ > kMostAnswers) return LeaveOffScript("more answers than the command needs");
  switch (prompt.kind) {
    case PromptKind::kEnter:
      DropPromptLine();
      return '\r';
    case PromptKind::kYesNo:
    case PromptKind::kMore:
      return '\r';  // the default: yes, go on
    case PromptKind::kHotkey:
      return AnswerHotkey(prompt.keys);
    case PromptKind::kLine:
      break;
  }
  return LeaveOffScript("a line to type");
}

std::vector<std::string> UnattendedCall::Lines() const {
  std::string_view text(shown_);
  std::vector<std::string> lines;
  std::string line;
  auto endLine = [&] {
    TrimEnd(line);
    if (IsBoxLine(line)) line.clear();
    bool blank = line.empty();
    if (!(blank && (lines.empty() || lines.back().empty()))) lines.push_back(line);
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\f') {
      endLine();
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      line.clear();  // back to the line's start: what follows writes over it
    } else if (c == '\a' || c == '\b') {
      // a bell, a step back: nothing a plain line holds
    } else {
      line += c;
    }
  }
  endLine();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace board
