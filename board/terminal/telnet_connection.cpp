// The caller's line when it speaks telnet: libtelnet parses what comes in
// and escapes what goes out; the board answers as BBS clients expect of a
// server: it echoes and sends no go-ahead (so the client sends each key as
// it is typed), BINARY both ways (so a transfer's bytes pass untouched),
// and it asks for the window size and the terminal type.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <libtelnet.h>

#include "board/terminal/connection.h"
#include "board/terminal/line_io.h"
#include "board/wait/end_signals.h"

namespace board {

namespace {

using SteadyClock = std::chrono::steady_clock;

// What the board offers (us) and asks for (him).
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

constexpr size_t kReadPiece = 16384;

class TelnetConnection : public Connection {
 public:
  TelnetConnection() {
    // A write to a closed socket must come back as an error, not kill the
    // board before the caller's record is stored.
    ::signal(SIGPIPE, SIG_IGN);
    telnet_ = telnet_init(kOptions, &TelnetConnection::OnEvent, 0, this);
  }
  ~TelnetConnection() override {
    if (telnet_) telnet_free(telnet_);
  }
  TelnetConnection(const TelnetConnection&) = delete;
  TelnetConnection& operator=(const TelnetConnection&) = delete;

  // Offers and asks for the options, then reads the answers until the
  // window size and the terminal type are settled or mostMs have passed (a
  // client that speaks no telnet answers nothing). Keys typed meanwhile wait.
  void Negotiate(int mostMs) {
    if (!telnet_) {
      gone_ = true;
      return;
    }
    for (unsigned char option : {TELNET_TELOPT_ECHO, TELNET_TELOPT_SGA, TELNET_TELOPT_BINARY})
      telnet_negotiate(telnet_, TELNET_WILL, option);
    for (unsigned char option : {TELNET_TELOPT_SGA, TELNET_TELOPT_BINARY, TELNET_TELOPT_NAWS,
                                 TELNET_TELOPT_TTYPE})
      telnet_negotiate(telnet_, TELNET_DO, option);
    SendOut();
    auto until = SteadyClock::now() + std::chrono::milliseconds(mostMs);
    while (!gone_ && !(windowSettled_ && typeSettled_)) {
      int left = MsUntil(until);
      if (left <= 0) break;
      Pump(left);
    }
  }

  bool Dropped() const override { return EndSignalArrived(); }
  bool LineDown() override {
    return (gone_ && input_.empty()) || Dropped() || LineClosed(STDIN_FILENO);
  }

  int ReadByte(int timeoutMs) override {
    auto until = SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
      int key = TakeKey();
      if (key != kNoByte) return key;
      if (gone_) return kHungUp;
      int left = timeoutMs < 0 ? -1 : std::max(MsUntil(until), 0);
      if (!Pump(left)) return gone_ ? kHungUp : kNoByte;
    }
  }

  bool Write(std::string_view bytes) override {
    if (gone_) return false;
    telnet_send(telnet_, bytes.data(), bytes.size());
    return SendOut();
  }

  int RelayFd() const override { return STDIN_FILENO; }

  int ReadForProgram(char* buffer, int size) override {
    if (input_.empty() && !gone_) Pump(0);
    if (input_.empty()) return gone_ ? kHungUp : 0;
    size_t count = std::min(input_.size(), static_cast<size_t>(size));
    std::memcpy(buffer, input_.data(), count);
    input_.erase(0, count);
    afterCarriageReturn_ = false;
    return static_cast<int>(count);
  }

  int WindowColumns() const override { return columns_; }
  int WindowRows() const override { return rows_; }
  std::string TerminalType() const override { return terminalType_; }

 private:
  telnet_t* telnet_ = nullptr;
  std::string input_;   // the caller's bytes, commands taken out, not yet read
  std::string output_;  // escaped bytes for the line, written at once
  bool gone_ = false;
  bool afterCarriageReturn_ = false;
  bool windowSettled_ = false, typeSettled_ = false;
  int columns_ = 0, rows_ = 0;
  std::string terminalType_;

  static int MsUntil(SteadyClock::time_point until) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                until - SteadyClock::now())
                                .count());
  }

  // One key for the console: CR NUL and CR LF are one Enter.
  int TakeKey() {
    while (!input_.empty()) {
      unsigned char byte = static_cast<unsigned char>(input_.front());
      input_.erase(0, 1);
      bool follows = afterCarriageReturn_ && (byte == 0 || byte == '\n');
      afterCarriageReturn_ = byte == '\r';
      if (!follows) return byte;
    }
    return kNoByte;
  }

  // Waits up to timeoutMs (-1: for ever) for the line and takes what came.
  // False when nothing came (or the line is gone).
  bool Pump(int timeoutMs) {
    pollfd line{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&line, 1, timeoutMs);
    if (ready <= 0) {
      if (ready < 0 && errno != EINTR) gone_ = true;
      return false;
    }
    char piece[kReadPiece];
    ssize_t got = ::read(STDIN_FILENO, piece, sizeof piece);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got <= 0) {
      gone_ = true;  // end of input or a read error: the caller is gone
      return false;
    }
    telnet_recv(telnet_, piece, static_cast<size_t>(got));
    SendOut();  // answers to the caller's negotiation
    return true;
  }

  bool SendOut() {
    if (output_.empty()) return !gone_;
    if (!gone_ && !WriteAll(STDOUT_FILENO, output_)) gone_ = true;
    output_.clear();
    return !gone_;
  }

  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* data) {
    static_cast<TelnetConnection*>(data)->Handle(telnet, *event);
  }

  void Handle(telnet_t* telnet, const telnet_event_t& event) {
    switch (event.type) {
      case TELNET_EV_DATA:
        input_.append(event.data.buffer, event.data.size);
        break;
      case TELNET_EV_SEND:
        output_.append(event.data.buffer, event.data.size);
        break;
      case TELNET_EV_WILL:
        if (event.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet);
        break;
      case TELNET_EV_WONT:
        if (event.neg.telopt == TELNET_TELOPT_NAWS) windowSettled_ = true;
        if (event.neg.telopt == TELNET_TELOPT_TTYPE) typeSettled_ = true;
        break;
      case TELNET_EV_SUBNEGOTIATION:
        if (event.sub.telopt == TELNET_TELOPT_NAWS && event.sub.size >= 4) {
          const auto* size = reinterpret_cast<const unsigned char*>(event.sub.buffer);
          columns_ = size[0] << 8 | size[1];
          rows_ = size[2] << 8 | size[3];
          windowSettled_ = true;
        }
        break;
      case TELNET_EV_TTYPE:
        if (event.ttype.cmd == TELNET_TTYPE_IS && !typeSettled_) {
          terminalType_ = event.ttype.name ? event.ttype.name : "";
          typeSettled_ = true;
        }
        break;
      case TELNET_EV_ERROR:
        gone_ = true;  // the caller's side broke the protocol beyond repair
        break;
      default:
        break;  // every other command of the caller's is no key
    }
  }
};

}  // namespace

std::unique_ptr<Connection> MakeTelnetConnection(int negotiateMs) {
  auto connection = std::make_unique<TelnetConnection>();
  connection->Negotiate(negotiateMs);
  return connection;
}

}  // namespace board
