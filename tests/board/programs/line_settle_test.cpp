// What the caller's protocol program sends after a transfer is dropped, and
// the settle ends with it: a key typed after the trailer is the next
// prompt's, and nothing of the trailer is.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "board/programs/line_settle.h"

namespace {

// A caller's line made of a socket pair: the board reads its end byte by
// byte, the test writes as the caller's program on the other.
class PairLine : public board::Connection {
 public:
  PairLine() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  ~PairLine() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int ReadByte(int timeoutMs) override {
    pollfd one{fds_[0], POLLIN, 0};
    if (::poll(&one, 1, timeoutMs) <= 0) return board::kNoByte;
    unsigned char byte;
    return ::read(fds_[0], &byte, 1) == 1 ? byte : board::kHungUp;
  }
  bool Write(std::string_view) override { return true; }
  void CallerSends(const std::string& bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CallerHangsUp() { ::shutdown(fds_[1], SHUT_WR); }
  // What is left for the next prompt, read without waiting.
  std::string Left() {
    std::string bytes;
    for (int byte; (byte = ReadByte(0)) >= 0;) bytes += static_cast<char>(byte);
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

// A ZMODEM receiver's end of session (its ZFIN header) as it reaches the line.
const std::string kReceiverFin = "**\x18" "B0800000000022d\r\n\x8a";

TEST(LineSettle, TheTrailerIsDroppedAndTheKeysAfterItAreKept) {
  struct Case {
    const char* what;
    std::string trailer;  // sent a byte at a time, a pause after each
    int pauseMs;
    std::string keysAfter;  // typed once the trailer is over
    std::string left;       // what the next prompt gets
  };
  const Case cases[] = {
      {"the sender's over and out, then a key", "OO", 2, "X", "X"},
      {"the receiver's end and the sender's, in pieces", kReceiverFin + "OO", 3, "D\r", "D\r"},
      {"a cancelled transfer's bytes, then quiet", std::string(8, '\x18') + std::string(8, '\b'), 3, "", ""},
  };
  for (const Case& test : cases) {
    PairLine line;
    std::thread caller([&] {
      for (char byte : test.trailer) {
        line.CallerSends(std::string(1, byte));
        std::this_thread::sleep_for(std::chrono::milliseconds(test.pauseMs));
      }
      if (test.keysAfter.empty()) return;
      // The caller sees the next prompt only after the settle; he types later.
      std::this_thread::sleep_for(std::chrono::milliseconds(board::kSettleQuietMs + 60));
      line.CallerSends(test.keysAfter);
    });
    board::SettleLine(line);
    caller.join();
    EXPECT_EQ(line.Left(), test.left) << test.what;
  }
}

TEST(LineSettle, AHangUpEndsIt) {
  PairLine line;
  line.CallerSends("**");
  line.CallerHangsUp();
  board::SettleLine(line);
  EXPECT_EQ(line.Left(), "");
}

}  // namespace
