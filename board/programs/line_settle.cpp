#include "board/programs/line_settle.h"

#include <chrono>
#include <string>

#include "board/terminal/zmodem_bytes.h"

namespace board {

namespace {

// How the caller's side ended its ZMODEM session.
enum class Goodbye {
  kNone,           // not yet
  kOverAndOut,     // the sender's "OO"
  kReceiversFin,   // the receiver's ZFIN: it waits for the sender's "OO"
};

// Watches the bytes for the end of a ZMODEM session from the caller's side.
class SessionEnd {
 public:
  explicit SessionEnd(CallerSide caller) : caller_(caller) {}
  // What the bytes so far end with.
  Goodbye Seen(int byte) {
    recent_ += static_cast<char>(byte);
    if (recent_.size() > 32) recent_.erase(0, recent_.size() - 32);
    size_t size = recent_.size();
    // The sender's "OO".
    if (size >= 2 && recent_[size - 2] == 'O' && recent_[size - 1] == 'O') return Goodbye::kOverAndOut;
    // After a download, the receiver's ZFIN as a hex header: ZDLE, 'B', type "08", then four
    // bytes of position and the check value in hex, CR and LF (its top bit
    // set or not).
    if (caller_ != CallerSide::kReceived || (byte & 0x7F) != '\n') return Goodbye::kNone;
    size_t header = recent_.rfind(std::string{kZdle, 'B', '0', '8'});
    bool fin = header != std::string::npos && size - header == 2 + kHexHeaderDigits + 2 && (recent_[size - 2] & 0x7F) == '\r';
    return fin ? Goodbye::kReceiversFin : Goodbye::kNone;
  }

 private:
  CallerSide caller_;
  std::string recent_;
};

}  // namespace

void SettleLine(Connection& connection, CallerSide caller) {
  auto start = std::chrono::steady_clock::now();
  SessionEnd end(caller);
  for (;;) {
    int byte = connection.ReadByte(kSettleQuietMs);
    if (byte == kNoByte || byte == kHungUp) return;
    Goodbye goodbye = end.Seen(byte);
    // A receiver that sends its ZFIN again missed the board's sender's
    // "OO" and waits for it (seconds, eating what the board shows
    // meanwhile): it gets the sender's answer once more.
    if (goodbye == Goodbye::kReceiversFin) connection.Write("OO");
    if (goodbye != Goodbye::kNone) return;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (spent.count() >= kSettleMostMs) return;
  }
}

}  // namespace board
