#include "board/programs/line_settle.h"

#include <chrono>

namespace board {

void SettleLine(Connection& connection) {
  auto start = std::chrono::steady_clock::now();
  int previous = kNoByte;
  for (;;) {
    int byte = connection.ReadByte(kSettleQuietMs);
    if (byte == kNoByte || byte == kHungUp) return;
    if (byte == 'O' && previous == 'O') return;  // the sender's last bytes
    previous = byte;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (spent.count() >= kSettleMostMs) return;
  }
}

}  // namespace board
