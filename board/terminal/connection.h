// The caller's connection: bytes in, bytes out.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace board {

inline constexpr int kNoByte = -1;   // nothing arrived within the wait
inline constexpr int kHungUp = -2;   // the caller is gone

class Connection {
 public:
  virtual ~Connection() = default;
  // Waits up to timeoutMs (0: do not wait, -1: for ever) for one byte:
  // 0..255, kNoByte or kHungUp.
  virtual int ReadByte(int timeoutMs) = 0;
  // False when the line is gone.
  virtual bool Write(std::string_view bytes) = 0;
  // Descriptors an outside program (a transfer protocol) is given as its
  // stdin and stdout; -1 where the connection has none, or where the
  // program's bytes must be relayed (a telnet line).
  virtual int InputFd() const { return -1; }
  virtual int OutputFd() const { return -1; }
  // For a relayed program: the descriptor whose input means the caller may
  // have sent bytes; -1 where the connection relays nothing.
  virtual int RelayFd() const { return -1; }
  // For a relayed program: takes what the caller sent, as plain bytes (no
  // line protocol), at most size, without waiting: the count, 0 for none
  // yet, kHungUp when the line is gone. A program's bytes go out by Write.
  virtual int ReadForProgram(char* /*buffer*/, int /*size*/) { return kHungUp; }
  // The caller's window as his program told it (telnet's window size), 0
  // where it is not known; and the name of his terminal (telnet's terminal
  // type), empty where it is not known.
  virtual int WindowColumns() const { return 0; }
  virtual int WindowRows() const { return 0; }
  virtual std::string TerminalType() const { return {}; }
  // Gives the terminal back to an outside program and takes it again after.
  virtual void Suspend() {}
  virtual void Resume() {}
  // An outside program started with menu function 7 has ended.
  virtual void ProgramEnded() {}
  // True once the line is known to be gone (a hang-up signal) though no
  // read or write has failed yet; the board ends the call at the next
  // service that talks to the caller.
  virtual bool Dropped() const { return false; }
  // Looks at the line without taking a byte: true when the caller has gone
  // (the other end closed) and nothing he sent is left to read. Waits that
  // do not read the line (a lock, an outside program) ask this.
  virtual bool LineDown() { return Dropped(); }
};

// The connection on the process's stdin and stdout, the terminal put into
// raw mode while the call lasts when stdin is one.
std::unique_ptr<Connection> MakeStdioConnection();

// The connection on stdin and stdout for a line that speaks telnet (a
// socket that inetd, systemd or socat hands over): it negotiates character
// mode (the board echoes, no go-ahead), BINARY both ways, the window size
// and the terminal type, and waits up to negotiateMs for the answers.
std::unique_ptr<Connection> MakeTelnetConnection(int negotiateMs);

}  // namespace board
