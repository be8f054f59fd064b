// The caller's connection: bytes in, bytes out.
#pragma once

#include <memory>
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
  // stdin and stdout; -1 where the connection has none.
  virtual int InputFd() const { return -1; }
  virtual int OutputFd() const { return -1; }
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

}  // namespace board
