// The line of a call the board runs by itself for one menu command of the
// door (the qwk and rep commands: "Create Mail & Download", "Upload
// Mail"). No caller is on it: the board answers every prompt of the door
// as the command needs (Console::SetAnswerer) and keeps what the door
// shows, as plain text.
//
// The answers: Enter at every pause, the default at every yes-or-no
// question and at a listing's "More", the command's key at the main menu,
// the board's own protocol at the protocol list, and Back at the main menu
// once the command is done. Any other prompt (a line to type, a key set
// the command does not know), or more prompts than a command ever meets,
// ends the call as a line that is gone does; offScript() then says why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/terminal/connection.h"
#include "board/terminal/console.h"

namespace board {

// More prompts than this and the door is taken to go round in circles.
inline constexpr int kMostAnswers = 400;

class UnattendedCall : public Connection {
 public:
  // commandKey: the main menu's key of the command; protocolKeys: the key
  // set of the protocol list the door shows (the board's own protocol).
  UnattendedCall(char commandKey, std::string protocolKeys, char protocolKey);

  // The line: no key ever comes, what the door writes is kept, and it is
  // down once an end signal has come.
  int ReadByte(int timeoutMs) override;
  bool Write(std::string_view bytes) override;
  bool Dropped() const override;

  // The answer to one prompt of the door (for Console::SetAnswerer).
  int Answer(const Prompt& prompt);

  // The command's lines start here (the rep command: after its upload).
  void MarkStart();
  bool CommandStarted() const { return phase_ != Phase::kBeforeCommand; }
  // The main menu came back after the command.
  bool CommandEnded() const { return phase_ == Phase::kAfterCommand; }
  // What the door showed from the start of the command (or the mark) to
  // the main menu's return, as plain CP437 lines: no prompt for Enter, no
  // title bar, no blank lines at either end nor two in a row, no blanks at
  // line ends. The console writes to this line in CP437 with form feeds.
  std::vector<std::string> Lines() const;
  // Why the board ended the call itself; empty when it did not.
  const std::string& OffScript() const { return offScript_; }

 private:
  enum class Phase { kBeforeCommand, kInCommand, kAfterCommand };
  int AnswerHotkey(const char* keys);
  int LeaveOffScript(const std::string& what);
  void DropPromptLine();

  char commandKey_;
  std::string protocolKeys_;
  char protocolKey_;
  Phase phase_ = Phase::kBeforeCommand;
  int answers_ = 0;
  std::string shown_;   // the command's text so far, as the console wrote it (CP437)
  std::string offScript_;
};

}  // namespace board
