// The bytes of a ZMODEM session that the board recognises on the caller's
// line once its own transfer program has ended: the settle after a
// transfer and the console's keys both look for a caller's late frames.
#pragma once

namespace board {

inline constexpr char kZpad = '*';    // one or two start a header
inline constexpr char kZdle = 0x18;   // after ZPAD: a header follows; also CAN, which a cancel repeats
inline constexpr char kXon = 0x11;    // may end a hex header
// A hex header ('B' after ZDLE): 14 hex digits (type, four bytes, the
// check value), then CR and LF, their top bit set or not.
inline constexpr int kHexHeaderDigits = 14;

}  // namespace board
