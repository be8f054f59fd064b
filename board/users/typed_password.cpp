#include "board/users/typed_password.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "board/config/board_text.h"
#include "board/users/password_hash.h"

namespace board {

namespace {

// The terminal's echo off while a password is typed, and on again however
// the reading ends.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    quiet.c_lflag |= ICANON;
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// One line of standard input without its line end; false at its end
// before any line.
bool ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char byte = 0;
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return any;
    any = true;
    if (byte == '\n') break;
    line += byte;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The echo goes off before the prompt shows, so no key typed after it is
// ever shown.
bool Ask(const char* prompt, std::string& line) {
  bool read;
  {
    EchoOff quiet;
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    read = ReadLine(line);
  }
  std::fprintf(stderr, "\n");
  return read;
}

}  // namespace

jam::Status ReadNewPassword(const BoardConfig& config, const std::string& who,
                            std::string& password) {
  std::string typed, again;
  if (isatty(STDIN_FILENO)) {
    std::string first = "New password for " + ShownText(config, who) + ": ";
    if (!Ask(first.c_str(), typed) || !Ask("The same again: ", again)) {
      ForgetPassword(typed);
      return jam::Status::Error("no password given");
    }
    bool same = typed == again;
    ForgetPassword(again);
    if (!same) {
      ForgetPassword(typed);
      return jam::Status::Error("the two passwords differ; nothing changed");
    }
  } else if (!ReadLine(typed)) {
    return jam::Status::Error("no password on standard input");
  }
  password = StoredText(config, typed);
  // A character CP437 lacks is kept as "?": the password would be another
  // than the one typed, and easier to guess.
  bool lost = std::count(password.begin(), password.end(), '?') >
              std::count(typed.begin(), typed.end(), '?');
  ForgetPassword(typed);
  std::string fault = lost ? "the password holds a character that callers cannot type here"
                           : PasswordFault(password);
  if (!fault.empty()) {
    ForgetPassword(password);
    return jam::Status::Error(fault + "; nothing changed");
  }
  return jam::Status();
}

}  // namespace board
