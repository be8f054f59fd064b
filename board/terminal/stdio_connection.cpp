// The caller's connection on stdin and stdout: a local console, or the
// socket or pipe a BBS, inetd or ssh hands the board.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "board/terminal/connection.h"
#include "board/terminal/line_io.h"
#include "board/wait/end_signals.h"

namespace board {

namespace {

// The terminal's settings before the call, put back at exit however the
// board ends (exit() included), and while an outside program runs.
struct SavedTerminal {
  bool saved = false;
  bool raw = false;
  termios settings{};
};
SavedTerminal savedTerminal;

void RestoreTerminal() {
  if (savedTerminal.saved && savedTerminal.raw) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTerminal.settings);
    savedTerminal.raw = false;
  }
}

void MakeTerminalRaw() {
  if (!savedTerminal.saved || savedTerminal.raw) return;
  termios raw = savedTerminal.settings;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) savedTerminal.raw = true;
}

class StdioConnection : public Connection {
 public:
  StdioConnection() {
    // A write to a closed socket or pipe must come back as an error, not
    // kill the board before the caller's record is stored.
    signal(SIGPIPE, SIG_IGN);
    if (isatty(STDIN_FILENO) && !savedTerminal.saved &&
        tcgetattr(STDIN_FILENO, &savedTerminal.settings) == 0) {
      savedTerminal.saved = true;
      std::atexit(RestoreTerminal);
    }
    MakeTerminalRaw();
  }
  ~StdioConnection() override { RestoreTerminal(); }

  bool Dropped() const override { return EndSignalArrived(); }

  bool LineDown() override { return gone_ || Dropped() || LineClosed(STDIN_FILENO); }

  int ReadByte(int timeoutMs) override {
    if (gone_) return kHungUp;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (ready == 0) return kNoByte;
    if (ready < 0) return errno == EINTR ? kNoByte : Gone();
    unsigned char byte = 0;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return kNoByte;
    return Gone();  // end of input or a read error: the caller is gone
  }

  bool Write(std::string_view bytes) override {
    if (gone_) return false;
    if (WriteAll(STDOUT_FILENO, bytes)) return true;
    Gone();
    return false;
  }

  int InputFd() const override { return STDIN_FILENO; }
  int OutputFd() const override { return STDOUT_FILENO; }

  void Suspend() override { RestoreTerminal(); }
  void Resume() override { MakeTerminalRaw(); }

 private:
  bool gone_ = false;
  int Gone() {
    gone_ = true;
    return kHungUp;
  }
};

}  // namespace

std::unique_ptr<Connection> MakeStdioConnection() { return std::make_unique<StdioConnection>(); }

}  // namespace board
