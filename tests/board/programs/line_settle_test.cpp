// What the caller's protocol program sends after a transfer is dropped, and
// the settle ends with it: a key typed after the trailer is the next
// prompt's, and nothing of the trailer is, also when it comes after the
// settle has ended.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "board/programs/line_settle.h"
#include "board/terminal/console.h"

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
  bool Write(std::string_view bytes) override {
    written.append(bytes);
    return true;
  }
  std::string written;  // what the board sent
  void CallerSends(const std::string& bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CallerHangsUp() { ::shutdown(fds_[1], SHUT_WR); }
  // What the next prompt gets: the keys the console reads, until the line
  // has been quiet for a while.
  std::string Left() {
    board::Console console(*this, {});
    std::string keys;
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(300)) {
      if (char key = console.GetKey()) {
        keys += key;
        quietSince = std::chrono::steady_clock::now();
      }
    }
    return keys;
  }

 private:
  int fds_[2] = {-1, -1};
};

// A ZMODEM end of session (a ZFIN header) as it reaches the line.
const std::string kFin = "**\x18" "B0800000000022d\r\x8a";

TEST(LineSettle, TheTrailerIsDroppedAndTheKeysAfterItAreKept) {
  using board::CallerSide;
  struct Case {
    const char* what;
    CallerSide caller;
    int firstMs;          // the line's round trip: the pause before the trailer
    std::string trailer;  // sent a byte at a time, a pause after each
    int pauseMs;
    std::string keysAfter;  // typed once the trailer is over
    std::string left;       // what the next prompt gets
    std::string answered;   // what the board sent the caller's program
    std::string later = {};  // sent once more 150 ms after the trailer, before the keys
  };
  const Case cases[] = {
      {"the sender's over and out, then a key", CallerSide::kSent, 0, "OO", 2, "X", "X", ""},
      // The sender's own ZFIN does not end an upload: its "OO" is still to come.
      {"the sender's end and its over and out, in pieces", CallerSide::kSent, 0, kFin + "OO", 3, "D\r", "D\r", ""},
      // The receiver's end while the board settles gets the sender's answer:
      // it waits for that.
      {"the receiver's end sent again, then a key", CallerSide::kReceived, 30, kFin, 0, "D", "D", "OO"},
      {"its end with a plain line feed", CallerSide::kReceived, 40, "**\x18" "B0800000000022d\r\n", 0, "\r", "\r",
       "OO"},
      // Later than the settle (a slow line's round trip), it is no key.
      {"the receiver's end a round trip late, then a key", CallerSide::kReceived, 120, kFin, 0, "D", "D", ""},
      {"its end again a slow round trip later", CallerSide::kReceived, 30, kFin, 0, "D", "D", "OO", kFin},
      {"a cancelled transfer's bytes, then quiet", CallerSide::kReceived, 0,
       std::string(8, '\x18') + std::string(8, '\b'), 3, "", "", ""},
  };
  for (const Case& test : cases) {
    PairLine line;
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(test.firstMs));
      for (char byte : test.trailer) {
        line.CallerSends(std::string(1, byte));
        std::this_thread::sleep_for(std::chrono::milliseconds(test.pauseMs));
      }
      if (!test.later.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        line.CallerSends(test.later);
      }
      if (test.keysAfter.empty()) return;
      // The caller sees the next prompt only after the settle; he types later.
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      line.CallerSends(test.keysAfter);
    });
    board::SettleLine(line, test.caller);
    caller.join();
    EXPECT_EQ(line.Left(), test.left) << test.what;
    EXPECT_EQ(line.written, test.answered) << test.what;
  }
}

TEST(LineSettle, AHangUpEndsIt) {
  PairLine line;
  line.CallerSends("**");
  line.CallerHangsUp();
  board::SettleLine(line, board::CallerSide::kReceived);
  EXPECT_EQ(line.Left(), "");
}

}  // namespace
